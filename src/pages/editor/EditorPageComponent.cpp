/*
 * Builds the editor page, lays it out, paints its header and turns its controls into controller
 * calls. Edits go out through the controller objects, and refreshFromEditingPatch brings the
 * result back by discarding overview units and pedals and building them again from the device's
 * copy of the patch. The selected row of the patch list decides which patch is shown and renamed.
 * The toggle states of ADD, DELETE and CLIP go together with the overview's mode and are changed
 * as a pair. Some handlers run modal loops, after which the page or its pedals may be gone.
 */
#include "pages/editor/EditorPageComponent.h"

#include "app/widgets/AppFont.h"
#include "app/widgets/AppPictures.h"
#include "app/widgets/DeviceScreen.h"
#include "catalogue/effects/VfxEffect.h"
#include "catalogue/formats/BinaryFormat.h"
#include "constants/Timing.h"
#include "pages/editor/BWTunerComponent.h"
#include "pages/editor/ColorTunerComponent.h"
#include "pages/editor/EffectPickerComponent.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour labelText (225, 248, 254);
const juce::Colour captionNormal (223, 248, 254);
const juce::Colour captionOver (255, 255, 255);
const juce::Colour captionDown (247, 170, 103);
const juce::Colour captionDisabled (42, 46, 54);

juce::Image picture (const juce::String& name)
{
    return getAppPicture (name);
}

/** The four pictures of a button: prefix + normal, over, down, disabled. */
void setFourPictures (HSImageButton& button, const juce::String& prefix)
{
    button.setImages (picture (prefix + "normal.png"), picture (prefix + "over.png"),
                      picture (prefix + "down.png"), picture (prefix + "disabled.png"));
}

} // namespace

// Children are added hidden and without bounds; they are shown later, when the device's state
// calls for it. The controller references are only stored, while the patch list, the Clipboard and
// the overview receive the parts they need directly.
EditorPageComponent::EditorPageComponent (const Controllers& c, Clock tapClock)
    : EditorPageBase ("Editor")
    , status (c.status)
    , editing (c.editing)
    , saving (c.saving)
    , selection (c.selection)
    , clips (c.clips)
    , typeChoice (c.typeChoice)
    , tunerReadings (c.tuner)
    , control (c.control)
    , clock (std::move (tapClock))
    , patchList (true, c.status, c.storage, c.saving, c.selection)
    , clipboard (c.status, c.clips)
    , overview (c.editing)
{
    setOpaque (true);

    levelKnob.setRange (0.0, 120.0, 1.0);
    levelKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    levelKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 30, 13);
    levelKnob.addListener (this);
    addChildComponent (levelKnob);

    addChildComponent (patchList);
    addChildComponent (clipboard);

    // Negative sizes are shares of the total width: the patch list takes between 50% and 90%,
    // preferably 75%. The bar is 4 pixels wide and the Clipboard stays at 430.
    layout.setItemLayout (0, -0.5, -0.9, -0.75);
    layout.setItemLayout (1, 4, 4, 4);
    layout.setItemLayout (2, 430, 430, 430);
    resizerBar = std::make_unique<juce::StretchableLayoutResizerBar> (&layout, 1, true);
    addChildComponent (*resizerBar);

    // False leaves ownership with the page: the strip is a member, and the viewport must not
    // delete it.
    pedalViewport.setViewedComponent (&pedalStrip, false);
    pedalViewport.setScrollBarsShown (false, true, false, false);
    addChildComponent (pedalViewport);

    overview.addListener (this);
    overview.setClipSource (&clipSource);
    addChildComponent (overview);

    // Shared look of the four header labels. The texts are set without notification, so that
    // filling a label is not taken for an edit by the user.
    const auto setUpLabel = [this] (juce::Label& label, const juce::String& text, juce::Font font)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (font);
        label.setJustificationType (juce::Justification::topLeft);
        label.setBorderSize ({ 0, 0, 0, 0 });
        label.setColour (juce::Label::textColourId, labelText);
        label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        addChildComponent (label);
    };
    setUpLabel (numberLabel, "---", getAppFont (24.0f, juce::Font::bold));
    setUpLabel (nameLabel, "---", getAppFont (24.0f, juce::Font::bold));
    // Editing starts on a double click, not a single one. The tempo label below works the same
    // way.
    nameLabel.setEditable (false, true, false);
    nameLabel.addListener (this);
    setUpLabel (processorLabel, processorText (0), getAppFont (14.0f, juce::Font::plain));
    setUpLabel (bpmLabel, bpmText (120), getAppFont (12.0f, juce::Font::plain));
    bpmLabel.setJustificationType (juce::Justification::centredTop);
    bpmLabel.setEditable (false, true, false);
    bpmLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::white);
    bpmLabel.setColour (juce::Label::textWhenEditingColourId, juce::Colour (39, 45, 47));
    bpmLabel.setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (52, 59, 61));
    bpmLabel.addListener (this);

    setFourPictures (sizeToggle, "editor_size_");
    // This button flips its own state, so its click handler only has to lay the page out again.
    // ADD, DELETE, CLIP and TUNER do not, and their handlers work out the new state.
    sizeToggle.setClickingTogglesState (true);
    sizeToggle.addListener (this);
    addChildComponent (sizeToggle);

    setUpCaptionButton (addButton, juce::translate ("ADD"), "editor_add_");
    setUpCaptionButton (deleteButton, juce::translate ("DELETE"), "editor_delete_");
    setUpCaptionButton (clipButton, juce::translate ("CLIP"), "editor_clip_");
    setUpCaptionButton (saveButton, juce::translate ("SAVE"), "editor_save_");
    // These pictures replace the four that the prefix has just set; updateSaveButton swaps them
    // again when the modified state changes.
    saveButton.setImages (picture ("editor_save_light.png"), picture ("editor_save_white.png"),
                          picture ("editor_save_orange.png"), picture ("editor_save_dark.png"));
    setUpCaptionButton (tapButton, juce::translate ("TAP"), "editor_tap_");
    tapButton.showCaption = false;
    // TAP reacts to the press rather than the release, so the time between taps does not depend on
    // how long the button is held.
    tapButton.setTriggeredOnMouseDown (true);
    setUpCaptionButton (tunerButton, juce::translate ("TUNER"), "editor_tuner_");

    autoSavePause.work = [this] { resumeAutoSave(); };

    // Registering comes after the children are set up, because delegate callbacks arrive on the
    // controller's threads and may ask for a rebuild that uses them.
    status.addDelegate (this);
    patchList.addChangeListener (this);
    // The modified state is polled at this interval, so SAVE's look follows edits that send the
    // page no change message.
    startTimer (Timing::get().saveCheckMs.load());
}

