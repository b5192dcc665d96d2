// Pool patches written to the device: the selection into consecutive slots, a backup back to the
// slots it was read from, and the message that waits for the device meanwhile.
#include "libraries/patchpool/PatchPoolComponent.h"

#include "app/dialogs/TWDialogComponent.h"
#include "libraries/patchpool/PatchPoolItem.h"
#include "libraries/undo/SerializeAction.h"
#include "libraries/undo/UndoHistory.h"
#include "libraries/undo/WritePatchesToDeviceUndoAction.h"

#include <algorithm>
#include <set>

namespace
{
const juce::Identifier slotProperty ("slot");
} // namespace

void PatchPoolComponent::copySelectedToDevice (int firstSlot)
{
    const auto nodes = collectSelectedPatchTrees();
    const auto deviceSlots = (int) storage.getDevicePatches().size();
    // Refused before a transaction is begun, so such a call leaves no undo step. This covers the
    // -1 that selectedDeviceSlot uses for none, and an empty device list, where even slot 0 is
    // past the end.
    if (firstSlot < 0 || firstSlot >= deviceSlots)
        return;

    auto* history = getUndoManager();
    history->beginNewTransaction();
    history->perform (new SerializeAction (*this));

    // Patches that would run past the device's last slot are left out: with 10 slots, firstSlot 8
    // and 5 selected nodes, n is 2 and slots 8 and 9 are written.
    const auto n = std::min (deviceSlots - firstSlot, (int) nodes.size());
    std::vector<juce::File> files;
    // A node with children is a group and has no file of its own. It takes no slot, so the files
    // after it move up by one.
    for (int i = 0; i < n; ++i)
        if (nodes[(size_t) i].getNumChildren() == 0)
            files.push_back (fileOfNode (nodes[(size_t) i]));

    history->perform (new WritePatchesToDeviceUndoAction (storage, files, (uint32_t) firstSlot));
}

bool PatchPoolComponent::canRestoreBackup() const
{
    if (treeView.getNumSelectedItems() != 1)
        return false;
    // The tests on the node also refuse a backup group that has no children, so restoreBackup can
    // count on at least one child.
    auto* item = dynamic_cast<PatchPoolItem*> (treeView.getSelectedItem (0));
    return item != nullptr && item->getNode().getNumChildren() > 0 && item->isBackupGroup();
}

void PatchPoolComponent::restoreBackup()
{
    if (!canRestoreBackup() || restoringBackup)
        return;

    const auto group = dynamic_cast<PatchPoolItem*> (treeView.getSelectedItem (0))->getNode();
    const auto deviceSlots = (uint32_t) storage.getDevicePatches().size();

    // Each patch goes back to the slot it was read from; a backup made before slots were recorded
    // is written from slot 0 on, in its order.
    std::vector<juce::File> files;
    std::vector<uint32_t> slots;
    std::set<uint32_t> taken;
    for (int i = 0; i < group.getNumChildren(); ++i)
    {
        const auto child = group.getChild (i);
        if (child.getNumChildren() > 0)
            continue;
        // A "slot" that is missing or not an integer falls back to the child's position, so three
        // patches without one go to slots 0, 1 and 2.
        const auto& recorded = child.getProperty (slotProperty);
        const bool hasSlot = child.hasProperty (slotProperty) && (recorded.isInt() || recorded.isInt64());
        const auto value = hasSlot ? (juce::int64) recorded : (juce::int64) i;
        // The range is checked in 64 bits before narrowing, so a huge or negative value cannot
        // wrap into a valid slot. When two children name the same slot, the first one keeps it. A
        // skipped child adds to neither list, which keeps files[k] paired with slots[k].
        if (value < 0 || value >= (juce::int64) deviceSlots || !taken.insert ((uint32_t) value).second)
            continue;
        files.push_back (fileOfNode (child));
        slots.push_back ((uint32_t) value);
    }

    auto* history = getUndoManager();
    history->beginNewTransaction();
    history->perform (new SerializeAction (*this));

    // Set before the write is performed, so that a patchListChanged arriving from it finds the
    // flag and closes the message.
    restoringBackup = true;
    // Each restore takes a new number, by which restoreFinished tells its own completion from that
    // of an earlier restore.
    const auto serial = ++restoreSerial;
    auto* message = new TWDialogComponent (juce::translate ("Restoring backup..."), false, false);
    restoreMessage = message->launch (juce::translate ("VORN Tone Wright"), 352, 124);

    // The completion comes on the controller's thread, perhaps after the pool has gone: it holds
    // only a copy of the hand-over, which drops the work then.
    auto poster = handOver;
    auto owner = this;
    auto completion = [poster, owner, serial, slots] (const PatchWriteOutcome& outcome)
    {
        std::vector<uint32_t> failed;
        // Whatever was asked for and not reported as written counts as failed: slots 0, 3 and 7
        // with 0 and 7 written leave 3.
        for (const auto slot : slots)
            if (std::find (outcome.writtenSlots.begin(), outcome.writtenSlots.end(), slot) ==
                outcome.writtenSlots.end())
                failed.push_back (slot);
        poster.post ([owner, serial, failed] { owner->restoreFinished (serial, failed, false); });
    };

    // When the action is refused there is no pass to wait for, so the message is closed here and
    // every requested slot is reported as failed.
    if (!history->perform (new WritePatchesToDeviceUndoAction (storage, files, slots, completion)))
        restoreFinished (serial, slots, true);
}

