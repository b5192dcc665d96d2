#pragma once

#include "app/widgets/MessageThreadHandOver.h"
#include "app/widgets/TWImageComponent.h"
#include "controller/CurrentModelName.h"
#include "controller/DeviceStatus.h"
#include "controller/PatchCompatibility.h"
#include "controller/PatchSaving.h"
#include "controller/PatchSelection.h"
#include "controller/PatchStorage.h"
#include "controller/TonewrightDeviceDelegate.h"
#include "libraries/patchpool/PatchPoolComponent.h"
#include "pages/base/PageComponent.h"
#include "pages/patch/PatchListComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/**
    The patch page: the device's patch list on the left, a draggable bar, the Patch Pool on the right,
    and under the bar one button, "Backup All" (every device patch into a new backup group of the
    pool) or "Restore All" (the selected backup group written back to the device), each between two
    arrows that show which way the patches go. "Restore All" shows while the focused pool has exactly
    one backup group selected; "Backup All" otherwise. Both are enabled only while Connected.

    It is the drag container of its patch list: rows dragged out of the window become ".vpch" files
    in the pool's "Patches/Temp" (one row a file, several a "New Patch Group <time>" folder). When it
    goes it clears the undo history, which holds actions on its pool and on the device's patches.

    Threads: message thread; the state callback arrives on the controller's threads and is handed
    over (MessageThreadHandOver). It leaves the delegates first when it goes. The backup reads the
    controller's copies of the device patches, never its records.
*/
class PatchPageComponent : public PageComponent,
                           public juce::Button::Listener,
                           public juce::DragAndDropContainer,
                           public juce::ChangeListener,
                           public TonewrightDeviceDelegate
{
public:
    /** The band under list and pool that holds the button. */
    static constexpr int bottomBand = 40;

    PatchPageComponent (DeviceStatus& status, PatchStorage& storage, PatchSaving& saving,
                        PatchSelection& selection, PatchCompatibility& compatibility,
                        CurrentModelName& modelName);
    ~PatchPageComponent() override;

    PatchListComponent& getPatchList() { return patchList; }
    PatchPoolComponent& getPatchPool() { return patchPool; }
    juce::TextButton& getBackupButton() { return backupButton; }
    juce::TextButton& getRestoreButton() { return restoreButton; }
    TWImageComponent& getBackupArrowLeft() { return backupArrowLeft; }
    TWImageComponent& getBackupArrowRight() { return backupArrowRight; }
    TWImageComponent& getRestoreArrowLeft() { return restoreArrowLeft; }
    TWImageComponent& getRestoreArrowRight() { return restoreArrowRight; }
    juce::Component& getResizerBar() { return *resizerBar; }

    /** The clock that names the folder of rows dragged out; tests fix it. */
    void setClock (std::function<juce::Time()> clock);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Patch-list rows leaving the window: written as ".vpch" files into "Patches/Temp" (one row a
        file, several a new folder), which the framework then drags out. Always true. */
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                               juce::StringArray& files, bool& canMoveFiles) override;

    // TonewrightDeviceDelegate, on the controller's threads
    void stateChanged() override;

private:
    void backUpAll();
    void showRestore (bool restore);

    DeviceStatus& status;
    PatchStorage& storage;
    PatchListComponent patchList;
    PatchPoolComponent patchPool;
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> resizerBar;
    juce::TextButton backupButton;
    juce::TextButton restoreButton;
    TWImageComponent backupArrowLeft;
    TWImageComponent backupArrowRight;
    TWImageComponent restoreArrowLeft;
    TWImageComponent restoreArrowRight;
    std::function<juce::Time()> clock;

    MessageThreadHandOver handOver{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchPageComponent)
};
