/*
 * Shows the news pages in an embedded web view and sorts out where each link leads. The web view
 * calls back before a page loads or a new window opens, and NewsUrlPolicy decides between loading,
 * importing, opening the system browser and refusing. An archive link is downloaded, unpacked and
 * given to the importer, by default the patch pool. The web view is created late, so addresses
 * asked for earlier are kept in shownUrls.
 */
#include "pages/news/NewsBrowserComponent.h"

#include "app/dialogs/TWDialogComponent.h"
#include "catalogue/server/Downloads.h"
#include "constants/AppGlobals.h"
#include "constants/DataFolders.h"
#include "constants/SettingsKeys.h"
#include "constants/Utilities.h"
#include "libraries/patchpool/PatchPoolComponent.h"
#include "platform/DocumentLauncher.h"
#include "platform/HostSettings.h"

#include <exception>

NewsBrowserComponent::NewsBrowserComponent (ServerConnection& serverConnection, PatchPoolComponent* patchPool)
    : server (serverConnection)
    , pool (patchPool)
{
    const auto language = getAppProperties()->getUserSettings()->getValue (languageKey, "en");
    shownUrls.add (startPageFor (language));
    setImporter ({});
}

void NewsBrowserComponent::setImporter (Importer newImporter)
{
    // An empty function restores the default, which passes the files to the pool and does nothing
    // when there is no pool.
    if (newImporter)
        importer = std::move (newImporter);
    else
        importer = [this] (const juce::StringArray& paths, const juce::String& groupName)
        {
            if (pool != nullptr)
                pool->importPatchFiles (paths, groupName, false);
        };
}

NewsBrowserComponent::~NewsBrowserComponent() = default;

juce::String NewsBrowserComponent::startPageFor (const juce::String& language)
{
    const auto root = juce::String (HostSettings::getWebRoot());
    // Any language other than "en" gets the Japanese page, so "de" leads to ja/tonewright-news/ as
    // well.
    return root + (language == "en" ? "en/tonewright-news/" : "ja/tonewright-news/");
}

void NewsBrowserComponent::showUrl (const juce::String& url)
{
    // Recorded even without a web view; makeWebViewWhenShowing loads the address from getShownUrl
    // once it has made one.
    shownUrls.add (url);
    if (webView != nullptr)
        webView->goToURL (url);
}

// The result tells the web view whether to carry on. An archive address returns false even when it
// is imported, because the import replaces the navigation.
bool NewsBrowserComponent::pageAboutToLoad (const juce::String& url)
{
    switch (NewsUrlPolicy::fromHostSettings().forNavigation (url))
    {
        case NewsUrlPolicy::Navigation::Load:
            return true;
        case NewsUrlPolicy::Navigation::ImportArchive:
            importArchive (url);
            return false;
        case NewsUrlPolicy::Navigation::RefuseArchive:
        case NewsUrlPolicy::Navigation::Refuse:
            return false;
    }
    return false;
}

void NewsBrowserComponent::newWindowAttemptingToLoad (const juce::String& url)
{
    switch (NewsUrlPolicy::fromHostSettings().forNewWindow (url))
    {
        case NewsUrlPolicy::NewWindow::LoadHere:
            showUrl (url);
            break;
        case NewsUrlPolicy::NewWindow::OpenInSystemBrowser:
            DocumentLauncher::openUrl (url);
            break;
        case NewsUrlPolicy::NewWindow::Ignore:
            break;
    }
}

void NewsBrowserComponent::importArchive (const juce::String& url)
{
    const auto groupName = NewsUrlPolicy::archiveGroupName (url);

    // A folder of its own: the pools keep files waiting for an undo in "Temp" too.
    const auto temp = DataFolders::libraries().getChildFile ("Temp");
    temp.createDirectory();
    const auto folder = temp.getNonexistentChildFile ("NewsArchive", {}, false);

    auto* message =
        new TWDialogComponent (juce::translate ("Adding Patches to the Patch Pool..."), true, false);
    message->launch (juce::translate ("VORN Tone Wright"), 352, 124);

    try
    {
        if (!folder.createDirectory())
            throw std::runtime_error ("no folder for the archive");

        // The importer has to finish with the unpacked files before it returns, since their folder
        // is deleted below. That deletion follows the try block, so it also runs after a failed
        // download, which is just logged.
        const auto paths =
            downloadAndUnzip (server, url.toStdString(), folder.getFullPathName().toStdString());
        importer (paths, groupName);
    }
    catch (const std::exception&)
    {
        debugLog ("Unable to download %s", url.toRawUTF8());
    }

    folder.deleteRecursively();
}

void NewsBrowserComponent::makeWebViewWhenShowing()
{
    // Showing depends on this component and its parents, so both visibilityChanged and
    // parentHierarchyChanged come here; the first test keeps later calls from making a second web
    // view.
    if (webView != nullptr || !isShowing())
        return;

    webView =
        std::make_unique<NewsWebView> ([this] (const juce::String& url) { return pageAboutToLoad (url); },
                                       [this] (const juce::String& url) { newWindowAttemptingToLoad (url); });
    addAndMakeVisible (*webView);
    webView->setBounds (getLocalBounds());
    webView->goToURL (getShownUrl());
}

void NewsBrowserComponent::visibilityChanged()
{
    makeWebViewWhenShowing();
}

void NewsBrowserComponent::parentHierarchyChanged()
{
    makeWebViewWhenShowing();
}

void NewsBrowserComponent::resized()
{
    if (webView != nullptr)
        webView->setBounds (getLocalBounds());
}

void NewsBrowserComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
}
