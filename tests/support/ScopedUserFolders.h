#pragma once

#include <juce_core/juce_core.h>

/**
    Gives a test user folders of its own (documents, library, application support) under a fresh
    folder of the process's temporary home, so every test starts from empty data folders. The
    previous folders come back when it goes.
*/
class ScopedUserFolders
{
public:
    ScopedUserFolders();
    ~ScopedUserFolders();

    ScopedUserFolders (const ScopedUserFolders&) = delete;
    ScopedUserFolders& operator= (const ScopedUserFolders&) = delete;

    /** The folder standing in for the user's home. */
    const juce::File& root() const { return folder; }

private:
    juce::File folder;
};
