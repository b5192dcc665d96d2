/*
 * Compares colours channel by channel and saves pictures as PNG files, written under a temporary
 * name first so that a failed write leaves no partial picture under the final name.
 */
#include "AppPictureChecks.h"

#include "support/GuiTestOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace AppPictureChecks
{
bool coloursNear (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance &&
           std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance &&
           std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

void saveForPeople (const juce::Image& image, const juce::String& name)
{
    const auto file = GuiTestOutput::folder().getChildFile (name + ".png");
    const auto temporary = file.getSiblingFile (file.getFileName() + ".part");
    // FileOutputStream appends to an existing file, so a leftover must go first.
    temporary.deleteFile();
    {
        juce::FileOutputStream out (temporary);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        out.flush();
    }
    ASSERT_TRUE (temporary.moveFileTo (file));
}
} // namespace AppPictureChecks