void PatchPoolComponent::patchListChanged()
{
    handOver.post (
        [this]
        {
            if (restoringBackup)
            {
                closeRestoreMessage();
                restoringBackup = false;
            }
        });
}

// A device that leaves Connected may never send the patchListChanged that ends the wait.
// restoreSerial stays as it is, so a completion that still arrives for this restore is accepted
// and reports its slots.
void PatchPoolComponent::restoreStateChanged()
{
    if (restoringBackup && status.getState() != DeviceState::Connected)
    {
        closeRestoreMessage();
        restoringBackup = false;
    }
}

void PatchPoolComponent::restoreFinished (int serial, std::vector<uint32_t> failedSlots, bool neverStarted)
{
    // If restore 2 has begun when the completion of restore 1 arrives, 1 no longer matches and the
    // newer restore's result stays untouched.
    if (serial != restoreSerial)
        return;
    // A pass that ran closes the message with its patchListChanged, which comes first.
    if (neverStarted && restoringBackup)
    {
        closeRestoreMessage();
        restoringBackup = false;
    }

    // Assigned even when empty, so a full success clears the failures of the restore before it.
    lastRestoreFailures = std::move (failedSlots);
    if (lastRestoreFailures.empty())
        return;

    juce::StringArray numbers;
    // Slots count from 0 in the code and from 1 for the user: slot 0 is shown as 1.
    for (const auto slot : lastRestoreFailures)
        numbers.add (juce::String (slot + 1));
    showFailure (juce::translate ("The backup could not be restored to every slot.") + "\n" +
                 juce::translate ("Patches not written:") + " " + numbers.joinIntoString (", "));
}

void PatchPoolComponent::closeRestoreMessage()
{
    if (auto* window = restoreMessage.getComponent())
        window->exitModalState (0);
    // Cleared at once, without waiting for the window to be deleted, so a second call does nothing
    // and getRestoreMessage returns null from here on.
    restoreMessage = nullptr;
}

void PatchPoolComponent::showFailure (const juce::String& text)
{
    // An earlier failure message is closed first, so failureMessage never loses track of one still
    // on screen.
    if (auto* window = failureMessage.getComponent())
        window->exitModalState (0);
    auto* message = new TWDialogComponent (text, true, false);
    failureMessage = message->launch (juce::translate ("VORN Tone Wright"), 352, 144);
}
