#include "libraries/patchpool/PatchPoolComponent.h"

#include "constants/DataFolders.h"
#include "libraries/patchpool/PatchPoolItem.h"
#include "libraries/undo/UndoHistory.h"

PatchPoolComponent::PatchPoolComponent (DeviceStatus& deviceStatus, PatchStorage& patchStorage,
                                        PatchCompatibility& patchCompatibility,
                                        CurrentModelName& currentModel)
    : status (deviceStatus)
    , storage (patchStorage)
    , compatibility (patchCompatibility)
    , modelName (currentModel)
    , clock ([] { return juce::Time::getCurrentTime(); })
{
    addAndMakeVisible (treeView);
    treeView.setDefaultOpenness (false);
    treeView.setMultiSelectEnabled (true);

    getPatchesDirectory().createDirectory();
    deserialize();

    treeView.setRootItemVisible (false);
    status.addDelegate (this);
}

PatchPoolComponent::~PatchPoolComponent()
{
    status.removeDelegate (this);
    treeView.setRootItem (nullptr);
    rootItem.reset();
}

juce::File PatchPoolComponent::getPatchesDirectory()
{
    return DataFolders::libraries().getChildFile ("Patches");
}

juce::File PatchPoolComponent::writePatchFile (const DevicePatch&, const juce::File&, bool,
                                               const juce::String&)
{
    return {};
}

bool PatchPoolComponent::serialize()
{
    return false;
}

void PatchPoolComponent::deserialize()
{
    juce::ValueTree root ("PoolRoot");
    root.setProperty ("name", "root", nullptr);
    root.setProperty ("GroupCount", 1, nullptr);

    treeView.setRootItem (nullptr);
    rootItem = std::make_unique<PatchPoolItem> (root, this, getUndoManager());
    treeView.setRootItem (rootItem.get());
}

void PatchPoolComponent::addPatch (const DevicePatch&, juce::ValueTree&, int) {}

bool PatchPoolComponent::readPatchNode (const juce::File&, juce::ValueTree&)
{
    return false;
}

void PatchPoolComponent::addPatchGroup (const std::vector<DevicePatch>&, int, bool, juce::String&) {}
void PatchPoolComponent::importPatchFiles (const juce::StringArray&, const juce::String&, bool) {}

std::vector<juce::ValueTree> PatchPoolComponent::getSelectedTrees() const
{
    std::vector<juce::ValueTree> nodes;

    for (int i = 0; i < treeView.getNumSelectedItems(); ++i)
        if (auto* item = dynamic_cast<PatchPoolItem*> (treeView.getSelectedItem (i)))
            nodes.push_back (item->getNode());

    return nodes;
}

std::vector<juce::ValueTree> PatchPoolComponent::collectSelectedPatchTrees() const
{
    std::vector<juce::ValueTree> nodes;

    for (int i = 0; i < treeView.getNumSelectedItems(); ++i)
    {
        auto* item = dynamic_cast<PatchPoolItem*> (treeView.getSelectedItem (i));

        if (item == nullptr)
            continue;

        const auto& node = item->getNode();

        if (node.getNumChildren() > 0)
        {
            for (auto child : node)
                nodes.push_back (child);
        }
        else if (auto* parent = item->getParentItem(); parent == nullptr || !parent->isSelected())
        {
            nodes.push_back (node);
        }
    }

    return nodes;
}

int PatchPoolComponent::getNumSelectedPatches() const
{
    return static_cast<int> (collectSelectedPatchTrees().size());
}

void PatchPoolComponent::copySelectedToDevice (int) {}
void PatchPoolComponent::restoreBackup() {}

bool PatchPoolComponent::canRestoreBackup() const
{
    return false;
}

void PatchPoolComponent::deleteSelectedItems() {}
void PatchPoolComponent::removeEmptyGroups (PatchPoolItem*) {}

void PatchPoolComponent::setClock (std::function<juce::Time()> newClock)
{
    clock = std::move (newClock);
}

juce::ValueTree PatchPoolComponent::getRootNode() const
{
    return rootItem != nullptr ? rootItem->getNode() : juce::ValueTree();
}

bool PatchPoolComponent::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&,
                                                               juce::StringArray&, bool&)
{
    return false;
}

void PatchPoolComponent::patchListChanged() {}
