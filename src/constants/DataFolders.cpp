/*
 * Joins fixed names onto the platform's documents, application support and user library folders,
 * working out each path anew on every call.
 */
#include "constants/DataFolders.h"

#include "platform/PlatformFolders.h"

juce::File DataFolders::libraries()
{
    return PlatformFolders::documents().getChildFile ("VORN Tone Wright");
}

juce::File DataFolders::legacyLibraries()
{
    return PlatformFolders::applicationSupport()
        .getChildFile ("VORN Tone Wright")
        .getChildFile ("VFXMacApplication");
}

juce::File DataFolders::effectLibrary()
{
    return PlatformFolders::userLibrary().getChildFile ("TW");
}

juce::File DataFolders::olderEffectLibrary()
{
    return PlatformFolders::userLibrary().getChildFile ("TW3");
}

juce::File DataFolders::patchBackups()
{
    // Built on libraries(), so a change of that root moves the backups too.
    return libraries().getChildFile ("RKV-9PatchBackup");
}
