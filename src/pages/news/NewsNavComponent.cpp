/*
 * Draws the "Updates" caption and hosts a tree view whose items are built from a news tree. The
 * view only borrows the root item that is owned here, so the root is detached before it is
 * replaced or destroyed.
 */
#include "pages/news/NewsNavComponent.h"

#include "app/widgets/AppFont.h"

namespace
{
const juce::Colour captionText (153, 153, 153);
} // namespace

NewsNavComponent::NewsNavComponent (NewsBrowserComponent* newsBrowser)
    : browser (newsBrowser)
{
    treeView.setRootItemVisible (false);
    treeView.setMultiSelectEnabled (false);
    treeView.setOpenCloseButtonsVisible (false);
    treeView.setIndentSize (0);
    treeView.setDefaultOpenness (true);
    // The white of the panel shows through.
    treeView.setColour (juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (treeView);
}

NewsNavComponent::~NewsNavComponent()
{
    // rootItem is declared after treeView and so dies first; the view must let go of it before
    // that.
    treeView.setRootItem (nullptr);
}

void NewsNavComponent::setNews (juce::ValueTree news)
{
    // The assignment below deletes the old root, so the view gives it up first.
    treeView.setRootItem (nullptr);
    auto newRoot = std::make_unique<NewsNavItem> (std::move (news), browser);
    rootItem = std::move (newRoot);
    treeView.setRootItem (rootItem.get());
    rootItem->setOpen (true);
}

void NewsNavComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    g.setColour (captionText);
    g.setFont (getAppFont (16.0f, juce::Font::bold));
    g.drawText (juce::translate ("Updates"), 0, 8, getWidth() - 16, 24, juce::Justification::centred, true);
}

void NewsNavComponent::resized()
{
    // The top 32 pixels hold the caption (8 above it, 24 of text). A width of 256 leaves the tree
    // 216, with 8 free on the right.
    treeView.setBounds (32, 32, getWidth() - 40, getHeight() - 32);
}
