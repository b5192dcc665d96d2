/*
 * Checks where the folder lookups land: under the test environment's home, then with the root
 * cleared, then under another root. The root and the bundle resources folder are static state that
 * outlives a test, so the second test ends by setting both back.
 */
#include "platform/PlatformFolders.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST (PlatformFolders, TestsLiveUnderTheirOwnHome)
{
    const auto home = TestEnvironment::home();
    ASSERT_TRUE (home.isDirectory());
    EXPECT_EQ (PlatformFolders::documents(), home.getChildFile ("Documents"));
    EXPECT_EQ (PlatformFolders::userLibrary(), home.getChildFile (".local/share"));
    EXPECT_EQ (PlatformFolders::applicationSupport(), home.getChildFile (".config"));
    // JUCE's own home lookup agrees, so code that asks it directly also stays in the test home.
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), home);
}

TEST (PlatformFolders, DefaultsFollowThePlatformPlaces)
{
    PlatformFolders::setRoot ({});
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    EXPECT_EQ (PlatformFolders::userLibrary(), home.getChildFile (".local/share"));
    EXPECT_EQ (PlatformFolders::applicationSupport(), home.getChildFile (".config"));
    EXPECT_EQ (PlatformFolders::bundleResources(),
               juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                   .getParentDirectory()
                   .getChildFile ("Resources"));

    const auto other = TestEnvironment::home().getChildFile ("other");
    PlatformFolders::setRoot (other);
    EXPECT_EQ (PlatformFolders::documents(), other.getChildFile ("Documents"));
    PlatformFolders::setBundleResources (other.getChildFile ("res"));
    EXPECT_EQ (PlatformFolders::bundleResources(), other.getChildFile ("res"));
    // The checks above use EXPECT, which carries on after a failure, so these resets still run.
    PlatformFolders::setBundleResources ({});
    PlatformFolders::setRoot (TestEnvironment::home());
}
