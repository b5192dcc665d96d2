#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/*
    The program's one settings object and one command manager, reachable before the application
    object exists. Message thread only, except that the settings themselves lock each access.
*/

/** The settings object, made before main with no storage parameters (so no file is open). The
    application takes it over in initialise, sets its storage parameters before anyone reads a
    setting, and deletes it in shutdown; the pointer is not cleared, so nothing may call this after
    shutdown. No null test, no creation on demand. */
juce::ApplicationProperties* getAppProperties();

/** The command manager, made on first use; never null. A failing construction passes its exception
    on and leaves the holder empty. */
juce::ApplicationCommandManager* getCommandManager();

/** Holder of the command manager. The main window resets it in its destructor, after it has stopped
    watching the manager; the next getCommandManager call then makes a new one. Everyone else goes
    through getCommandManager. */
extern std::unique_ptr<juce::ApplicationCommandManager> appCommandManager;
