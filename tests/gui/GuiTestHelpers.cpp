/*
 * Gives the GUI tests a settings object with storage, a way to switch language, and functions that
 * render a component into an image and examine its pixels. The environment registered here runs
 * before the first test, and setLanguageSetting relies on the storage it sets up. A picture test
 * usually goes from renderComponent to inkBounds or countPixelsNear, both built on coloursNear,
 * and may keep the image with saveForPeople. ScopedLanguage changes the setting and the installed
 * translation together, and both are state shared by the whole process.
 */
#include "GuiTestHelpers.h"

#include "ScopedLanguage.h"
#include "app/AppStartup.h"
#include "constants/AppGlobals.h"
#include "constants/SettingsKeys.h"
#include "support/GuiTestOutput.h"

#include <gtest/gtest.h>

namespace
{
// Every GUI test may draw text, and text asks the settings for the language; so the settings
// object gets its storage (in the test's temporary home) before the first test runs. A file of
// its own, so that its delayed saves never touch the file the start-up tests look at.
class ShellSettingsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The storage parameters come first, because getUserSettings() needs them to open the file
        // that the language is then written to.
        getAppProperties()->setStorageParameters (AppStartup::settingsOptions ("VORN Tonewright GUI tests"));
        setLanguageSetting ("en");
    }
};

// Runs while static objects are built, before the tests start. GoogleTest takes ownership of the
// environment, so the pointer is kept only to give the call a place at namespace scope.
const auto* const shellSettings = ::testing::AddGlobalTestEnvironment (new ShellSettingsEnvironment());
} // namespace

void setLanguageSetting (const juce::String& language)
{
    auto* settings = getAppProperties()->getUserSettings();

    if (language.isEmpty())
        settings->removeValue (languageKey);
    else
        settings->setValue (languageKey, language);
}

juce::Image renderComponent (juce::Component& component, juce::Colour background)
{
    // The sides are at least 1 because JUCE does not allow an image of no width or height; a
    // component without a size gives one background pixel.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()),
                       juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, true);
    return image;
}

// The tolerance is inclusive and applies to each channel by itself: with 12, a red of 100 matches
// 112 but not 113, however close the other channels are.
bool coloursNear (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance &&
           std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance &&
           std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance &&
           std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance;
}

juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background,
                                int tolerance)
{
    area = area.getIntersection (image.getBounds());
    // The edges start inside out, so the first inked pixel sets all four and right < left
    // afterwards means none was found. For an area of x 0 to 9, left starts at 10 and right at -1.
    int left = area.getRight(), top = area.getBottom(), right = area.getX() - 1, bottom = area.getY() - 1;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (!coloursNear (pixels.getPixelColour (x, y), background, tolerance))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }

    if (right < left)
        return {};

    // right and bottom are the last inked pixels themselves, hence the + 1: ink from x 3 to x 5 is
    // 3 wide.
    return { left, top, right - left + 1, bottom - top + 1 };
}

int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    // Clipping keeps the pixel reads inside the image; an area wholly outside it counts 0.
    area = area.getIntersection (image.getBounds());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (coloursNear (pixels.getPixelColour (x, y), colour, tolerance))
                ++count;

    return count;
}

// Writes to a ".part" file and moves it into place when complete, so that name.png is never a
// half-written picture. A failed assertion leaves this function only; the calling test is marked
// as failed but goes on.
void saveForPeople (const juce::Image& image, const juce::String& name)
{
    const auto file = GuiTestOutput::folder().getChildFile (name + ".png");
    const auto temporary = file.getSiblingFile (file.getFileName() + ".part");
    temporary.deleteFile();

    {
        // The inner scope closes the stream before the file is moved.
        juce::FileOutputStream out (temporary);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        out.flush();
    }

    ASSERT_TRUE (temporary.moveFileTo (file));
}

ScopedLanguage::ScopedLanguage (const juce::String& language)
{
    setLanguageSetting (language);
    AppStartup::installTranslation (language);
}

// Goes back to English without translations, not to the language in force before, so an inner
// scope does not restore an outer one.
ScopedLanguage::~ScopedLanguage()
{
    setLanguageSetting ("en");
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}