EditorPageComponent::~EditorPageComponent()
{
    // Leaving the delegates comes first, so that no callback from a controller thread reaches a
    // page that is partly taken down.
    status.removeDelegate (this);
    stopTimer();

    // Auto-save must not stay off on the device because the page went during the pause.
    if (autoSavePause.isTimerRunning())
    {
        autoSavePause.stopTimer();
        resumeAutoSave();
    }

    // The page takes itself out of its children's listener lists and withdraws its clip source
    // before the members are destroyed, so no raw pointer to them is used on the way down.
    patchList.removeChangeListener (this);
    overview.removeListener (this);
    overview.setClipSource (nullptr);
    removeAllPedals();
    if (tuner != nullptr)
        removeChildComponent (tuner.get());
    tuner.reset();
}

void EditorPageComponent::setUpCaptionButton (HSImageButton& button, const juce::String& caption,
                                              const juce::String& prefix)
{
    button.setButtonText (caption);
    button.showCaption = true;
    setFourPictures (button, prefix);
    button.setColour (HSImageButton::normalCaptionColourId, captionNormal);
    button.setColour (HSImageButton::overCaptionColourId, captionOver);
    button.setColour (HSImageButton::downCaptionColourId, captionDown);
    button.setColour (HSImageButton::disabledCaptionColourId, captionDisabled);
    addChildComponent (button);
    button.addListener (this);
}

juce::String EditorPageComponent::bpmText (int tempo)
{
    return juce::String (tempo) + " " + juce::translate ("BPM");
}

juce::String EditorPageComponent::processorText (int percent)
{
    return juce::translate ("Processor") + " " + juce::String (percent) + "%";
}

