// Launch scenarios of the shell itself: a first start with no settings, and a quit while a window
// is open in front of the main window.

#include "AppScenario.h"
#include "app/AppStartup.h"
#include "constants/AppGlobals.h"
#include "constants/SettingsKeys.h"
#include "gui/DesktopHelper.h"

TEST_F (AppScenario, FirstStartIsEnglishAndWritesTheLanguageBack)
{
    EXPECT_EQ (juce::translate ("No Device Found"), "No Device Found");
    const auto file = AppStartup::settingsOptions ("VORN Tonewright").getDefaultFile();
    // Saved a moment after the start (the delay is shortened here).
    EXPECT_TRUE (pumpUntil ([&] { return file.existsAsFile(); })) << file.getFullPathName();
    const auto saved = juce::parseXML (file);
    ASSERT_NE (saved, nullptr);
    bool english = false;
    for (auto* value : saved->getChildIterator())
        english = english || (value->getStringAttribute ("name") == languageKey &&
                              value->getStringAttribute ("val") == "en");
    EXPECT_TRUE (english) << file.loadFileAsString();
    endByQuitKey();
}

TEST_F (AppScenario, QuitWithTheAboutWindowOpenClosesItFirst)
{
    pickMenuItem (1, 3);
    ASSERT_TRUE (pumpUntil ([] { return DesktopHelper::findDialog ("About") != nullptr; }));

    AppDriver::closeMainWindow();
    EXPECT_TRUE (pumpUntil ([] { return AppDriver::quitRequested(); })) << "the retry did not quit";
    EXPECT_EQ (DesktopHelper::findDialog ("About"), nullptr);
}
