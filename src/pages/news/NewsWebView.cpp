/*
 * Passes the web view's two page callbacks on to functions given at construction, so the owner
 * makes the decisions. Both must be set, since calling an empty std::function throws.
 */
#include "pages/news/NewsWebView.h"

#include <utility>

NewsWebView::NewsWebView (std::function<bool (const juce::String&)> pageAboutToLoadHandler,
                          std::function<void (const juce::String&)> newWindowHandler)
    : juce::WebBrowserComponent (juce::WebBrowserComponent::Options{})
    , aboutToLoad (std::move (pageAboutToLoadHandler))
    , newWindow (std::move (newWindowHandler))
{
}

bool NewsWebView::pageAboutToLoad (const juce::String& newURL)
{
    return aboutToLoad (newURL);
}

void NewsWebView::newWindowAttemptingToLoad (const juce::String& newURL)
{
    newWindow (newURL);
}
