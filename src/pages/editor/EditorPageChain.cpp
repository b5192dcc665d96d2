// The editor page's chain edits and clips: what the overview reports becomes controller and Clipboard
// operations; a clip dragged out of the window becomes a file in the Clipboard's "Temp".
#include "pages/editor/EditorPageComponent.h"

#include "constants/PlainChildFile.h"
#include "constants/PlainName.h"
#include "constants/Timing.h"

namespace
{
// The global parameter that switches the device's auto-save: clipDropped writes 0 to it before an
// import, resumeAutoSave writes 1.
constexpr uint8_t autoSaveId = 15;
} // namespace

void EditorPageComponent::effectUnitMoved (EffectOverviewComponent*, int fromIndex, int toIndex)
{
    control.moveEffectUnit ((uint8_t) fromIndex, (uint8_t) toIndex);
}

void EditorPageComponent::effectUnitClicked (int position)
{
    // The button states decide what a click on the overview means. modesOff clears ADD as well, so
    // after a delete the second test fails and one click never does both.
    if (deleteButton.getToggleState())
    {
        modesOff();
        overview.setMode (EffectOverviewComponent::Normal);
        // Positions count units from 1, as the rebuild numbers them: position 3 deletes unit 2.
        // Position 0 stands before the first unit, so there is nothing to delete. ADD passes the
        // position on unchanged.
        if (position > 0)
            control.deleteEffectUnit ((uint8_t) (position - 1));
    }
    if (addButton.getToggleState())
    {
        modesOff();
        overview.setMode (EffectOverviewComponent::Normal);
        control.addEffectUnit ((uint8_t) position);
    }
}

// False can also mean that the page was deleted while the question was open, so a caller must
// return at once on false without touching a member.
bool EditorPageComponent::unsavedChangesAllowClipWork()
{
    if (!selection.isEditingPatchModified())
        return true;
    if (selection.isAutoSaveOn())
    {
        saving.Save (PatchSaving::SaveCommand::saveToSlot, -1);
        return true;
    }
    juce::Component::SafePointer<EditorPageComponent> self (this);
    const bool ok = askToSaveChanges();
    // The question is a modal loop: a page that went meanwhile does no more.
    return self != nullptr && ok;
}

void EditorPageComponent::effectUnitsDroppedOnClipboard (int first, int end)
{
    modesOff();
    overview.setMode (EffectOverviewComponent::Normal);
    if (!unsavedChangesAllowClipWork())
        return;

    // With four rows the clip is named "Clip 5". A row count can come round again after clips are
    // removed, so the file name also carries the time in milliseconds.
    const auto name = "Clip " + juce::String (clipboard.getNumRows() + 1);
    const auto file =
        plainChildFile (ClipboardComponent::getClipboardFolder(),
                        name + "_" + juce::String (juce::Time::currentTimeMillis()) + ".vclp", "Clip.vclp");
    const auto written =
        clips.createClipFromEditingPatch (file, name.toStdString(), (uint8_t) first, (uint8_t) end);
    // An empty File means no clip was written, and then the list gets no row.
    if (written != juce::File())
        clipboard.addClipboardFile (written);
}

void EditorPageComponent::clipDropped (int index)
{
    if (!unsavedChangesAllowClipWork())
        return;

    // The dropped clip is taken from the Clipboard's selection; index only tells where it goes in
    // the chain.
    const auto fileName = clipboard.getSelectedFileName();
    if (fileName.isEmpty())
        return;
    ClipData clip;
    clips.readClipFile (plainChildFile (ClipboardComponent::getClipboardFolder(), fileName, "_"), &clip);

    const bool pause = selection.isAutoSaveOn() && control.isEmbedded();
    if (pause)
        editing.SetGlobalParam (autoSaveId, 0);

    // Any negative index goes out as 255, where a plain cast would turn -2 into 254. Other indices
    // pass as they are.
    clips.importClipIntoEditingPatch (clip, index < 0 ? (uint8_t) 255 : (uint8_t) index);

    // A drop during a pause extends it: auto-save reads as off then, and comes back after this one.
    if (pause || autoSavePause.isTimerRunning())
        autoSavePause.startTimer (std::max (1, Timing::get().autoSavePauseMs.load()));
}

// Runs from the one-shot timer, or from the destructor when the page goes while the timer still
// runs.
void EditorPageComponent::resumeAutoSave()
{
    editing.SetGlobalParam (autoSaveId, 1);
}

juce::File EditorPageComponent::copySelectedClipToTemp()
{
    const auto fileName = clipboard.getSelectedFileName();
    if (fileName.isEmpty())
        return {};
    const auto folder = ClipboardComponent::getClipboardFolder();
    const auto temp = folder.getChildFile ("Temp");
    temp.createDirectory();

    // The clip's name comes from a file the user may have dropped: one plain name inside Temp.
    const auto plain = makePlainName (clipboard.getSelectedName().toStdString(), "Clip");
    // A name already taken in Temp gets a number appended, so an earlier copy is not overwritten.
    auto copy = temp.getNonexistentChildFile (juce::String::fromUTF8 (plain.c_str()), ".vclp", false);
    if (copy.getParentDirectory() != temp)
        copy = temp.getNonexistentChildFile ("Clip", ".vclp", false);

    plainChildFile (folder, fileName, "_").copyFileTo (copy);
    return copy;
}

bool EditorPageComponent::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&,
                                                                juce::StringArray& files, bool& canMoveFiles)
{
    const auto copy = copySelectedClipToTemp();
    if (copy == juce::File())
        return false;
    // The system receives the copy in Temp, so a move by the drop target takes that copy away and
    // leaves the Clipboard's own file in place.
    files.add (copy.getFullPathName());
    canMoveFiles = true;
    return true;
}

//==============================================================================
// The Clipboard as the overview's clip source

EditorPageComponent::ClipboardSource::ClipboardSource (ClipboardComponent& list, ClipOperations& operations)
    : clipboard (list)
    , clips (operations)
{
}

bool EditorPageComponent::ClipboardSource::isClipDragSource (const juce::Component* sourceComponent) const
{
    // A drag may start on a component inside the list, so descendants count as well as the list
    // itself.
    return sourceComponent != nullptr &&
           (sourceComponent == &clipboard || clipboard.isParentOf (sourceComponent));
}

int EditorPageComponent::ClipboardSource::getSelectedUsage() const
{
    return clipboard.getSelectedUsage();
}

float EditorPageComponent::ClipboardSource::getSelectedDspLoad() const
{
    return clipboard.getSelectedDspLoad();
}

bool EditorPageComponent::ClipboardSource::isSelectedCompatible() const
{
    return clipboard.isSelectedCompatible();
}

std::optional<ClipData> EditorPageComponent::ClipboardSource::getSelectedClip() const
{
    // The file is read afresh on each call. No selection and a failed read both give nullopt, so a
    // caller never sees a half-filled clip.
    const auto fileName = clipboard.getSelectedFileName();
    if (fileName.isEmpty())
        return std::nullopt;
    ClipData clip;
    if (!clips.readClipFile (plainChildFile (ClipboardComponent::getClipboardFolder(), fileName, "_"), &clip))
        return std::nullopt;
    return clip;
}
