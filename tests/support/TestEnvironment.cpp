#include "support/TestEnvironment.h"

#include "platform/PlatformFolders.h"

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>

namespace
{
juce::File currentHome;
}

TestEnvironment::TestEnvironment()
{
    // With TZ unset the C library looks at its time-zone file again on every mktime (juce::Time
    // does that while unpacking archives), writing its own state on whatever thread asks. A fixed
    // TZ makes it read the zone once, before any thread of ours starts.
    if (std::getenv ("TZ") == nullptr)
        setenv ("TZ", ":/etc/localtime", 1);
    tzset();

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
