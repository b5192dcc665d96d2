#pragma once

#include "app/widgets/HSImageButton.h"
#include "app/widgets/MessageThreadHandOver.h"
#include "controller/ClipOperations.h"
#include "controller/DeviceStatus.h"
#include "controller/EditorPageControl.h"
#include "controller/EffectEditing.h"
#include "controller/EffectTypeChoice.h"
#include "controller/PatchSaving.h"
#include "controller/PatchSelection.h"
#include "controller/PatchStorage.h"
#include "controller/TonewrightDeviceDelegate.h"
#include "controller/TunerReadings.h"
#include "libraries/clipboard/ClipboardComponent.h"
#include "pages/editor/ClipDragSource.h"
#include "pages/editor/EditorPageBase.h"
#include "pages/editor/EffectOverviewComponent.h"
#include "pages/editor/EffectPedalComponent.h"
#include "pages/editor/TunerComponent.h"
#include "pages/patch/PatchListComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/**
    The page on which the patch the device plays is edited: a header drawn like the device's top panel
    (ADD, DELETE and CLIP, the patch's number and name, the DSP load, the effect-chain overview, the
    LEVEL knob, SAVE, the tempo with TAP, and TUNER), a strip of effect pedals (fixed-size pedals in a
    scrolling strip when the size toggle is on), and below the patch list (editor flavour) beside the
    Clipboard. Its children show only while the device is Connected; otherwise it paints the device
    screen. While the device's tuner is on, a tuner look replaces the overview; it goes when the device
    leaves its tuner or the device's state leaves Connected.

    The pedals and the overview are rebuilt from the editing patch at every device change that may
    alter it; unit i of the patch is always paired with its own effect record (a missing effect keeps
    its place and shows its own face). The rebuild keeps the selected pedal index and the scroll
    position.

    The page is the overview's listener (chain edits, clips made from units, clips dropped) and the drag
    container of the Clipboard's rows: a clip dragged out of the window is copied into "Temp" of the
    Clipboard folder under its plain name ("Clip" when that is empty), always inside that folder.
    A clip dropped on an embedded device with auto-save on is imported with auto-save off, switched on
    again after autoSavePauseMs of the timing table by a one-shot timer (never a sleep on the message
    thread); a page that goes meanwhile switches it on at once.

    Threads: message thread, except the delegate callbacks: they hand their work over
    (MessageThreadHandOver, never blocking) and the work reads the controller afresh. The tuner is no
    delegate: the page passes each reading on to it. The page leaves the delegates first when it goes.
    The controller references must outlive the page.
*/
class EditorPageComponent : public EditorPageBase,
                            public juce::Button::Listener,
                            public juce::Label::Listener,
                            public juce::Slider::Listener,
                            public juce::ChangeListener,
                            public juce::DragAndDropContainer,
                            public EffectOverviewComponent::Listener,
                            public TonewrightDeviceDelegate,
                            public juce::Timer
{
public:
    /** The controller's concerns the page and its children use; TW is all of them. */
    struct Controllers
    {
        DeviceStatus& status;
        EffectEditing& editing;
        PatchStorage& storage;
        PatchSaving& saving;
        PatchSelection& selection;
        ClipOperations& clips;
        EffectTypeChoice& typeChoice;
        TunerReadings& tuner;
        EditorPageControl& control;
    };

    /** Milliseconds for TAP; the system clock when empty. */
    using Clock = std::function<juce::int64()>;

    /** Asks whether unsaved edits are to be saved first; true for OK. */
    using SaveQuestion = std::function<bool()>;

    explicit EditorPageComponent (const Controllers& controllers, Clock clock = {});
    ~EditorPageComponent() override;

    // EditorPageBase
    void selectCurrentPatchInList (bool force) override;
    void clearPatchListSelection() override;

    /** Rebuilds everything that shows the editing patch. */
    void refreshFromEditingPatch();

    /** Deletes every pedal. */
    void removeAllPedals();

    /** SAVE's look follows whether the editing patch has unsaved edits. */
    void updateSaveButton();

    /** Opens the "Effect Type List" for the pedal and returns once it has closed (a modal loop). */
    void showEffectTypeList (int pedalIndex);

    /** Follows the controller's state (visibility, tuner, rebuild). */
    void handleDeviceState();

    /** The tuner look in place of the overview, or the overview back. */
    void showTuner (bool show);

    /** The first of ADD, DELETE, CLIP that is on is clicked off. */
    void cancelEditModes();

    /** The question asked before SAVE and before clip work; the patch list's save dialog when not
        replaced. */
    void setSaveQuestion (SaveQuestion question) { saveQuestion = std::move (question); }

    /** The label texts: the tempo as "120 " + "BPM", the load as "Processor" + " 12%". */
    static juce::String bpmText (int tempo);
    static juce::String processorText (int percent);

    /** The DSP load in whole percent for a load sum and a capacity; 0 for a capacity of 0. */
    static int loadPercent (float loadSum, uint32_t capacity);

    // What it holds, for the shell and for tests.
    PatchListComponent& getPatchList() { return patchList; }
    ClipboardComponent& getClipboard() { return clipboard; }
    EffectOverviewComponent& getOverview() { return overview; }
    juce::Viewport& getPedalViewport() { return pedalViewport; }
    juce::Component& getPedalStrip() { return pedalStrip; }
    const std::vector<EffectPedalComponent*>& getPedals() const { return pedals; }
    TunerComponent* getTuner() const { return tuner.get(); }
    juce::Slider& getLevelKnob() { return levelKnob; }
    juce::Label& getBpmLabel() { return bpmLabel; }
    juce::Label& getNumberLabel() { return numberLabel; }
    juce::Label& getNameLabel() { return nameLabel; }
    juce::Label& getProcessorLabel() { return processorLabel; }
    HSImageButton& getSizeToggle() { return sizeToggle; }
    HSImageButton& getAddButton() { return addButton; }
    HSImageButton& getDeleteButton() { return deleteButton; }
    HSImageButton& getClipButton() { return clipButton; }
    HSImageButton& getSaveButton() { return saveButton; }
    HSImageButton& getTapButton() { return tapButton; }
    HSImageButton& getTunerButton() { return tunerButton; }
    float getDspLoad() const { return dspLoad; }
    bool getSaveState() const { return saveState; }
    bool isAutoSavePaused() const { return autoSavePause.isTimerRunning(); }
    /** How many rebuilds have run. */
    int getRebuildCount() const { return rebuilds; }

    /** The empty-amp picture (68 x 96), the compiled-in "efx_bypassAMP5.png", read on first use. */
    const juce::Image& getEmptyAmpPicture();

    // juce::Component
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void buttonClicked (juce::Button* button) override;
    void labelTextChanged (juce::Label* label) override;
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override {}
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // EffectOverviewComponent::Listener (EditorPageChain.cpp)
    void overviewChanged (EffectOverviewComponent*) override {}
    void effectUnitMoved (EffectOverviewComponent* overview, int fromIndex, int toIndex) override;
    void effectUnitClicked (int position) override;
    void effectUnitsDroppedOnClipboard (int first, int end) override;
    void clipDropped (int index) override;

    // TonewrightDeviceDelegate, on the controller's threads (EditorPageEvents.cpp)
    void stateChanged() override;
    void editingPatchChanged() override;
    void effectParamValueChanged (const DevicePatch* patch) override;
    void patchEvent (int code) override;
    void deviceModeChanged (int mode) override;
    void patchListChanged() override;

    void timerCallback() override;

    // juce::DragAndDropContainer (EditorPageChain.cpp)
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                               juce::StringArray& files, bool& canMoveFiles) override;

    /** The copy of the selected clip in "Temp" that a drag out hands the system; an empty File when
        there is no selected clip. */
    juce::File copySelectedClipToTemp();

