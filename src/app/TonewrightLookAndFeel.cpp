/*
 * Gives JUCE components their colours, shapes and fonts. The constructor fills the colour table;
 * JUCE then calls the draw methods while painting, and these either look a colour up, mostly
 * through the component so that its own setting wins, or use a fixed constant from the list below.
 * Linear sliders pass through drawLinearSlider, which paints bars itself and hands other styles to
 * the background and thumb methods. Fonts take a separate path: getTypefaceForFont turns the
 * requested name into a family of this platform, then picks a style which that family has.
 */
#include "app/TonewrightLookAndFeel.h"

#include "app/DefaultTypefaces.h"
#include "app/widgets/AppFont.h"
#include "app/widgets/AppPictures.h"
#include "app/widgets/TonewrightWindowButton.h"
#include "platform/HostFonts.h"

namespace
{
// Three-number colours are opaque red, green, blue; the hexadecimal ones carry alpha in their
// first byte.
const juce::Colour windowBackground (28, 32, 38);
const juce::Colour lightText (212, 236, 243);
const juce::Colour outline (54, 66, 80);
const juce::Colour menuText (223, 248, 255);
const juce::Colour menuHighlight (54, 66, 88);
const juce::Colour accent (247, 170, 103);
const juce::Colour controlGrey (0xFF8C8C8C);
const juce::Colour controlBody (0xFF282F39);
const juce::Colour knobPointer (143, 159, 167);
// This colour and the header, sort mark and disabled pointer colours below are used directly by
// the drawing code and have no entry in the colour table, so setColour cannot change them.
const juce::Colour sliderText (169, 187, 203);
const juce::Colour headerBand (54, 66, 79);
const juce::Colour headerRule (40, 47, 57);
const juce::Colour headerText (169, 169, 169);
const juce::Colour sortMark (0xFF808080);
// Half-transparent grey, so the knob face shows through the pointer of a disabled slider.
const juce::Colour disabledPointer (0x80808080);

// The default fonts' names, asked for once, together, the first time a default font is resolved.
struct DefaultNames
{
    juce::String sans = defaultSansSerifTypefaceName();
    juce::String serif = defaultSerifTypefaceName();
    juce::String mono = defaultMonospacedTypefaceName();
};

const DefaultNames& defaultNames()
{
    // Built on the first call and kept until the program ends, so a later change of the default
    // names has no effect in the same run. C++ makes this initialisation happen once even when two
    // threads arrive together.
    static const DefaultNames names;
    return names;
}

// The style of family closest to the one asked for: the same name, else a plain or bold face by
// the names families commonly use, else the family's first style.
juce::String closestStyle (const juce::String& family, const juce::String& wanted, bool bold, bool italic)
{
    // The styles that the installed family really offers; the list is empty when the system does
    // not know the family.
    const auto styles = juce::Font::findAllTypefaceStyles (family);

    // With no list there is nothing to choose from, so the request goes on unchanged. This return
    // also guarantees that styles[0] exists at the end.
    if (styles.isEmpty() || styles.contains (wanted))
        return wanted;

    // Candidates are tried in order, the slanted and bold names first. In a family with Book, Bold
    // and Bold Oblique, a bold italic request misses "Bold Italic" and takes "Bold Oblique".
    juce::StringArray candidates;
    if (bold && italic)
        candidates = { "Bold Italic", "Bold Oblique" };
    else if (bold)
        candidates = { "Bold" };
    else if (italic)
        candidates = { "Italic", "Oblique" };
    // The plain names follow in every case, so a bold request to a family without a bold face gets
    // an upright one. A "Regular" request to a family that calls it "Book" ends here too.
    candidates.addArray (juce::StringArray{ "Regular", "Book", "Roman", "Medium" });

    for (const auto& c : candidates)
        if (styles.contains (c))
            return c;

    // None of the usual names matched; any real style of the family is preferred to a name it does
    // not have.
    return styles[0];
}

// Moves a colour towards the middle, so that the hover change is visible on dark and pale colours
// alike. controlBody has a brightness of 57/255, about 0.22, and gets brighter; lightText, at
// about 0.95, gets darker.
juce::Colour hoverAdjusted (juce::Colour c)
{
    return c.getBrightness() > 0.5f ? c.darker (0.1f) : c.brighter (0.1f);
}
} // namespace

