/*
 * Chooses a picture and a caption colour from the button's live state and paints them. Both
 * choices go through currentLook(), so picture and caption follow the same state within a paint,
 * and the flags passed to paintButton are ignored. Painting also records the picture's rectangle
 * in imageBounds, which getImageBounds() reports.
 */
#include "app/widgets/HSImageButton.h"

#include "app/widgets/AppFont.h"

HSImageButton::HSImageButton (const juce::String& name)
    : juce::ImageButton (name)
    , captionFont (getAppFont (12.0f, juce::Font::bold))
{
}

void HSImageButton::setImages (const juce::Image& normal, const juce::Image& over, const juce::Image& down,
                               const juce::Image& disabled)
{
    normalImage = normal;
    overImage = over;
    downImage = down;
    disabledImage = disabled;
    repaint();
}

void HSImageButton::setCaptionFont (const juce::Font& font)
{
    captionFont = font;
    repaint();
}

HSImageButton::Look HSImageButton::currentLook() const
{
    // The order decides when several states hold: disabled hides all others, and a toggled button
    // under the mouse keeps the down look.
    if (!isEnabled())
        return Look::disabled;

    if (isDown() || getToggleState())
        return Look::down;

    if (isOver())
        return Look::over;

    return Look::normal;
}

juce::Image HSImageButton::getCurrentImage() const
{
    switch (currentLook())
    {
        case Look::disabled:
            // No fallback here: without a disabled picture, paintButton gets an invalid image and
            // draws nothing.
            return disabledImage;
        case Look::down:
            if (downImage.isValid())
                return downImage;
            return overImage.isValid() ? overImage : normalImage;
        case Look::over:
            return overImage.isValid() ? overImage : normalImage;
        case Look::normal:
            break;
    }

    return normalImage;
}

juce::Colour HSImageButton::getCurrentCaptionColour() const
{
    switch (currentLook())
    {
        case Look::disabled:
            return findColour (disabledCaptionColourId, false);
        case Look::down:
            return findColour (downCaptionColourId, false);
        case Look::over:
            return findColour (overCaptionColourId, false);
        case Look::normal:
            break;
    }

    return findColour (normalCaptionColourId, false);
}

void HSImageButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto image = getCurrentImage();

    // Leaves before the division by the picture's width below; the caption is skipped too and
    // imageBounds keeps its last value.
    if (!image.isValid())
        return;

    const int W = getWidth();
    const int H = getHeight();
    const int w = image.getWidth();
    const int h = image.getHeight();

    if (scaleImageToFit && preserveProportions)
    {
        const double aspect = (double) h / (double) w;
        int drawnW = W;
        int drawnH = H;

        // The tighter side sets the scale. In a 100 x 50 button a 40 x 40 picture has aspect 1 >
        // 0.5, so it becomes 50 x 50 at x = 25; an 80 x 20 one becomes 100 x 25 at y = 25, on the
        // bottom edge.
        if (W > 0 && aspect > (double) H / (double) W)
            drawnW = juce::roundToInt ((double) H / aspect);
        else
            drawnH = juce::roundToInt ((double) W * aspect);

        imageBounds = { (W - drawnW) / 2, H - drawnH, drawnW, drawnH };
    }
    else if (scaleImageToFit)
    {
        imageBounds = { 0, 0, W, H };
    }
    else
    {
        // Unscaled, the picture is centred both ways; one larger than the button gets a negative
        // offset.
        imageBounds = { (W - w) / 2, (H - h) / 2, w, h };
    }

    g.drawImage (image, imageBounds.getX(), imageBounds.getY(), imageBounds.getWidth(),
                 imageBounds.getHeight(), 0, 0, w, h);

    if (showCaption)
    {
        g.setFont (captionFont);
        g.setColour (getCurrentCaptionColour());
        // The strip follows the font: a height of 12 gives 16 pixels.
        g.drawFittedText (getButtonText(), 0, 0, W, (int) (captionFont.getHeight() + 4.0f),
                          juce::Justification::centred, 1);
    }
}

void HSImageButton::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (auto* parent = getParentComponent())
        parent->mouseDoubleClick (e.getEventRelativeTo (parent));
}
