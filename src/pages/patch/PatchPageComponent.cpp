/*
 * Wires the patch list, the pool and the button band together and routes events between them.
 * Clicks start a backup or a restore, a broadcast from the pool decides which button and arrow
 * pair is visible, and a device state change decides whether the buttons are enabled. Visibility
 * and enablement are independent: both buttons are enabled or disabled together, although one is
 * shown at a time. Backup and outward drag each fetch the device patches from the storage when
 * they start, so neither relies on a list kept here.
 */
#include "pages/patch/PatchPageComponent.h"

#include "app/dialogs/TWDialogComponent.h"
#include "app/widgets/AppPictures.h"
#include "libraries/undo/UndoHistory.h"

namespace
{
const juce::Colour pageBackground (26, 30, 36);
const juce::Colour buttonColour (56, 66, 79);
const juce::Colour buttonText (230, 238, 240);
constexpr int buttonWidth = 114;
constexpr int buttonHeight = 23;
constexpr int arrowGap = 64;

void styleButton (juce::TextButton& button, const juce::String& text)
{
    button.setButtonText (juce::translate (text));
    button.setColour (juce::TextButton::buttonColourId, buttonColour);
    button.setColour (juce::TextButton::textColourOffId, buttonText);
    button.setColour (juce::TextButton::textColourOnId, buttonText);
}

/** The picture at half its stored size. */
void setArrow (TWImageComponent& arrow, const char* pictureName)
{
    // The size set here is what resized() later reads to place the arrows. Halving is integer
    // division, so a picture 51 pixels wide gives an arrow of 25.
    const auto picture = getAppPicture (pictureName);
    arrow.setImage (picture);
    arrow.setSize (picture.getWidth() / 2, picture.getHeight() / 2);
}
} // namespace

PatchPageComponent::PatchPageComponent (DeviceStatus& deviceStatus, PatchStorage& patchStorage,
                                        PatchSaving& saving, PatchSelection& selection,
                                        PatchCompatibility& compatibility, CurrentModelName& modelName)
    : PageComponent ("Patch")
    , status (deviceStatus)
    , storage (patchStorage)
    , patchList (false, deviceStatus, patchStorage, saving, selection)
    , patchPool (deviceStatus, patchStorage, compatibility, modelName)
    , clock ([] { return juce::Time::getCurrentTime(); })
{
    addAndMakeVisible (patchList);
    addAndMakeVisible (patchPool);
    // The pool is constructed after the list, in member order, so the link is made once both
    // exist.
    patchList.setPatchPool (&patchPool);

    // Negative values are shares of the total width, positive ones pixels. On a page 1000 wide the
    // list may take 500 to 900 and prefers 750; the bar is fixed at 4, and the pool stays between
    // 256 and 360.
    layout.setItemLayout (0, -0.5, -0.9, -0.75);
    layout.setItemLayout (1, 4, 4, 4);
    layout.setItemLayout (2, 256, 360, 256);
    // The 1 is the bar's own item index in the layout and must match its place in the array in
    // resized().
    resizerBar = std::make_unique<juce::StretchableLayoutResizerBar> (&layout, 1, true);
    addAndMakeVisible (*resizerBar);

    styleButton (backupButton, "Backup All");
    backupButton.addListener (this);
    addAndMakeVisible (backupButton);
    setArrow (backupArrowLeft, "backup_arrow_left.png");
    setArrow (backupArrowRight, "backup_arrow_right.png");
    addAndMakeVisible (backupArrowLeft);
    addAndMakeVisible (backupArrowRight);

    styleButton (restoreButton, "Restore All");
    // Fires on press, so a pool change that hides the button before the release cannot lose the
    // click.
    restoreButton.setTriggeredOnMouseDown (true);
    restoreButton.addListener (this);
    // Added hidden, as are its arrows below, so the page starts in the state showRestore (false)
    // would give.
    addChildComponent (restoreButton);

    backupButton.setEnabled (false);
    restoreButton.setEnabled (false);

    setArrow (restoreArrowLeft, "restore_arrow_left.png");
    setArrow (restoreArrowRight, "restore_arrow_right.png");
    addChildComponent (restoreArrowLeft);
    addChildComponent (restoreArrowRight);

    patchPool.addChangeListener (this);
    // Registered last: from here on stateChanged() may arrive on another thread, and the members
    // it uses must be complete.
    status.addDelegate (this);
}

PatchPageComponent::~PatchPageComponent()
{
    // The controller is detached first, before anything the callback uses is torn down. The whole
    // body runs while pool and list still exist, which clearing the history relies on.
    status.removeDelegate (this);
    patchPool.removeChangeListener (this);
    // The history holds actions on this page's pool and list; none may outlive them.
    getUndoManager()->clearUndoHistory();
}

// The function must not be empty: the drag code calls it without a check.
void PatchPageComponent::setClock (std::function<juce::Time()> newClock)
{
    clock = std::move (newClock);
}

void PatchPageComponent::paint (juce::Graphics& g)
{
    g.fillAll (pageBackground);
}