// The base class has filled its own table before this body runs, so an id not set here keeps the
// LookAndFeel_V3 colour. A colour set on a single component still overrides these.
TonewrightLookAndFeel::TonewrightLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, windowBackground);
    setColour (juce::PopupMenu::textColourId, menuText);
    setColour (juce::PopupMenu::highlightedTextColourId, menuText);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, menuHighlight);
    setColour (juce::TextEditor::backgroundColourId, windowBackground);
    setColour (juce::TextEditor::outlineColourId, outline);
    setColour (juce::TextEditor::textColourId, juce::Colour (0xFFFFFFFF));
    // Selected text has a pale background, which is why the next line makes its letters black
    // instead of white.
    setColour (juce::TextEditor::highlightColourId, lightText);
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xFF000000));
    setColour (juce::TextEditor::focusedOutlineColourId, accent);
    setColour (juce::CaretComponent::caretColourId, controlGrey);
    setColour (juce::TextButton::buttonColourId, controlBody);
    setColour (juce::TextButton::textColourOffId, lightText);
    setColour (juce::ComboBox::buttonColourId, controlBody);
    setColour (juce::ComboBox::textColourId, controlGrey);
    setColour (juce::ComboBox::arrowColourId, controlGrey);
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xFF5C5C5C));
    setColour (juce::AlertWindow::backgroundColourId, windowBackground);
    setColour (juce::AlertWindow::textColourId, lightText);
    setColour (juce::AlertWindow::outlineColourId, outline);
    setColour (juce::DocumentWindow::textColourId, lightText);
    setColour (juce::ResizableWindow::backgroundColourId, windowBackground);
    setColour (juce::ProgressBar::backgroundColourId, controlBody);
    setColour (juce::ProgressBar::foregroundColourId, controlGrey);
    setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (0xFF3D527D));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xFFE6FAFF));
    setColour (juce::ListBox::backgroundColourId, controlBody);
    // drawRotarySlider reads the fill colour for the pointer.
    setColour (juce::Slider::rotarySliderFillColourId, knobPointer);
    setColour (juce::Slider::rotarySliderOutlineColourId, knobPointer);
}

void TonewrightLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                  const juce::Colour& backgroundColour,
                                                  bool shouldDrawButtonAsHighlighted,
                                                  bool shouldDrawButtonAsDown)
{
    // A fully transparent background colour means a button without a frame, even while it is
    // hovered or pressed.
    if (backgroundColour.getAlpha() == 0)
        return;

    const int width = button.getWidth();
    const int height = button.getHeight();
    // A tenth of the shorter side, rounded: a 120 x 24 button gets min (12, 2) = 2 pixels.
    const int corner = juce::jmin (juce::roundToInt (width * 0.1), juce::roundToInt (height * 0.1));

    auto colour = backgroundColour;
    // Pressed under the mouse gives the strongest change and hovering a mild one; a button that is
    // down without being highlighted keeps its plain colour.
    if (shouldDrawButtonAsHighlighted && shouldDrawButtonAsDown)
        colour = colour.brighter (0.4f);
    else if (shouldDrawButtonAsHighlighted)
        colour = hoverAdjusted (colour);

    g.setColour (colour);
    // Just the outline is drawn, so whatever lies behind the button stays visible. The 2-pixel
    // stroke is centred on the rectangle, and the inset of 2 keeps its outer edge 1 pixel inside
    // the button, where it is not clipped.
    g.drawRoundedRectangle (2.0f, 2.0f, (float) width - 4.0f, (float) height - 4.0f, (float) corner, 2.0f);
}

void TonewrightLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // The state of the button alone chooses the picture; hover and press are ignored.
    const auto box = getAppPicture (button.getToggleState() ? AppPictureNames::toggleTicked
                                                            : AppPictureNames::toggleUnticked);
    // The picture is drawn at half its pixel size, which keeps it sharp on high-density screens.
    // Without a valid picture the text is still drawn, at the same place.
    if (box.isValid())
        g.drawImage (box, 4, 4, box.getWidth() / 2, box.getHeight() / 2, 0, 0, box.getWidth(),
                     box.getHeight());

    const int width = button.getWidth();
    const int height = button.getHeight();

    g.setColour (button.findColour (juce::ToggleButton::textColourId, false));
    // The text height follows the button up to a limit: 12 for a height of 16, and 15 from a
    // height of 20 upwards.
    g.setFont (getAppFont (juce::jmin ((float) height * 0.75f, 15.0f), juce::Font::plain));

    // This must come after setColour, which would replace the opacity again. The box is already
    // painted, so disabling fades the text alone.
    if (!button.isEnabled())
        g.setOpacity (0.5f);

    // The text starts at 28, to the right of the box, and ends 2 pixels before the right edge;
    // long text may wrap to ten lines.
    g.drawFittedText (button.getButtonText(), 28, 0, width - 30, height, juce::Justification::centredLeft,
                      10);
}

void TonewrightLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                          const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
{
    g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));

    // A band 30 pixels high across the top, painted over the background and before the text so
    // that it cannot cover the message.
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.fillRect (0, 0, alert.getWidth(), 30);

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    layout.draw (g, textArea.toFloat());
}

int TonewrightLookAndFeel::getAlertBoxWindowFlags()
{
    // windowHasTitleBar is not among the flags, so the desktop is not asked for a title bar; the
    // top of the box is the band painted by drawAlertBox.
    return juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow;
}

void TonewrightLookAndFeel::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                                      juce::Colour backgroundColour, bool isOpen,
                                                      bool isMouseOver)
{
    // The triangle is built in a unit square and scaled when filled: it points down for an open
    // item and right for a closed one.
    juce::Path mark;
    if (isOpen)
        mark.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);
    else
        mark.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);

    g.setColour (backgroundColour.contrasting (1.0f).withAlpha (isMouseOver ? 0.7f : 0.5f));
    // Six pixels are kept free on each side, and true keeps the proportions: a 20 x 20 area leaves
    // 8 x 8 for the mark.
    g.fillPath (mark, mark.getTransformToScaleToFit (area.reduced (6.0f), true));
}

void TonewrightLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height,
                                                   juce::TextEditor& editor)
{
    if (editor.isEnabled())
    {
        // Passing true also counts focus held by a child of the editor. A read-only editor keeps
        // the normal outline, as typing into it does nothing.
        const bool focused = editor.hasKeyboardFocus (true) && !editor.isReadOnly();
        g.setColour (editor.findColour (
            focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId, false));
    }
    else
    {
        // A disabled editor has no outline colour of its own; a faded normal outline reads as
        // "not available".
        g.setColour (editor.findColour (juce::TextEditor::outlineColourId, false).withMultipliedAlpha (0.5f));
    }

    g.drawRect (0, 0, width, height, 2);
}

void TonewrightLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                               bool isSeparator, bool isActive, bool isHighlighted,
                                               bool isTicked, bool hasSubMenu, const juce::String& text,
                                               const juce::String& shortcutKeyText,
                                               const juce::Drawable* icon, const juce::Colour* textColour)
{
    // The drawing below is for items that are nothing but an icon. Items with text, separators and
    // items without an icon go to the V2 drawing, so icon cannot be null after this block.
    if (icon == nullptr || text.isNotEmpty() || isSeparator)
    {
        juce::LookAndFeel_V2::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked,
                                                 hasSubMenu, text, shortcutKeyText, icon, textColour);
        return;
    }

    const auto inner = area.reduced (1);

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (inner);
    }

    // A tick mark would need space beside the icon, so a ticked item gets a frame. It is drawn
    // after the highlight, which would otherwise cover it.
    if (isTicked)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
        g.drawRect (inner, 2);
    }

    // The frame takes pixels 1 to 3 from the edge; a margin of 4 keeps the icon clear of it.
    const auto iconArea = area.reduced (4).toFloat();
    // A large icon is shrunk to fit, while a small one keeps its size, as enlarging would blur it.
    icon->drawWithin (g, iconArea,
                      juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
}

void TonewrightLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int, int, float sliderPos,
                                              float minSliderPos, float maxSliderPos,
                                              const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));

    // The size of the whole component is used in place of the width and height passed in, which
    // are left unnamed.
    const int width = slider.getWidth();
    const int height = slider.getHeight();
    // Rescales the pixel position to a track 6 pixels shorter, 3 for each end. With a width of
    // 206, a sliderPos of 103 becomes 103 * 200 / 206 = 100. The test avoids a division by zero
    // before the slider has a size.
    const float position = width > 0 ? sliderPos * (float) (width - 6) / (float) width : 0.0f;

    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
    {
        auto colour = slider.findColour (juce::Slider::thumbColourId)
                          .withMultipliedSaturation (slider.isEnabled() ? 1.0f : 0.5f);

        // While the button is held, the bar is brightest with the mouse over it and changes mildly
        // once the drag leaves it. Hovering without a press changes nothing.
        if (slider.isEnabled() && slider.isMouseButtonDown())
            colour = slider.isMouseOver() ? colour.brighter (0.4f) : hoverAdjusted (colour);

        g.setColour (colour);
        // The bar starts at 3, so at the rescaled maximum of width - 6 it ends 3 pixels before the
        // right edge.
        g.fillRect (3.0f, 3.0f, position, (float) height - 6.0f);
        return;
    }

    // The background goes first, as the thumb lies on top of it. Both receive the rescaled
    // position, not the original sliderPos.
    drawLinearSliderBackground (g, x + 3, y + 3, width, height, position, minSliderPos, maxSliderPos, style,
                                slider);
    drawLinearSliderThumb (g, x + 3, y + 3, width, height, position, minSliderPos, maxSliderPos, style,
                           slider);
}

void TonewrightLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int, int, int width, int height,
                                                        float, float, float, const juce::Slider::SliderStyle,
                                                        juce::Slider& slider)
{
    if (slider.isRotary())
        return;

    // The colour comes from this look and feel, not from the slider, so a slider's own text box
    // outline colour does not alter the frame.
    g.setColour (findColour (juce::Slider::textBoxOutlineColourId));
    g.drawRect (0, 0, width, height, 1);
}

void TonewrightLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height,
                                                   float sliderPos, float minSliderPos, float maxSliderPos,
                                                   const juce::Slider::SliderStyle style,
                                                   juce::Slider& slider)
{
    // Other styles use the V2 thumb, with the position and the shifted origin that
    // drawLinearSlider passed on.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V2::drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos,
                                                     maxSliderPos, style, slider);
        return;
    }

    g.setColour (slider.findColour (juce::Slider::thumbColourId)
                     .withMultipliedSaturation (slider.isEnabled() ? 1.0f : 0.5f));
    // A square thumb with 3 pixels free above and below: at a height of 24 its side is 18, and a
    // position of 100 puts its left edge at 94.
    const float side = (float) height - 6.0f;
    g.fillRect (sliderPos - 6.0f, 3.0f, side, side);
}

void TonewrightLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                              float sliderPosProportional, float rotaryStartAngle,
                                              float rotaryEndAngle, juce::Slider& slider)
{
    // Sliders whose skew is symmetric about the centre have a face of their own. If the picture is
    // not valid, the pointer alone is drawn.
    const auto face = getAppPicture (slider.isSymmetricSkew() ? AppPictureNames::knobFaceSymmetric
                                                              : AppPictureNames::knobFace);
    if (face.isValid())
        g.drawImageWithin (face, x, y, width, height, juce::RectanglePlacement::centred);

    if (slider.isEnabled())
        g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId)
                         .withAlpha (slider.isMouseButtonDown() ? 1.0f : 0.7f));
    else
        g.setColour (disabledPointer);

    // Scale for the pointer's thickness and inner end: 1 at a height of 54, 2 at 108. The outer
    // end depends on the shorter side, so the pointer stays within a narrow knob.
    const float s = (float) height / 54.0f;
    const float side = (float) juce::jmin (width, height);
    // Linear between the two end angles: from -2.4 to 2.4 radians, a proportion of 0.75 gives -2.4
    // + 0.75 * 4.8 = 1.2.
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    juce::Path pointer;
    // The pointer is built around the origin, pointing straight up because y grows downwards; at
    // 54 x 54 it runs from -2 to -10.8.
    pointer.addLineSegment (juce::Line<float> (0.0f, -2.0f * s, 0.0f, -side / 5.0f), 2.0f * s);
    // Rotation has to come before the translation, so that the pointer turns about the knob's
    // centre and not about the component's corner. Stroking the outline of the segment adds half a
    // stroke on each side: at scale 1 it ends up 2 + 1 + 1 = 4 wide.
    g.strokePath (pointer, juce::PathStrokeType (2.0f * s),
                  juce::AffineTransform::rotation (angle).translated ((float) x + (float) width / 2.0f,
                                                                      (float) y + (float) height / 2.0f));
}

juce::Label* TonewrightLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The slider that asked for the label takes ownership of it, hence the plain new.
    auto* label = new juce::Label ({}, {});

    if (slider.getSliderStyle() == juce::Slider::LinearBarVertical)
    {
        // Taken from the slider's height at this moment and limited to 28: a height of 30 gives
        // 27. A later resize does not change it unless the text box is created again.
        label->setFont (
            getAppFont (juce::jmin ((float) slider.getHeight() * 0.9f, 28.0f), juce::Font::plain));
        label->setJustificationType (juce::Justification::centredRight);
    }
    else
    {
        label->setFont (getAppFont (13.0f, juce::Font::plain));
        label->setJustificationType (juce::Justification::centredTop);
    }

    // A colour set on the slider itself wins; otherwise the fixed sliderText is used, without
    // asking the colour table.
    const auto text = slider.isColourSpecified (juce::Label::textColourId)
                          ? slider.findColour (juce::Label::textColourId)
                          : sliderText;

    label->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    label->setColour (juce::Label::textColourId, text);
    // The label passes its TextEditor colours to the editor it opens, so the number keeps its
    // colour while being edited. The transparent colours below let the slider's own drawing show
    // behind both.
    label->setColour (juce::TextEditor::textColourId, text);
    label->setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    label->setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    label->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    label->setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    label->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    return label;
}

void TonewrightLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g,
                                                        int width, int height, int titleSpaceX,
                                                        int titleSpaceW, const juce::Image* icon,
                                                        bool drawTitleTextOnLeft)
{
    // There is nothing to draw in an empty bar.
    if (width * height == 0)
        return;

    const bool isActive = window.isActiveWindow();

    g.setColour (outline);
    g.fillAll();

    const auto font = getAppFont (14.0f, juce::Font::bold);
    g.setFont (font);

    int textW = font.getStringWidth (window.getName());
    int iconW = 0;
    int iconH = 0;

    if (icon != nullptr && icon->getHeight() > 0)
    {
        // The icon is scaled to the font's height and followed by a gap of 4: a 32 x 32 icon
        // beside a 14-pixel font takes 14 + 4 = 18. The height test above prevents a division by
        // zero.
        iconH = (int) font.getHeight();
        iconW = icon->getWidth() * iconH / icon->getHeight() + 4;
    }

    // From here textW covers icon and text together, limited to the space left free by the
    // buttons.
    textW = juce::jmin (titleSpaceW, textW + iconW);
    // Centred on the whole bar rather than on the free space: 100 pixels in a bar of 400 start at
    // 150.
    int textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (width - textW) / 2);

    // A centred title may reach under the buttons, so it is moved left until it fits. As textW is
    // at most titleSpaceW, it cannot move past titleSpaceX.
    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    if (icon != nullptr && iconW > 0)
    {
        g.setOpacity (isActive ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, textX, (height - iconH) / 2, iconW, iconH,
                           juce::RectanglePlacement::centred, false);
        // The icon's share is taken off again, leaving the rest for the text.
        textX += iconW;
        textW -= iconW;
    }

    // The window's own colour comes first, then the one the constructor put in the table. Setting
    // a colour here also ends the reduced opacity used for the icon.
    if (window.isColourSpecified (juce::DocumentWindow::textColourId) ||
        isColourSpecified (juce::DocumentWindow::textColourId))
        g.setColour (window.findColour (juce::DocumentWindow::textColourId));
    else
        g.setColour (window.getBackgroundColour().contrasting (isActive ? 0.7f : 0.4f));

    g.drawText (window.getName(), textX, 0, textW, height, juce::Justification::centredLeft, true);
}

