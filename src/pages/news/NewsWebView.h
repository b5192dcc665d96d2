#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

/**
    The framework's web view with its two page callbacks handed to whoever made it: whether a page
    may load, and what a request for a new window does. The framework calls both on the message
    thread; it unloads the page while the view is hidden.
*/
class NewsWebView : public juce::WebBrowserComponent
{
public:
    NewsWebView (std::function<bool (const juce::String&)> pageAboutToLoadHandler,
                 std::function<void (const juce::String&)> newWindowHandler);

    bool pageAboutToLoad (const juce::String& newURL) override;
    void newWindowAttemptingToLoad (const juce::String& newURL) override;

private:
    std::function<bool (const juce::String&)> aboutToLoad;
    std::function<void (const juce::String&)> newWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsWebView)
};