void PatchPageComponent::resized()
{
    // The order must match the item indexes given to the layout in the constructor.
    juce::Component* items[] = { &patchList, resizerBar.get(), &patchPool };
    layout.layOutComponents (items, 3, 0, 0, getWidth(), getHeight() - bottomBand, false, true);

    // Read after the layout has moved the bar, so the button follows it. With the bar at x = 600
    // the button spans 543 to 657; it ends 31 pixels below the bar, inside the 40 pixel band.
    const int bx = resizerBar->getX();
    const int by = resizerBar->getBottom();
    const juce::Rectangle<int> buttonBounds (bx - buttonWidth / 2, by + 8, buttonWidth, buttonHeight);
    backupButton.setBounds (buttonBounds);
    restoreButton.setBounds (buttonBounds);

    // Every arrow is placed by the size of the backup's left one, as the pictures pair up.
    const int w = backupArrowLeft.getWidth();
    // The gap of 64 is measured from the bar, and half the button is 57, so 7 pixels remain
    // between button and arrow on either side.
    backupArrowLeft.setTopLeftPosition (bx - w - arrowGap, by + 9);
    backupArrowRight.setTopLeftPosition (bx + arrowGap, by + 7);
    restoreArrowLeft.setTopLeftPosition (bx - w - arrowGap, by + 7);
    restoreArrowRight.setTopLeftPosition (bx + arrowGap, by + 9);
}

void PatchPageComponent::buttonClicked (juce::Button* button)
{
    if (button == &backupButton)
        backUpAll();
    else if (button == &restoreButton)
        patchPool.restoreBackup();
}

void PatchPageComponent::backUpAll()
{
    (new TWDialogComponent (juce::translate ("Creating Backup"), false, false))
        ->launch (juce::translate ("VORN Tone Wright"), 352, 124);

    // The controller's copies: its own records change under its lock while the device talks.
    const auto patches = storage.getDevicePatches();
    juce::String groupName;
    patchPool.addPatchGroup (patches, -1, true, groupName);

    // No pointer to the dialog is kept, so it is dismissed through the manager, which cancels
    // every open modal component, not just this one.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
}

void PatchPageComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &patchPool)
        return;

    // Focus on a child of the pool counts too. It is sampled when the pool broadcasts; a focus
    // change alone does not run this.
    const bool restore = patchPool.canRestoreBackup() && patchPool.hasKeyboardFocus (true);
    if (restoreButton.isVisible() != restore)
        showRestore (restore);
}

// All six components must switch together, because the caller judges the current state by the
// restore button alone.
void PatchPageComponent::showRestore (bool restore)
{
    restoreButton.setVisible (restore);
    restoreArrowLeft.setVisible (restore);
    restoreArrowRight.setVisible (restore);
    backupButton.setVisible (!restore);
    backupArrowLeft.setVisible (!restore);
    backupArrowRight.setVisible (!restore);
}

bool PatchPageComponent::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&,
                                                               juce::StringArray& files, bool& canMoveFiles)
{
    const auto temp = PatchPoolComponent::getPatchesDirectory().getChildFile ("Temp");
    temp.createDirectory();

    const auto rows = patchList.getSelectedRows();
    // A row number is used as an index into this copy. It must outlive the pointers that patchOf
    // returns into it.
    const auto patches = storage.getDevicePatches();

    // Null for a row the copy does not hold, for instance when the device has fewer patches than
    // the list still shows.
    auto patchOf = [&patches] (int row) -> const DevicePatch*
    { return row >= 0 && row < (int) patches.size() ? &patches[(size_t) row] : nullptr; };

    if (rows.size() == 1)
    {
        if (const auto* patch = patchOf (rows[0]))
        {
            const auto file = PatchPoolComponent::writePatchFile (*patch, temp, false, {});
            if (file.existsAsFile())
                files.add (file.getFullPathName());
        }
    }
    else if (rows.size() > 1)
    {
        // The time is ours, not a name from outside, and has no separators.
        const auto folder = temp.getChildFile ("New Patch Group " + clock().formatted ("%Y%m%d %H-%M-%S"));
        folder.createDirectory();

        bool anyWritten = false;
        // The prefix counts places in the selection, not files written. With 10 patches, rows 2,
        // 40 and 50 selected give just "1 - "; rows 2, 5 and 40 give "1 - " and "2 - ".
        for (int k = 1; k <= rows.size(); ++k)
        {
            if (const auto* patch = patchOf (rows[k - 1]))
            {
                const auto file =
                    PatchPoolComponent::writePatchFile (*patch, folder, false, juce::String (k) + " - ");
                anyWritten = file.existsAsFile() || anyWritten;
            }
        }

        // A folder with nothing in it is not offered.
        if (anyWritten)
            files.add (folder.getFullPathName());
    }

    // The target may move the files away, as they are copies written for this drag.
    canMoveFiles = true;
    return true;
}

void PatchPageComponent::stateChanged()
{
    handOver.post (
        [this]
        {
            // Read when the posted call runs, not when it was posted, so a quick Connected then
            // Disconnected may find Disconnected both times. States named in neither branch leave
            // the buttons as they are.
            const auto state = status.getState();
            if (state == DeviceState::Connected)
            {
                backupButton.setEnabled (true);
                restoreButton.setEnabled (true);
            }
            else if (state == DeviceState::Disconnected || state == DeviceState::Unloading ||
                     state == DeviceState::AllInitializing)
            {
                backupButton.setEnabled (false);
                restoreButton.setEnabled (false);
            }
        });
}
