#pragma once

#include "pages/news/NewsNavItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class NewsBrowserComponent;

/**
    The news page's navigation: "Updates" over a tree of every node of the news tree but its root
    (models, their sections, the entries), all open, one selectable at a time, without open and
    close buttons. Each news tree given replaces the whole item tree.

    Message thread only.
*/
class NewsNavComponent : public juce::Component
{
public:
    explicit NewsNavComponent (NewsBrowserComponent* browser);
    ~NewsNavComponent() override;

    /** Replaces the items with the tree's (message thread; the tree is not changed elsewhere). */
    void setNews (juce::ValueTree news);

    juce::TreeView& getTreeView() { return treeView; }
    NewsNavItem* getRootItem() const { return rootItem.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::TreeView treeView;
    std::unique_ptr<NewsNavItem> rootItem;
    NewsBrowserComponent* browser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsNavComponent)
};
