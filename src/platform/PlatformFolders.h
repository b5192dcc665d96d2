#pragma once

#include <juce_core/juce_core.h>

/**
    The places the application keeps its files, mapped onto this platform:

    - documents: the user's documents folder (the libraries),
    - userLibrary: the per-user data folder, ~/.local/share (effect library, download cache),
    - applicationSupport: the per-user configuration folder, ~/.config (the settings file),
    - bundleResources: the "Resources" folder beside the executable (translations, manuals).

    Tests move all of them under one root of their own, so that no test reads or
    writes a real user's folders.
*/
class PlatformFolders
{
public:
    static juce::File documents();
    static juce::File userLibrary();
    static juce::File applicationSupport();
    static juce::File bundleResources();

    /** Puts documents, userLibrary and applicationSupport under root (Documents,
        .local/share and .config inside it); an empty File restores the defaults. */
    static void setRoot (const juce::File& root);

    /** Points bundleResources elsewhere; an empty File restores the default. */
    static void setBundleResources (const juce::File& folder);
};
