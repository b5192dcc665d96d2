/*
 * Shows the texts of one effect and offers the load button, with shownEffectId as the state that
 * ties the calls together. Tree rows call showEffect when they are selected, while refresh is
 * called when the selection, the rows or the records may have changed. refresh asks the owner
 * whether the stored id is still selected and then shows it again or clears the panel. A click
 * goes back to the owner, which knows the whole selection.
 */
#include "libraries/effectpool/EffectPoolInfoComponent.h"

#include "app/widgets/AppFont.h"
#include "app/widgets/AppPictures.h"
#include "catalogue/effects/VfxEffect.h"
#include "catalogue/server/ServerModelInfo.h"
#include "controller/DeviceStatus.h"
#include "libraries/effectpool/EffectPoolComponent.h"

namespace
{
const juce::Colour paneColour (41, 47, 57);
const juce::Colour headerColour (54, 66, 79);
const juce::Colour textColour (166, 166, 166);
const juce::Colour captionColour (42, 50, 63);

juce::String utf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}
} // namespace

const char* const EffectPoolInfoComponent::loadButtonPictures[4] = {
    "load_to_device_normal.png",
    "load_to_device_over.png",
    "load_to_device_down.png",
    "load_to_device_disabled.png",
};

EffectPoolInfoComponent::EffectPoolInfoComponent (DeviceStatus& status, EffectPoolComponent* owner)
    : status (status)
    , owner (owner)
    , loadButton ("Load to Device")
{
    description.setText (juce::translate ("Description"), juce::dontSendNotification);
    description.setFont (getAppFont (15.0f, juce::Font::plain));
    description.setJustificationType (juce::Justification::topLeft);
    description.setMinimumHorizontalScale (0.8f);
    description.setEditable (false);
    description.setColour (juce::Label::textColourId, textColour);
    description.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    // Added hidden, like the version and the button; showEffect makes all three visible once it
    // has found a record.
    addChildComponent (description);

    version.setText (juce::translate ("Version"), juce::dontSendNotification);
    version.setFont (getAppFont (15.0f, juce::Font::plain));
    version.setJustificationType (juce::Justification::centredLeft);
    version.setEditable (false);
    version.setColour (juce::Label::textColourId, textColour);
    addChildComponent (version);

    loadButton.setImages (getAppPicture (loadButtonPictures[0]), getAppPicture (loadButtonPictures[1]),
                          getAppPicture (loadButtonPictures[2]), getAppPicture (loadButtonPictures[3]));
    loadButton.setButtonText (juce::translate ("Load to Device"));
    loadButton.showCaption = true;
    loadButton.setCaptionFont (getAppFont (15.0f, juce::Font::bold));
    for (auto id : { HSImageButton::normalCaptionColourId, HSImageButton::overCaptionColourId,
                     HSImageButton::downCaptionColourId, HSImageButton::disabledCaptionColourId })
        loadButton.setColour (id, captionColour);
    loadButton.setClickingTogglesState (false);
    // Fixed at 127 by 23 pixels and independent of the panel's width, so resized leaves it alone.
    // It ends at y 167, inside the 188 pixels the pool gives the panel.
    loadButton.setBounds (16, 144, 254 / 2, 46 / 2);
    loadButton.addListener (this);
    addChildComponent (loadButton);

    title = "Effect Info";
}

EffectPoolInfoComponent::~EffectPoolInfoComponent()
{
    loadButton.removeListener (this);
}

void EffectPoolInfoComponent::showEffect (int effectId)
{
    // Stored before the lookup, so a later refresh tries the same id again even if no record is
    // found now.
    shownEffectId = effectId;

    if (effectId == -1)
    {
        title = "Effect Info";
        loadButton.setVisible (false);
        description.setVisible (false);
        version.setVisible (false);
    }
    else if (auto* model = status.getCurrentModel())
    {
        // A copy of the list: the controller's threads add to the model's list as they resolve ids.
        if (auto* effect = findEffectById (model->effects.snapshot(), (uint32_t) effectId))
        {
            // Name "Wah" with category "Filter" gives "Wah [Filter]". An empty category gives
            // "[]", not the "<unknown>" used in the tree.
            title = utf8 (effect->getName (true)) + " [" + utf8 (effect->secondName) + "]";
            version.setText (utf8 (effect->versionText), juce::dontSendNotification);
            description.setText (utf8 (effect->description), juce::dontSendNotification);
            loadButton.setVisible (true);
            description.setVisible (true);
            version.setVisible (true);
            const auto state = effect->installState;
            // Decided by the shown effect alone, whatever else is selected. A change of install
            // state reaches the button only when showEffect runs again, which refresh sees to.
            loadButton.setEnabled (state != VfxEffect::installed && state != VfxEffect::incompatible);
        }
    }

    repaint();
}

void EffectPoolInfoComponent::refresh()
{
    // Passing -1 also forgets the stored id, so selecting the row again has to go through
    // showEffect; another refresh would not bring the effect back.
    if (owner != nullptr && shownEffectId != -1 && owner->isEffectSelected (shownEffectId))
        showEffect (shownEffectId);
    else
        showEffect (-1);
}

void EffectPoolInfoComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (paneColour);
    g.setColour (headerColour);
    g.fillRect (0, 0, w, 30);

    juce::TableHeaderComponent header;
    getLookAndFeel().drawTableHeaderColumn (g, header, title, 1, w, 35, false, false, 0);
}

void EffectPoolInfoComponent::resized()
{
    const int w = getWidth();
    // Both labels end 8 pixels before the right edge. The description covers y 40 to 120, the
    // version follows directly down to 135, and the button starts at 144.
    description.setBounds (14, 40, w - 22, 80);
    version.setBounds (16, 120, w - 24, 15);
}

void EffectPoolInfoComponent::buttonClicked (juce::Button* button)
{
    // The panel knows only one id, so the owner gathers the effects to load, which may be more
    // than the one shown.
    if (button == &loadButton && shownEffectId != -1 && owner != nullptr)
        owner->loadSelectedToDevice();
}
