#include "support/TestEnvironment.h"

#include "platform/PlatformFolders.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace
{
juce::File currentHome;
}

TestEnvironment::TestEnvironment()
{
    std::string pattern =
        (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName() + "/tw-test-XXXXXX")
            .toStdString();
    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary home");

    folder = juce::File (pattern);
    setenv ("HOME", pattern.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (pattern + "/.local/share").c_str(), 1);
    folder.getChildFile ("Documents").createDirectory();
    folder.getChildFile (".config").createDirectory();
    folder.getChildFile (".local/share").createDirectory();
    PlatformFolders::setRoot (folder);
    currentHome = folder;
}

TestEnvironment::~TestEnvironment()
{
    PlatformFolders::setRoot ({});
    folder.deleteRecursively();
}

juce::File TestEnvironment::home()
{
    return currentHome;
}
