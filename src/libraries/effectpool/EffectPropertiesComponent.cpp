/*
 * Fills a dialog with one installed effect: name, description, icon and a table of its parameters,
 * for which the component is itself the list model. It keeps only the effect id and looks the
 * record up again for each row count and each painted row, so the list copes with an effect that
 * disappears. Title, description, icon and row height are set once in the constructor and do not
 * follow later changes. OK ends the enclosing dialog with the result 1.
 */
#include "libraries/effectpool/EffectPropertiesComponent.h"
#include "app/dialogs/DialogEnding.h"

#include "app/widgets/AppFont.h"
#include "catalogue/effects/VfxEffect.h"
#include "catalogue/effects/VfxEffectList.h"
#include "controller/EffectLibrary.h"

namespace
{
const juce::Colour background (28, 32, 38);
const juce::Colour lightText (212, 236, 243);
const juce::Colour outline (54, 66, 80);

juce::String utf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}
} // namespace

EffectPropertiesComponent::EffectPropertiesComponent (EffectLibrary& library, uint32_t effectId)
    : library (library)
    , effectId (effectId)
{
    title.setFont (getAppFont (30.0f, juce::Font::bold));
    title.setJustificationType (juce::Justification::centredLeft);
    title.setEditable (false);
    title.setColour (juce::Label::textColourId, juce::Colour (0xFFFFFFFF));
    title.setBounds (162, 36, 340, 32);
    addAndMakeVisible (title);

    description.setFont (getAppFont (12.0f, juce::Font::plain));
    description.setJustificationType (juce::Justification::topLeft);
    description.setEditable (false);
    description.setColour (juce::Label::textColourId, lightText);
    description.setBounds (162, 70, 340, 36);
    addAndMakeVisible (description);

    okButton.setButtonText (juce::translate ("OK"));
    okButton.addListener (this);
    addAndMakeVisible (okButton);

    addAndMakeVisible (icon);

    int rowHeight = 0;
    if (auto* effect = findEffect())
    {
        title.setText (utf8 (effect->getName (true)), juce::dontSendNotification);
        description.setText (utf8 (effect->description), juce::dontSendNotification);

        if (const auto image = effect->icon.getImage(); image != nullptr && image->isValid())
        {
            // Shown at half size with its right edge fixed at x 124, left of the vertical line at
            // 144. A 100 by 80 picture becomes 50 by 40 and starts at x 74.
            const auto half = image->rescaled (image->getWidth() / 2, image->getHeight() / 2,
                                               juce::Graphics::mediumResamplingQuality);
            icon.setImage (half, juce::RectanglePlacement::stretchToFit);
            icon.setBounds (124 - half.getWidth(), 40, half.getWidth(), half.getHeight());
        }
        rowHeight = rowHeightFor (*effect);
    }

    // The list may ask for its row count from here on, which needs library and effectId; both are
    // already set.
    parameterList.setModel (this);
    parameterList.setRowHeight (rowHeight);
    parameterList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    // The description ends at y 106, so the list runs from 116 to 284. Its x range, 73 to 501,
    // matches the horizontal line drawn in paint.
    parameterList.setBounds (73, description.getBottom() + 10, 428, 168);
    addAndMakeVisible (parameterList);

    // Comes last because the size change calls resized, which places the OK button.
    setSize (defaultWidth, defaultHeight);
}

EffectPropertiesComponent::~EffectPropertiesComponent()
{
    okButton.removeListener (this);
    // The list must not call back into a model that is being destroyed.
    parameterList.setModel (nullptr);
}

int EffectPropertiesComponent::rowHeightFor (const VfxEffect& effect)
{
    size_t longest = 0;
    for (const auto& parameter : effect.parameters)
        longest = std::max (longest, parameter.explanation.size());
    // Rounds up to one 21-pixel line per 75 bytes: 75 bytes give 21, 76 give 42, and no text at
    // all gives 0. All rows of a ListBox share one height, so the longest explanation decides.
    // Bytes are counted, not characters, so accented text can get more room than it needs.
    return 21 * (int) ((longest + 74) / 75);
}

VfxEffect* EffectPropertiesComponent::findEffect() const
{
    // Null once the effect is no longer among the installed ones, so each caller has to check.
    return findEffectById (library.getInstalledEffects(), effectId);
}

void EffectPropertiesComponent::paint (juce::Graphics& g)
{
    g.fillAll (background);
    g.setColour (outline);
    const auto y = (float) parameterList.getY();
    g.drawLine (73.0f, y, 501.0f, y, 2.0f);
    // Separates the columns: x 144 is 71 inside a row, between the name, which ends at 58, and the
    // explanation, which starts at 90.
    g.drawLine (144.0f, 29.0f, 144.0f, 278.0f, 2.0f);
}

void EffectPropertiesComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    okButton.setBounds (getX() + w / 2 - 22, h - 42, 44, 26);
}

int EffectPropertiesComponent::getNumRows()
{
    auto* effect = findEffect();
    return effect != nullptr ? (int) effect->parameters.size() : 0;
}

void EffectPropertiesComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    auto* effect = findEffect();
    // The record is looked up anew, so it may have fewer parameters than when the list last
    // counted its rows.
    if (effect == nullptr || row < 0 || row >= (int) effect->parameters.size())
        return;

    // A copy: the record may be re-read while the row paints.
    const auto parameter = effect->parameters[(size_t) row];
    const auto name = utf8 (parameter.name);

    // Such a name is drawn dark on a light box, and the pedal flag is not looked at in this case.
    if (parameter.blackback)
    {
        g.setColour (lightText);
        g.fillRect (2, 2, 54, 14);
        g.setColour (background);
        g.drawFittedText (name, 2, 3, 54, 12, juce::Justification::centredTop, 1, 0.0f);
    }
    else
    {
        // The "P" box fills x 0 to 10, clear of the name, which starts at 13 with or without it.
        if (parameter.pedal)
        {
            g.setColour (lightText);
            g.fillRect (0, 2, 10, 14);
            g.setColour (background);
            g.drawText ("P", 0, 3, 10, 12, juce::Justification::centred, false);
        }
        g.setFont (getAppFont (13.0f, juce::Font::bold));
        g.setColour (lightText);
        g.drawFittedText (name, 13, 3, 45, 12, juce::Justification::topRight, 1, 0.0f);
    }

    g.setFont (getAppFont (13.0f, juce::Font::plain));
    g.setColour (juce::Colours::white);
    g.drawFittedText (utf8 (parameter.explanation), 90, 3, width - 90, 40, juce::Justification::topLeft, 2,
                      0.0f);

    g.setColour (outline);
    // height - 1 is the last pixel line that still belongs to this row.
    g.drawHorizontalLine (height - 1, 0.0f, (float) width);
}

void EffectPropertiesComponent::buttonClicked (juce::Button* button)
{
    if (button != &okButton)
        return;
    endEnclosingDialog (*this, 1);
}