private:
    /** The Clipboard's rows as the overview's clip source. */
    class ClipboardSource : public ClipDragSource
    {
    public:
        ClipboardSource (ClipboardComponent& clipboard, ClipOperations& clips);
        bool isClipDragSource (const juce::Component* sourceComponent) const override;
        int getSelectedUsage() const override;
        float getSelectedDspLoad() const override;
        bool isSelectedCompatible() const override;
        std::optional<ClipData> getSelectedClip() const override;

    private:
        ClipboardComponent& clipboard;
        ClipOperations& clips;
    };

    /** A one-shot timer that runs its work once when it fires. */
    class OneShot : public juce::Timer
    {
    public:
        std::function<void()> work;
        void timerCallback() override
        {
            stopTimer();
            if (work)
                work();
        }
    };

    void setUpCaptionButton (HSImageButton& button, const juce::String& caption, const juce::String& prefix);
    void modesOff();
    void setMode (HSImageButton& button, bool on, EffectOverviewComponent::Mode mode);
    int selectedRow() const;
    bool askToSaveChanges();
    /** Whether clip work may go on: unsaved edits are saved (auto-save) or the user is asked. */
    bool unsavedChangesAllowClipWork();
    void closeStalePicker();
    void onEditingPatchChanged();
    void onPatchEvent (int code);
    void reloadPedals();
    void endClipMode();
    void layOutPedals();
    void tap();
    void resumeAutoSave();

    DeviceStatus& status;
    EffectEditing& editing;
    PatchSaving& saving;
    PatchSelection& selection;
    ClipOperations& clips;
    EffectTypeChoice& typeChoice;
    TunerReadings& tunerReadings;
    EditorPageControl& control;
    Clock clock;
    SaveQuestion saveQuestion;

    juce::Slider levelKnob;
    PatchListComponent patchList;
    ClipboardComponent clipboard;
    ClipboardSource clipSource{ clipboard, clips };
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> resizerBar;
    std::vector<EffectPedalComponent*> pedals;
    juce::Component pedalStrip;
    juce::Viewport pedalViewport;
    EffectOverviewComponent overview;
    std::unique_ptr<TunerComponent> tuner;
    HSImageButton sizeToggle{ "Pedal size" };
    HSImageButton addButton{ "ADD" };
    HSImageButton deleteButton{ "DELETE" };
    HSImageButton clipButton{ "CLIP" };
    HSImageButton saveButton{ "SAVE" };
    HSImageButton tapButton{ "TAP" };
    HSImageButton tunerButton{ "TUNER" };
    juce::Label bpmLabel;
    juce::Label numberLabel;
    juce::Label nameLabel;
    juce::Label processorLabel;
    juce::int64 lastTapTime = 0;
    float dspLoad = 0.0f;
    bool saveState = false;
    int rebuilds = 0;
    // Where the fixed-size strip was scrolled when the size toggle went off.
    bool stripWasFixedSize = false;
    juce::Point<int> fixedSizeScroll;
    juce::Image emptyAmp;
    OneShot autoSavePause;

    MessageThreadHandOver handOver{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorPageComponent)
};
