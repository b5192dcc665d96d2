/*
 * Mirrors one node of a news tree as a tree view item and sends the node's address to the browser
 * on a click. The constructor builds the sub-items, so making one item makes the whole branch
 * below it. Changes to the child list meet in childrenChanged, which rebuilds that item's own
 * level.
 */
#include "pages/news/NewsNavItem.h"

#include "app/widgets/AppFont.h"
#include "pages/news/NewsBrowserComponent.h"

namespace
{
const juce::Colour branchText (169, 169, 169);
const juce::Colour entryText (77, 108, 207);
const juce::Identifier nameProperty ("name");
const juce::Identifier urlProperty ("url");
} // namespace

NewsNavItem::NewsNavItem (juce::ValueTree newsNode, NewsBrowserComponent* newsBrowser)
    : node (std::move (newsNode))
    , browser (newsBrowser)
{
    node.addListener (this);
    buildSubItems();
}

NewsNavItem::~NewsNavItem()
{
    node.removeListener (this);
}

bool NewsNavItem::mightContainSubItems()
{
    // Asked of the node, not of the sub-items: a closed item has dropped those and must still
    // count as one that can open.
    return node.getNumChildren() > 0;
}

juce::String NewsNavItem::getUniqueName() const
{
    return node[nameProperty].toString();
}

void NewsNavItem::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen)
        buildSubItems();
    else
        clearSubItems();
}

void NewsNavItem::buildSubItems()
{
    // Opening calls this again after the constructor has already built the items; without the
    // clearing each child would appear twice.
    clearSubItems();
    for (const auto& child : node)
        addSubItem (new NewsNavItem (child, browser));
}

int NewsNavItem::getItemHeight() const
{
    // Having children is what counts: a section without entries gets the height and look of an
    // entry.
    return node.getNumChildren() > 0 ? 40 : 20;
}

void NewsNavItem::paintItem (juce::Graphics& g, int width, int height)
{
    const bool branch = node.getNumChildren() > 0;
    g.setColour (branch ? branchText : entryText);
    g.setFont (getAppFont (branch ? 18.0f : 14.0f, juce::Font::bold));
    g.drawText (node[nameProperty].toString(), 4, 0, width - 4, height, juce::Justification::centredLeft,
                true);
}

void NewsNavItem::itemClicked (const juce::MouseEvent&)
{
    // A node without an address can be selected, but a click on it loads nothing.
    if (browser != nullptr && node.hasProperty (urlProperty))
        browser->showUrl (node[urlProperty].toString());
}

void NewsNavItem::itemSelectionChanged (bool) {}

bool NewsNavItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&)
{
    return false;
}

void NewsNavItem::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    repaintItem();
}

void NewsNavItem::childrenChanged (const juce::ValueTree& parent)
{
    // ValueTree also reports changes from deeper levels here. The comparison is by node identity,
    // not content, so those are left to the item of that node.
    if (parent != node)
        return;

    buildSubItems();
    treeHasChanged();
    // A changed branch ends up open even if it was closed before.
    setOpen (true);
}

void NewsNavItem::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    childrenChanged (parent);
}

void NewsNavItem::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    childrenChanged (parent);
}

void NewsNavItem::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    childrenChanged (parent);
}

void NewsNavItem::valueTreeParentChanged (juce::ValueTree&) {}
