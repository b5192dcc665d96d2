#pragma once

#include <juce_core/juce_core.h>

/**
    Every folder the application keeps its own files in, in one place, built on the platform's
    folders (PlatformFolders). Nothing is created here. Stateless; any thread.

    Names from outside (device, server, dropped files, archive entries) join these only as one plain
    name each: see isPlainName (PlainName.h).
*/
class DataFolders
{
public:
    /** "VORN Tone Wright" in the user's documents folder: the root of every library folder. */
    static juce::File libraries();

    /** "VORN Tone Wright/VFXMacApplication" in the application support folder, where an older
        version kept its patches. */
    static juce::File legacyLibraries();

    /** "TW" in the user's library folder: effect modules, icons, firmware and the download cache. */
    static juce::File effectLibrary();

    /** "TW3" in the user's library folder, where an older version kept a cache; only read. */
    static juce::File olderEffectLibrary();

    /** "VORN Tone Wright/RKV-9PatchBackup" in the documents folder: backups made before an
        emulation change. */
    static juce::File patchBackups();
};