// Adding 0.5 before the cast rounds to the nearest percent: 2 of 3 gives 67.17 and so 67. An
// overload is not cut at 100: 300 of 250 gives 120. A load that is not finite or not positive
// reads as 0, and the upper limit keeps the cast within the range of int.
int EditorPageComponent::loadPercent (float loadSum, uint32_t capacity)
{
    if (capacity == 0)
        return 0;
    const double percent = (double) loadSum / (double) capacity * 100.0 + 0.5;
    if (!std::isfinite (percent) || percent <= 0.0)
        return 0;
    return (int) std::min (percent, 1.0e6);
}

void EditorPageComponent::selectCurrentPatchInList (bool force)
{
    patchList.selectCurrentPatch (force);
}

void EditorPageComponent::clearPatchListSelection()
{
    patchList.clearSelection();
}

int EditorPageComponent::selectedRow() const
{
    return patchList.getLastSelectedRow();
}

//==============================================================================
// Layout and painting

void EditorPageComponent::resized()
{
    const auto area = getLocalBounds();
    const int x = area.getX();
    const int y = area.getY();
    const int w = area.getWidth();
    const int h = area.getHeight();
    const int c = x + w / 2;

    // The three items sit side by side below the top 400 pixels, in the order of the layout's
    // items 0 to 2. On a page lower than that their height is 0 rather than negative.
    juce::Component* lower[] = { &patchList, resizerBar.get(), &clipboard };
    layout.layOutComponents (lower, 3, x, y + 400, w, std::max (0, h - 400), false, true);

    // Placed relative to the resizer bar, so the bar must already have its new bounds.
    sizeToggle.setBounds (w - 32, resizerBar->getY() - 36, 18, 18);
    addButton.setBounds (c - 573, 36, 41, 54);
    deleteButton.setBounds (c - 524, 36, 34, 54);
    clipButton.setBounds (c - 477, 36, 34, 54);
    numberLabel.setBounds (c - 406, 32, 64, 24);
    nameLabel.setBounds (c - 336, 32, 128, 24);
    processorLabel.setBounds (c - 406, 72, 76, 20);
    overview.setBounds (c - 176, 34, 495, 56);
    levelKnob.setBounds (c + 352, 36, 54, 64);
    saveButton.setBounds (c + 446, 36, 34, 54);
    bpmLabel.setBounds (c + 487, 38, 44, 14);
    tapButton.setBounds (c + 492, 56, 34, 34);
    tunerButton.setBounds (c + 536, 36, 34, 54);
    pedalViewport.setBounds (0, 120, w, 280);
    // The tuner covers the overview's area, slightly inset, so it has to follow after the overview
    // is placed.
    if (tuner != nullptr)
        tuner->setBounds (overview.getBounds().reduced (9, 2));

    layOutPedals();
}

// Sizes the strip and spreads the pedals evenly over it. Five fixed-size pedals on a page 1200
// wide need 5 * 244 + 16 = 1236, so the strip scrolls; with the toggle off the same five share the
// 1200.
void EditorPageComponent::layOutPedals()
{
    const int w = getWidth();
    const int n = (int) pedals.size();
    const bool fixedSize = sizeToggle.getToggleState();
    int stripWidth = w;
    if (fixedSize)
        stripWidth = std::max (n * 244 + 16, w);

    // A strip that fits the page has nothing to scroll, so the viewport forgets where it stood: the
    // fixed-size strip's position is kept while it is switched off, and comes back with it.
    auto position = pedalViewport.getViewPosition();
    // The position is swapped only when the toggle has changed since the last layout. A plain
    // resize or rebuild keeps the current one.
    if (fixedSize && !stripWasFixedSize)
        position = fixedSizeScroll;
    else if (!fixedSize && stripWasFixedSize)
        fixedSizeScroll = position;
    stripWasFixedSize = fixedSize;

    pedalStrip.setSize (stripWidth, 280);
    // Set after the strip has its new size, because the viewport limits the position to what the
    // strip's present width allows.
    pedalViewport.setViewPosition (position);

    // An empty strip ends here, which also keeps the division by n below from dividing by zero.
    if (n == 0)
        return;
    // A slot is at most 260 wide and holds a pedal with 16 pixels of gap. Two pedals on a width of
    // 1000 get slots of 260, are 244 wide and 268 high, and start at (1000 - 520) / 2 + 8 = 248.
    // That largest height still fits the strip's 280.
    const int slot = std::min (stripWidth / n, 260);
    const int pedalWidth = slot - 16;
    const int pedalHeight = (int) (pedalWidth * 1.1);
    const int x0 = (int) ((stripWidth - n * slot) * 0.5 + 8.0);
    for (int k = 0; k < n; ++k)
        pedals[(size_t) k]->setBounds (x0 + k * slot, 0, pedalWidth, pedalHeight);
}

void EditorPageComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (26, 30, 36));
    // While the device is not connected, its screen covers the whole page and nothing of the
    // header is drawn.
    if (!status.isConnected())
    {
        drawDeviceScreen (g, getWidth(), getHeight(), status.getState());
        return;
    }

    const int c = getWidth() / 2;
    const int generation = highestSetBit (status.getEffectGenerationMask());
    const auto header = picture (generation < 2 ? "editor_header_light.png" : "editor_header_black.png");
    // The picture is drawn at half its pixel size.
    if (header.isValid())
        g.drawImage (header, juce::Rectangle<float> ((float) (c - 430), 20.0f, header.getWidth() * 0.5f,
                                                     header.getHeight() * 0.5f));

    g.setFont (getAppFont (12.0f, juce::Font::bold));
    g.setColour (juce::Colour (223, 248, 254));
    g.drawText (juce::translate ("LEVEL"), juce::Rectangle<int> (c + 352, 26, 54, 14),
                juce::Justification::centred, false);

    // Only the drawn bar is limited to 0 to 1; dspLoad itself may be above 1 on an overload. At
    // 0.5, 41 of the 82 pixels are lit.
    const float f = std::min (std::max (dspLoad, 0.0f), 1.0f);
    const int meterX = processorLabel.getRight() + 8;
    const int lit = (int) (82.0f * f);
    g.setColour (juce::Colour (33, 145, 175));
    g.fillRect (meterX, 75, lit, 7);
    g.setColour (juce::Colour (30, 97, 134));
    g.fillRect (meterX + lit, 75, (int) ((1.0f - f) * 82.0f), 7);

    if (overview.isVisible())
    {
        g.setColour (juce::Colour (40, 47, 57));
        // Two markers frame the overview, which spans c - 176 to c + 319: one starts at c - 188,
        // the other 512 further right at c + 324.
        for (const int shift : { 0, 512 })
        {
            juce::Path triangle;
            triangle.addTriangle ((float) (c - 188 + shift), 56.0f, (float) (c - 180 + shift), 62.0f,
                                  (float) (c - 188 + shift), 70.0f);
            g.fillPath (triangle);
        }
    }
}

const juce::Image& EditorPageComponent::getEmptyAmpPicture()
{
    // Loaded once and kept, since a rebuild may ask for it for several units.
    if (!emptyAmp.isValid())
        emptyAmp = picture ("efx_bypassAMP5.png");
    return emptyAmp;
}

//==============================================================================
// Controls

void EditorPageComponent::modesOff()
{
    for (auto* b : { &tunerButton, &addButton, &deleteButton, &clipButton })
        b->setToggleState (false, juce::dontSendNotification);
}

// At most one of the modes is on: all are cleared before the given button gets its state. The
// argument on is worked out by the caller before that clearing.
void EditorPageComponent::setMode (HSImageButton& button, bool on, EffectOverviewComponent::Mode mode)
{
    modesOff();
    button.setToggleState (on, juce::dontSendNotification);
    overview.setMode (on ? mode : EffectOverviewComponent::Normal);
}

void EditorPageComponent::cancelEditModes()
{
    // Ended at once, as the button's own click would end it: a click posted for later would land
    // on the rebuilt page (and, with the tuner up, ask the device to leave it).
    for (auto* b : { &addButton, &deleteButton, &clipButton })
        if (b->getToggleState())
        {
            modesOff();
            overview.setMode (EffectOverviewComponent::Normal);
            return;
        }
}

// A click on the page's own background ends a pending ADD, DELETE or CLIP.
void EditorPageComponent::mouseDown (const juce::MouseEvent&)
{
    cancelEditModes();
}

