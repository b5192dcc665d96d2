// Placeholder: the list's columns, painting, editing, menu and drops come with the patch list.
#include "pages/patch/PatchListComponent.h"

PatchListComponent::PatchListComponent (bool editorFlavour, DeviceStatus& deviceStatus,
                                        PatchStorage& patchStorage, PatchSaving& patchSaving,
                                        PatchSelection& patchSelection)
    : juce::TableListBox ({}, nullptr)
    , status (deviceStatus)
    , storage (patchStorage)
    , saving (patchSaving)
    , selection (patchSelection)
    , onEditorPage (editorFlavour)
{
    setModel (this);
    status.addDelegate (this);
}

PatchListComponent::~PatchListComponent()
{
    status.removeDelegate (this);
}

void PatchListComponent::setPatchPool (PatchPoolComponent* pool)
{
    patchPool = pool;
}

void PatchListComponent::selectCurrentPatch (bool) {}
void PatchListComponent::clearSelection() {}

void PatchListComponent::refreshRows()
{
    rows.clear();

    for (const auto& patch : storage.getDevicePatches())
        rows.push_back ({ patch.name, patch.comment, !patch.missingEffectIds.empty() });

    updateContent();
    repaint();
}

int PatchListComponent::getNumRows()
{
    return static_cast<int> (rows.size());
}

void PatchListComponent::paintRowBackground (juce::Graphics&, int, int, int, bool) {}
void PatchListComponent::paintCell (juce::Graphics&, int, int, int, int, bool) {}
void PatchListComponent::selectedRowsChanged (int) {}

void PatchListComponent::stateChanged() {}
void PatchListComponent::effectListChanged() {}
void PatchListComponent::patchListChanged() {}
void PatchListComponent::editingPatchChanged() {}
void PatchListComponent::editorPageLeft() {}

bool PatchListComponent::isInterestedInDragSource (const SourceDetails&)
{
    return false;
}

void PatchListComponent::itemDropped (const SourceDetails&) {}

bool PatchListComponent::isInterestedInFileDrag (const juce::StringArray&)
{
    return false;
}

void PatchListComponent::filesDropped (const juce::StringArray&, int, int) {}