// The caller owns the returned button. Shapes are given in a unit square, as path outlines with a
// thickness relative to it; an unknown type gives null.
juce::Button* TonewrightLookAndFeel::createDocumentWindowButton (int buttonType)
{
    juce::Path shape;

    if (buttonType == juce::DocumentWindow::closeButton)
    {
        shape.addLineSegment (juce::Line<float> (0.0f, 0.0f, 1.0f, 1.0f), 0.35f);
        shape.addLineSegment (juce::Line<float> (1.0f, 0.0f, 0.0f, 1.0f), 0.35f);
        return new TonewrightWindowButton ("close", juce::Colour (0xFFDD1100), shape, shape);
    }

    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        shape.addLineSegment (juce::Line<float> (0.0f, 0.5f, 1.0f, 0.5f), 0.25f);
        return new TonewrightWindowButton ("minimise", juce::Colour (0xFFAA8811), shape, shape);
    }

    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        shape.addLineSegment (juce::Line<float> (0.5f, 0.0f, 0.5f, 1.0f), 0.25f);
        shape.addLineSegment (juce::Line<float> (0.0f, 0.5f, 1.0f, 0.5f), 0.25f);

        // An open frame with a square at its lower right corner. Its coordinates reach 145 while
        // the plus sign stays near the unit square, so one fixed scale cannot serve both shapes.
        juce::Path fullScreen;
        fullScreen.startNewSubPath (45.0f, 100.0f);
        fullScreen.lineTo (0.0f, 100.0f);
        fullScreen.lineTo (0.0f, 0.0f);
        fullScreen.lineTo (100.0f, 0.0f);
        fullScreen.lineTo (100.0f, 45.0f);
        fullScreen.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
        // Replaces the path by the outline of its own 30-unit stroke; JUCE allows source and
        // destination to be the same path.
        juce::PathStrokeType (30.0f).createStrokedPath (fullScreen, fullScreen);

        return new TonewrightWindowButton ("maximise", juce::Colour (0xFF119911), shape, fullScreen);
    }

    return nullptr;
}

void TonewrightLookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    auto area = header.getLocalBounds();

    g.setColour (headerBand);
    g.fillRect (area);

    g.setColour (headerRule);
    // removeFromBottom cuts the strip off area and returns it. The limit keeps the rule inside a
    // header lower than 5 pixels.
    g.fillRect (area.removeFromBottom (juce::jmin (5, area.getHeight())));

    // Passing true counts visible columns, which are also what getColumnPosition indexes. Each
    // gets a separator at its right edge, in the rule colour still set from above.
    for (int i = header.getNumColumns (true); --i >= 0;)
    {
        auto column = header.getColumnPosition (i);
        g.fillRect (column.removeFromRight (juce::jmin (4, column.getWidth())));
    }
}

void TonewrightLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&,
                                                   const juce::String& columnName, int, int width, int height,
                                                   bool isMouseOver, bool, int columnFlags)
{
    const int textX = 4;
    const int textY = 0;
    // Four pixels are free on each side: a width of 100 leaves 92, and a width under 8 leaves 0
    // rather than a negative number.
    int textW = juce::jmax (width, 8) - 8;
    const int textH = height < 2 ? 0 : juce::jmax (height, 0) - 2;

    const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const bool sorted = forwards || (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;
    const bool sortable = (columnFlags & juce::TableHeaderComponent::sortable) != 0;

    // A sorted column shows its mark permanently; a sortable one shows it under the mouse as a
    // hint.
    if (sorted || (sortable && isMouseOver))
    {
        juce::Path mark;
        // A negative y puts the tip above the base, so forwards points up; backwards, and the hint
        // on an unsorted column, point down.
        mark.addTriangle (0.0f, 0.0f, 0.5f, forwards ? -0.8f : 0.8f, 1.0f, 0.0f);

        // The mark takes its space from the right of the text. At 100 x 28, a is 14, textW falls
        // from 92 to 78, and the mark fits in 6 x 18 pixels at x = 78.
        const int a = juce::jmin (textW, height / 2);
        textW -= a;

        const juce::Rectangle<float> markArea ((float) textW, 4.0f, (float) (juce::jmax (a, 8) - 8),
                                               (float) (juce::jmax (textH, 8) - 8));
        g.setColour (sortMark);
        g.fillPath (mark, mark.getTransformToScaleToFit (markArea, true));
    }

    // The column is recognised by its exact name, so a renamed or translated "Fav" would be drawn
    // as text. A 32-pixel star is drawn 16 wide; with textW at 92 it starts at 4 + (92 - 16) / 2 =
    // 42.
    if (columnName == "Fav")
    {
        const auto star = getAppPicture (AppPictureNames::favouriteOn);
        if (star.isValid())
        {
            const int w = star.getWidth() / 2;
            const int h = star.getHeight() / 2;
            g.drawImage (star, textX + (textW - w) / 2, 6, w, h, 0, 0, star.getWidth(), star.getHeight());
        }
        return;
    }

    g.setColour (headerText);
    g.setFont (getAppFont (16.0f, juce::Font::bold));
    g.drawFittedText (columnName, textX, textY, textW, textH, juce::Justification::centred, 1);
}

juce::Typeface::Ptr TonewrightLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    auto name = font.getTypefaceName();

    // JUCE's default names are placeholders, not real families, so they must be replaced before
    // the table lookup and the system see them.
    if (name == juce::Font::getDefaultSansSerifFontName())
        name = defaultNames().sans;
    else if (name == juce::Font::getDefaultSerifFontName())
        name = defaultNames().serif;
    else if (name == juce::Font::getDefaultMonospacedFontName())
        name = defaultNames().mono;

    const auto family = hostTypefaceName (name);

    // If no face is returned here, the same family name goes through the ordinary system lookup
    // below.
    if (family == HostFonts::japaneseFamily)
    {
        if (auto face = HostFonts::japanese (font.isBold()))
            return face;
    }

    // A copy keeps the other properties of the request while name and style are replaced. The
    // style is chosen for the mapped family, since style names differ between families.
    juce::Font mapped (font);
    mapped.setTypefaceName (family);
    mapped.setTypefaceStyle (closestStyle (family, font.getTypefaceStyle(), font.isBold(), font.isItalic()));
    return juce::Typeface::createSystemTypefaceFor (mapped);
}

juce::String TonewrightLookAndFeel::hostTypefaceName (const juce::String& name)
{
    // Metric-compatible families where Debian has one, else the closest in look.
    static const std::pair<const char*, const char*> table[] = {
        { "Arial", "Liberation Sans" },     { "Arial Unicode MS", HostFonts::japaneseFamily },
        { "Lucida Grande", "DejaVu Sans" }, { "Times New Roman", "Liberation Serif" },
        { "Menlo", "DejaVu Sans Mono" },
    };

    // The comparison is exact and case-sensitive, and the result is not looked up again.
    for (const auto& [from, to] : table)
        if (name == from)
            return to;

    return name;
}
