/*
 * Paints a whole status page for the device state it is given and keeps nothing between calls. The
 * layout is worked out once from the page size, and each state then places its lines relative to
 * the vertical centre. States without a message draw nothing, leaving the page as the caller
 * painted it.
 */
#include "app/widgets/DeviceScreen.h"

#include "app/widgets/AppFont.h"
#include "app/widgets/AppPictures.h"

namespace
{
const juce::Colour screenText (166, 166, 166);

// Uses the colour already set on the graphics context. Text too long for the width ends in an
// ellipsis.
void drawLine (juce::Graphics& g, const juce::String& text, float fontHeight, int x, int y, int width,
               int height)
{
    g.setFont (getAppFont (fontHeight, juce::Font::bold));
    g.drawText (text, x, y, width, height, juce::Justification::topLeft, true);
}
} // namespace

void drawDeviceScreen (juce::Graphics& g, int width, int height, DeviceState state)
{
    // Centres a 720-pixel layout on wider pages and starts at the left edge on narrower ones. A
    // width of 1000 gives a margin of 140, text from x = 260 and 740 pixels for it.
    const int margin = width >= 720 ? (width - 720) / 2 : 0;
    const int textX = margin + 120;
    const int textW = width - textX;
    const int cy = height / 2;

    g.setColour (screenText);

    switch (state)
    {
        case DeviceState::Offline:
        case DeviceState::Disconnected:
        {
            drawLine (g, juce::translate ("No Device Found"), 32.0f, textX, cy - 40, textW, 60);
            drawLine (g,
                      juce::translate ("1. Please check that a compatible VORN device is connected to this "
                                       "computer via USB cable."),
                      16.0f, textX, cy, textW, 20);
            drawLine (g, juce::translate ("2. Please turn the VORN device OFF and then ON"), 16.0f, textX,
                      cy + 25, textW, 20);

            const auto device = getAppPicture (AppPictureNames::noDevice);
            // Drawn at half its pixel size, because the pictures are stored at twice their drawn
            // size. An invalid image is skipped and the text stands alone.
            if (device.isValid())
                g.drawImage (device, margin, cy - 50, device.getWidth() / 2, device.getHeight() / 2, 0, 0,
                             device.getWidth(), device.getHeight());
            break;
        }

        case DeviceState::Loading:
            drawLine (g, juce::translate ("Device Found, Loading..."), 32.0f, textX, cy - 40, textW, 60);
            break;

        case DeviceState::AllInitializing:
            drawLine (g, juce::translate ("ALL Initialize, Processing..."), 32.0f, textX, cy - 40, textW, 60);
            break;

        case DeviceState::Error:
            drawLine (g, juce::translate ("Error"), 32.0f, textX, cy - 40, textW, 60);
            break;

        // Listed by name instead of under a default, so a compiler can warn when a new state is
        // not handled.
        case DeviceState::UpgradingFx:
        case DeviceState::Connected:
        case DeviceState::Unloading:
        case DeviceState::UpdatingFirmware:
            break;
    }
}
