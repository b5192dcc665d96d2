/*
 * Checks the server addresses kept in HostSettings and the test that tells whether an address can
 * ever be reached. The settings are static and outlive a test, so a test that changes one sets it
 * back to empty at its end.
 */
#include "platform/HostSettings.h"

#include <gtest/gtest.h>

TEST (HostSettings, DefaultsAreNeverReachableAndCanBeMoved)
{
    EXPECT_TRUE (HostSettings::isNeverReachable (HostSettings::getWebRoot()));
    EXPECT_TRUE (HostSettings::isNeverReachable (HostSettings::getArchiveRoot()));
    // rfind with position 0 can match only at the start, so a result of 0 means that the address
    // begins with this scheme.
    EXPECT_EQ (HostSettings::getWebRoot().rfind ("https://", 0), 0u);
    EXPECT_EQ (HostSettings::getArchiveRoot().rfind ("http://", 0), 0u);

    // The missing final slash is added when the address is set or read, so the root comes back
    // ready for a path to be appended.
    HostSettings::setArchiveRoot ("http://127.0.0.1:8123");
    EXPECT_EQ (HostSettings::getArchiveRoot(), "http://127.0.0.1:8123/");
    EXPECT_FALSE (HostSettings::isNeverReachable (HostSettings::getArchiveRoot()));

    // An empty value brings back the built-in default instead of storing an empty root.
    HostSettings::setArchiveRoot ("");
    EXPECT_EQ (HostSettings::getArchiveRoot(), HostSettings::defaultArchiveRoot);
}

// The decision rests on the last label of the host, with user name, port, letter case and a
// closing dot ignored. In invalid.example.com the word comes first, so that address counts as
// reachable.
TEST (HostSettings, RecognisesTheReservedDomainOnly)
{
    struct Case
    {
        const char* url;
        bool never;
    };
    const Case cases[] = {
        { "http://archive.example.invalid/x", true },
        { "https://user@host.INVALID:8080/", true },
        { "http://invalid/", true },
        { "http://host.invalid./", true },
        { "http://invalid.example.com/", false },
        { "http://127.0.0.1:9/archive/", false },
        { "http://[::1]:80/", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (HostSettings::isNeverReachable (c.url), c.never) << c.url;
}

TEST (HostSettings, MediaServiceHostsAreEmptyUntilSet)
{
    EXPECT_EQ (HostSettings::getAudioServiceHost(), "");
    EXPECT_EQ (HostSettings::getVideoServiceHost(), "");

    // These are plain hosts, so they come back exactly as given, with no slash added, and empty
    // means not set.
    HostSettings::setAudioServiceHost ("w.audio.example");
    HostSettings::setVideoServiceHost ("127.0.0.1:8123");
    EXPECT_EQ (HostSettings::getAudioServiceHost(), "w.audio.example");
    EXPECT_EQ (HostSettings::getVideoServiceHost(), "127.0.0.1:8123");

    HostSettings::setAudioServiceHost ("");
    HostSettings::setVideoServiceHost ("");
    EXPECT_EQ (HostSettings::getAudioServiceHost(), "");
}
