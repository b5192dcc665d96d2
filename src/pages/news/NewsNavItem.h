#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

class NewsBrowserComponent;

/**
    One node of the news tree in the navigation: a model or a section (bold grey, 40 pixels high)
    or an entry (blue, 20 pixels) whose click shows its "url" in the browser. It builds one
    sub-item per child of its node when made and when opened, drops them when closed, and follows
    its node: a changed property repaints it, a changed list of children rebuilds its sub-items.

    Message thread only; the node is changed only there.
*/
class NewsNavItem : public juce::TreeViewItem, private juce::ValueTree::Listener
{
public:
    NewsNavItem (juce::ValueTree node, NewsBrowserComponent* browser);
    ~NewsNavItem() override;

    const juce::ValueTree& getNode() const { return node; }

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemHeight() const override;
    void paintItem (juce::Graphics& g, int width, int height) override;
    void itemClicked (const juce::MouseEvent& event) override;
    void itemSelectionChanged (bool isNowSelected) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details) override;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeParentChanged (juce::ValueTree& tree) override;

    void buildSubItems();
    void childrenChanged (const juce::ValueTree& parent);

    juce::ValueTree node;
    NewsBrowserComponent* browser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsNavItem)
};
