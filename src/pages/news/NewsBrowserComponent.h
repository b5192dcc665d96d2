#pragma once

#include "pages/news/NewsUrlPolicy.h"
#include "pages/news/NewsWebView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PatchPoolComponent;
class ServerConnection;

/**
    The news page's web view: starts on the maker's news page for the "language" setting
    ("<web root>en/tonewright-news/", or "ja/" for any other language), loads only what
    NewsUrlPolicy lets through, and turns a link to a ".zip" archive into patches of the Patch Pool.

    Archive import (message thread, blocking it until done): the message "Adding Patches to the
    Patch Pool..." opens (OK only; the user closes it); the archive is downloaded and unpacked into
    a fresh sub-folder of its own in the data root's "Temp", so nothing the pools keep there is met;
    the unpacked ".vpch" files become one new group of the pool, named after the archive, as one
    undo step; the sub-folder is removed afterwards. A failed download is logged ("Unable to
    download %s") and imports nothing. An archive from another host than the web root's or the
    archive server's is refused without a request.

    New windows: addresses of the archive server load here; of the audio service, open in the
    system's browser (DocumentLauncher); anything else does nothing.

    The framework's view is made when the component first shows on the screen, so that a page
    nobody looks at starts no browser; until then (and always) the address it was last asked to
    show is kept, and the view starts there.

    Message thread only. The pool may be null (nothing is then imported) and must outlive this.
*/
class NewsBrowserComponent : public juce::Component
{
public:
    NewsBrowserComponent (ServerConnection& server, PatchPoolComponent* pool);

    /** The Patch Pool that downloaded archives go into; null when there is none. */
    PatchPoolComponent* getPatchPool() const { return pool; }
    ~NewsBrowserComponent() override;

    /** The start page for a "language" setting. */
    static juce::String startPageFor (const juce::String& language);

    /** Shows the address in the view (once there is one). */
    void showUrl (const juce::String& url);

    /** The address last asked to show, and every one asked so far, in order. */
    const juce::String& getShownUrl() const { return shownUrls[shownUrls.size() - 1]; }
    const juce::StringArray& getShownUrls() const { return shownUrls; }

    /** What the view asks before it loads a page: true to load it. */
    bool pageAboutToLoad (const juce::String& url);

    /** What the view asks when a page wants a new window. */
    void newWindowAttemptingToLoad (const juce::String& url);

    /** Where the unpacked files of an archive go: by default the pool's importPatchFiles (not a
        backup), nothing without a pool. Tests look at what reaches it; the files exist only during
        the call. */
    using Importer = std::function<void (const juce::StringArray& paths, const juce::String& groupName)>;
    void setImporter (Importer importer);

    /** Makes the framework's view when this shows on the screen and has none yet. The owner calls
        it when it is shown, as a child hears nothing when an ancestor becomes visible. */
    void makeWebViewWhenShowing();

    /** The framework's view; null until this first showed. */
    NewsWebView* getWebView() const { return webView.get(); }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    void importArchive (const juce::String& url);

    ServerConnection& server;
    PatchPoolComponent* pool;
    Importer importer;
    juce::StringArray shownUrls;
    std::unique_ptr<NewsWebView> webView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsBrowserComponent)
};
