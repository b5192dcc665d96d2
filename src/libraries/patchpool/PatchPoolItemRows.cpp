// Placeholder bodies: the rows' look, menu, properties and compatibility come with the patch page.
#include "libraries/patchpool/PatchPoolItem.h"

#include "libraries/patchpool/PatchPoolComponent.h"

bool PatchPoolItem::updateCompatibility()
{
    return false;
}

void PatchPoolItem::copyToDevice (int) {}
void PatchPoolItem::showPopupMenu() {}
void PatchPoolItem::menuItemChosen (int) {}

void PatchPoolItem::menuCallback (int result, PatchPoolItem* item)
{
    if (result != 0 && item != nullptr)
        item->menuItemChosen (result);
}

void PatchPoolItem::showProperties() {}

void PatchPoolItem::paintItem (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colour (169, 169, 169));
    g.drawText (tree.getProperty ("name").toString(), 4, 0, width - 4, height,
                juce::Justification::centredLeft, true);
}

void PatchPoolItem::itemClicked (const juce::MouseEvent&) {}
void PatchPoolItem::itemDoubleClicked (const juce::MouseEvent&) {}

void PatchPoolItem::itemSelectionChanged (bool)
{
    if (owner != nullptr)
        owner->sendChangeMessage();
}
