#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/*
    The program's one settings object and one command manager, reachable before the application
    object exists. Message thread only, except that the settings themselves lock each access.
*/

/** The settings object, made before main with no storage parameters (so no file is open), and
    never deleted: threads that read the language (font and typeface lookups) may still run after the
    application has shut down, so the object and its open settings file stay valid until the process
    ends. The application sets its storage parameters in initialise, before anyone reads a setting,
    and saves it with saveAppProperties in shutdown. Never null. */
juce::ApplicationProperties* getAppProperties();

/** Writes pending setting changes to disk now, instead of after the save delay, and keeps the object
    and its files open, so that reads from any thread go on working. Message thread; false when a
    file could not be written. */
bool saveAppProperties();

/** The command manager, made on first use; never null. A failing construction passes its exception
    on and leaves the holder empty. */
juce::ApplicationCommandManager* getCommandManager();

/** Holder of the command manager. The main window resets it in its destructor, after it has stopped
    watching the manager; the next getCommandManager call then makes a new one. Everyone else goes
    through getCommandManager. */
extern std::unique_ptr<juce::ApplicationCommandManager> appCommandManager;