void EditorPageComponent::buttonClicked (juce::Button* button)
{
    // While the tuner look is up, a click on any of the page's buttons only asks the device to
    // leave the tuner; the button's usual action does not run.
    if (tuner != nullptr)
    {
        control.setTunerMode (1);
        return;
    }

    if (button == &addButton)
        setMode (addButton, !addButton.getToggleState(), EffectOverviewComponent::Add);
    else if (button == &deleteButton)
        setMode (deleteButton, !deleteButton.getToggleState(), EffectOverviewComponent::Delete);
    else if (button == &clipButton)
    {
        // The question comes only when CLIP is being switched on, with auto-save off and unsaved
        // edits present. Switching CLIP off never asks.
        if (!clipButton.getToggleState() && !selection.isAutoSaveOn() && selection.isEditingPatchModified())
        {
            // The question is a modal loop: the page may go meanwhile.
            juce::Component::SafePointer<EditorPageComponent> self (this);
            const bool ok = askToSaveChanges();
            if (self == nullptr)
                return;
            if (!ok)
            {
                clipButton.setToggleState (false, juce::dontSendNotification);
                return;
            }
        }
        setMode (clipButton, !clipButton.getToggleState(), EffectOverviewComponent::Clip);
    }
    else if (button == &saveButton)
        askToSaveChanges();
    else if (button == &tapButton)
        tap();
    else if (button == &tunerButton)
    {
        // Only the request goes out here. The tuner look appears when the device reports its mode,
        // not with the click.
        if (!tunerButton.getToggleState())
            control.setTunerMode (0);
        repaint();
    }
    else if (button == &sizeToggle)
        resized();
}

// Two taps 500 ms apart give 60000 / 500 = 120. Only gaps of 240 to 1500 ms fall within 40 to 250
// BPM, and the fraction is cut off: 700 ms gives 85.
void EditorPageComponent::tap()
{
    const auto now = clock ? clock() : juce::Time::currentTimeMillis();
    const auto elapsed = now - lastTapTime;
    // Zero stands for no tap yet, so the first tap only sets the start. A clock that stood still
    // or went back is skipped, which also avoids dividing by zero.
    if (lastTapTime != 0 && elapsed > 0)
    {
        const double bpm = 60000.0 / (double) elapsed;
        if (bpm >= 40.0 && bpm <= 250.0)
        {
            const int t = (int) bpm;
            bpmLabel.setText (bpmText (t), juce::dontSendNotification);
            editing.SetGlobalParam (2, (uint32_t) t);
        }
    }
    // Stored even when the gap gave no usable tempo, so after a long pause the next pair of taps
    // is measured from here.
    lastTapTime = now;
}

bool EditorPageComponent::askToSaveChanges()
{
    return saveQuestion ? saveQuestion() : patchList.showSaveChangesDialog();
}

void EditorPageComponent::editorShown (juce::Label* label, juce::TextEditor& editor)
{
    if (label == &bpmLabel)
    {
        // The editor opens with "120 BPM" and is cut to "120", so the user types only the number.
        // The suffix is built from the same translation as bpmText, or it would not match in
        // another language.
        auto text = editor.getText();
        const auto suffix = " " + juce::translate ("BPM");
        if (text.endsWith (suffix))
            text = text.dropLastCharacters (suffix.length());
        editor.setText (text, false);
        editor.selectAll();
    }
    else if (label == &nameLabel)
    {
        // Limits a patch name to ten characters from this set while it is being typed.
        editor.setInputRestrictions (
            10, " !#$%~&'()+,-0123456789;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{}.");
    }
}

void EditorPageComponent::labelTextChanged (juce::Label* label)
{
    if (label == &nameLabel)
    {
        // The selection may be empty or point past the device's patches, and then no rename is
        // sent.
        const int row = selectedRow();
        const auto count = saving.copyDevicePatches().size();
        if (row >= 0 && (size_t) row < count)
            control.renamePatch ((uint32_t) row, nameLabel.getText().toStdString());
    }
    else if (label == &bpmLabel)
    {
        const double v = juce::var (bpmLabel.getText()).operator double();
        // Text that is no number reads as 0 and falls outside the range.
        if (std::isfinite (v) && v >= 40.0 && v <= 250.0)
        {
            bpmLabel.setText (bpmText ((int) std::lround (v)), juce::dontSendNotification);
            editing.SetGlobalParam (2, (uint32_t) v);
        }
        else
            bpmLabel.setText (bpmText ((int) editing.getGlobalTempo()), juce::dontSendNotification);
    }
}

void EditorPageComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &levelKnob)
        control.applyPatchChange (0, (uint32_t) levelKnob.getValue());
}

void EditorPageComponent::sliderDragEnded (juce::Slider* slider)
{
    if (slider == &levelKnob)
        control.applyPatchChange (0, (uint32_t) levelKnob.getValue());
}

void EditorPageComponent::timerCallback()
{
    updateSaveButton();
}

void EditorPageComponent::updateSaveButton()
{
    const bool modified = selection.isEditingPatchModified();
    // Called from the timer, the patch list's changes and every rebuild, so an unchanged state
    // returns before pictures are loaded and the button is repainted.
    if (modified == saveState)
        return;
    saveState = modified;
    saveButton.setColour (HSImageButton::normalCaptionColourId, modified ? captionDown : captionNormal);
    saveButton.setImages (picture (modified ? "editor_save_orange.png" : "editor_save_light.png"),
                          picture ("editor_save_white.png"), picture ("editor_save_dark.png"),
                          picture ("editor_save_dark.png"));
    saveButton.repaint();
}

void EditorPageComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &patchList)
    {
        updateSaveButton();
        return;
    }
    // A change message from a pedal opens the type list for it. The loop returns straight after
    // that call, because the modal loop inside may have replaced the pedals or deleted the page.
    for (size_t i = 0; i < pedals.size(); ++i)
        if (pedals[i] == source)
        {
            showEffectTypeList ((int) i);
            return;
        }
}

void EditorPageComponent::showEffectTypeList (int pedalIndex)
{
    if (pedalIndex < 0 || (size_t) pedalIndex >= pedals.size())
        return;
    auto* pedal = pedals[(size_t) pedalIndex];
    // The pedal stays marked while the dialog is open. Its pointer is not used after the modal
    // loop, since a rebuild deletes the pedals.
    pedal->setSelected (true);
    pedal->repaint();

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = juce::translate ("Effect Type List");
    options.dialogBackgroundColour = juce::Colour (41, 47, 57);
    auto content = std::make_unique<EffectPickerComponent> (typeChoice, pedal->getRecord().effectId,
                                                            (uint32_t) pedalIndex);
    content->setSize (409, 233);
    // The dialog takes over the picker and deletes it with itself, so the unique_ptr gives it up
    // here.
    options.content.setOwned (content.release());
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.escapeKeyTriggersCloseButton = true;
    // Both pointers are weak: the window may be deleted when it closes, and the page may go while
    // the loop runs.
    juce::Component::SafePointer<EditorPageComponent> self (this);
    juce::Component::SafePointer<juce::DialogWindow> window (options.launchAsync());
    if (window != nullptr)
    {
        window->setTitleBarHeight (24);
        window->runModalLoop();
    }
    if (self == nullptr)
        return;

    // The page may have rebuilt meanwhile: the pedal now at that index.
    if ((size_t) pedalIndex < pedals.size())
    {
        pedals[(size_t) pedalIndex]->setSelected (false);
        pedals[(size_t) pedalIndex]->repaint();
    }
}

//==============================================================================
// Rebuild

void EditorPageComponent::removeAllPedals()
{
    // The list is emptied before the first pedal is deleted, so code reached during the deletion
    // finds no dangling pointers in it. The page owns the pedals; the strip only displays them.
    auto gone = std::move (pedals);
    pedals.clear();
    for (auto* pedal : gone)
    {
        pedal->removeChangeListener (this);
        pedalStrip.removeChildComponent (pedal);
        delete pedal;
    }
}

