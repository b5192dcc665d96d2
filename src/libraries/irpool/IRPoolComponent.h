#pragma once

#include "controller/DeviceStatus.h"
#include "controller/TonewrightDeviceDelegate.h"
#include "libraries/undo/Serializable.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/**
    The IR Pool: the user's impulse responses on the computer, as WAV files in "ImpulseResponses"
    under the data root, arranged by the index "IRPool.db" into groups, shown as a tree on the IR
    page. Its rows drag as "IRPoolItem" (an IR) or "IRPoolGroup" (a group); the IR list loads the
    pool's selection when such a drag is dropped on it.

    Message thread only.
*/
class IRPoolComponent : public juce::Component,
                        public Serializable,
                        public juce::DragAndDropContainer,
                        public TonewrightDeviceDelegate,
                        public juce::ChangeBroadcaster
{
public:
    static constexpr const char* irDescription = "IRPoolItem";
    static constexpr const char* groupDescription = "IRPoolGroup";

    explicit IRPoolComponent (DeviceStatus& status);
    ~IRPoolComponent() override;

    bool serialize() override;
    void deserialize() override;

    /** The number of IRs the selection holds, groups counted by their IRs. */
    int getNumSelectedIRs() const;

    /** At most maxCount of the selection's IR files and their pool names, in tree order, groups
        expanded to their IRs. */
    void getSelectedIRFiles (std::vector<juce::File>& files, std::vector<juce::String>& names,
                             int maxCount) const;

private:
    DeviceStatus& status;
    juce::TreeView treeView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IRPoolComponent)
};
