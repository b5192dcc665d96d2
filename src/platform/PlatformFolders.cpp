/*
 * Works out each folder at the moment of the call, from an override if one is set and otherwise
 * from the system's locations. One override moves three folders together and a second moves the
 * resources alone; one mutex guards both. Only paths are computed, so a File handed out earlier
 * keeps its old path after an override changes.
 */
#include "platform/PlatformFolders.h"

#include <mutex>

namespace
{
std::mutex folderLock;
juce::File rootOverride;
juce::File resourcesOverride;

juce::File root()
{
    std::lock_guard<std::mutex> lock (folderLock);
    // Returned by value, so the caller tests and uses one consistent copy after the lock is
    // released.
    return rootOverride;
}
} // namespace

juce::File PlatformFolders::documents()
{
    if (auto r = root(); r != juce::File())
        return r.getChildFile ("Documents");

    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

juce::File PlatformFolders::userLibrary()
{
    if (auto r = root(); r != juce::File())
        return r.getChildFile (".local/share");

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
}

juce::File PlatformFolders::applicationSupport()
{
    if (auto r = root(); r != juce::File())
        return r.getChildFile (".config");

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File PlatformFolders::bundleResources()
{
    {
        std::lock_guard<std::mutex> lock (folderLock);
        if (resourcesOverride != juce::File())
            return resourcesOverride;
    }

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getChildFile ("Resources");
}

void PlatformFolders::setRoot (const juce::File& newRoot)
{
    std::lock_guard<std::mutex> lock (folderLock);
    rootOverride = newRoot;
}

void PlatformFolders::setBundleResources (const juce::File& folder)
{
    std::lock_guard<std::mutex> lock (folderLock);
    resourcesOverride = folder;
}