void EditorPageComponent::refreshFromEditingPatch()
{
    ++rebuilds;
    cancelEditModes();

    const int row = selectedRow();
    const auto patches = saving.copyDevicePatches();

    // The selection is remembered by pedal index, not by pointer, since the pedals are about to be
    // deleted. With -1 nothing is selected again.
    int selectedSlot = -1;
    for (auto* pedal : pedals)
        if (pedal->isSelected())
            selectedSlot = (int) pedal->getSlotIndex();

    overview.clearUnits();
    removeAllPedals();

    // No usable row leaves the chain empty and sets the header to its blank values.
    if (row < 0 || (size_t) row >= patches.size())
    {
        numberLabel.setText ({}, juce::dontSendNotification);
        nameLabel.setText ("---", juce::dontSendNotification);
        levelKnob.setValue (0.0, juce::dontSendNotification);
        processorLabel.setText (processorText (0), juce::dontSendNotification);
        dspLoad = 0.0f;
    }
    else
    {
        const auto& p = patches[(size_t) row];
        // Entry i belongs to unit i, a missing effect included, so nothing after it shifts.
        const auto effects = p.getUnitEffects();
        float load = 0.0f;
        uint32_t counter = 0;
        // Unit indices go to the controller as one byte, so the loop stops before 255.
        for (size_t i = 0; i < p.units.size() && i < 255; ++i)
        {
            VfxEffect* e = i < effects.size() ? effects[i] : nullptr;
            const uint8_t span = p.units[i].span;
            const auto s = control.getUnitSlotPosition ((uint8_t) i, false);
            // One of three parameter bit sets, or the category test, marks a unit as collapsed. It
            // stays in the overview and still gets its pedals, but adds nothing to the DSP load.
            const bool collapsed = p.isUnitBitSet (s, p.params[0]) || p.isUnitBitSet (s, p.params[1]) ||
                                   p.isUnitBitSet (s, p.params[2]) || p.testUnitCategory0B (s);
            if (!collapsed && e != nullptr)
                load += e->dspLoad;
            const bool ext = p.isUnitBitSet (s, p.params[4]);

            juce::Image unitPicture;
            bool empty = false;
            // Effect 0 counts as empty, with the amp picture only when the unit is flagged. A
            // missing record is not empty: it has no picture, and the overview is told so.
            if (e != nullptr && e->effectId == 0)
            {
                if (p.isUnitFlagged (s))
                    unitPicture = getEmptyAmpPicture();
                empty = true;
            }
            else if (e != nullptr)
            {
                if (auto icon = e->icon.getImage())
                    unitPicture = *icon;
            }
            overview.addUnit ((int) i + 1, unitPicture, span, collapsed, ext, empty, -1);

            // A unit with a span gets two pedals, one for each side, so pedal indices run ahead of
            // unit indices. Spans of 0, 1 and 0 give pedal 0 for unit 0, pedals 1 and 2 for unit
            // 1, and pedal 3 for unit 2.
            const auto halves =
                span != 0 ? std::vector<uint32_t>{ EffectPedalValues::Left, EffectPedalValues::Right }
                          : std::vector<uint32_t>{ EffectPedalValues::Whole };
            for (const auto half : halves)
            {
                auto* pedal = new EffectPedalComponent (editing, (uint32_t) i, counter, half);
                pedal->addChangeListener (this);
                // Compares the running pedal index, so after a chain edit the same place is
                // selected, whichever effect now stands there.
                if ((int) counter == selectedSlot)
                {
                    pedal->setSelected (true);
                    pedal->repaint();
                }
                pedals.push_back (pedal);
                pedalStrip.addAndMakeVisible (pedal);
                ++counter;
            }
        }

        const auto capacity = typeChoice.getDspCapacity();
        // Kept as a fraction of the capacity for the meter and the Clipboard, while the label gets
        // whole percent. A capacity of 0 gives 0 rather than a division by zero.
        dspLoad = capacity == 0 ? 0.0f : load / (float) capacity;
        clipboard.setEditingPatchLoad (dspLoad);
        processorLabel.setText (processorText (loadPercent (load, capacity)), juce::dontSendNotification);
        numberLabel.setText (saving.getPatchNumberString ((uint32_t) row), juce::dontSendNotification);
        nameLabel.setText (juce::String::fromUTF8 (p.name.c_str()), juce::dontSendNotification);
        levelKnob.setValue ((double) p.params[7], juce::dontSendNotification);
        bpmLabel.setText (bpmText ((int) editing.getGlobalTempo()), juce::dontSendNotification);
    }

    updateSaveButton();
    pedalStrip.repaint();
    repaint();
    // Called directly because the page's own size has not changed, and the new pedals have no
    // bounds until the layout runs.
    resized();
}
