// The news page: which addresses its web view may load, the archive links it turns into Patch Pool
// groups, the new-window requests, the navigation tree built from each news tree, the model's news
// when a device connects, the start page by language, its layout, and one real web view.
#include "DesktopHelper.h"
#include "GuiTestHelpers.h"
#include "catalogue/server/ServerConnection.h"
#include "constants/DataFolders.h"
#include "constants/Timing.h"
#include "libraries/patchpool/PatchPoolComponent.h"
#include "libraries/undo/UndoHistory.h"
#include "pages/news/NewsPageComponent.h"
#include "pages/news/NewsUrlPolicy.h"
#include "platform/DocumentLauncher.h"
#include "platform/HostSettings.h"
#include "support/FakeDeviceController.h"
#include "support/FakePatchCompatibility.h"
#include "support/FakePatchStorage.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessageLoop.h"
#include "support/PatchBuilder.h"
#include "support/ScopedHostSettings.h"
#include "support/ScopedUserFolders.h"
#include "support/ZipFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace
{
using Navigation = NewsUrlPolicy::Navigation;
using NewWindow = NewsUrlPolicy::NewWindow;

const NewsUrlPolicy makerPolicy{ "https://www.vorn.example/", "http://archive.vorn.example/",
                                 "w.audio.example", "www.video.example" };

// Each row is a plain question to the policy, with no page or web view, and the order of the rows
// has no effect. The four answers separate two decisions: whether the address is an archive, and
// whether its host is accepted. A foreign page gives Refuse, a foreign archive RefuseArchive.
TEST (NewsUrlPolicy, LoadsOnlyTheMakersPagesAndTheTwoPlayers)
{
    struct Case
    {
        const char* url;
        Navigation expected;
    };
    const Case cases[] = {
        // The maker's pages, written in any of the ways that name the same host.
        { "https://www.vorn.example/en/tonewright-news/", Navigation::Load },
        { "https://www.vorn.example", Navigation::Load },
        { "https://WWW.Vorn.Example/ja/", Navigation::Load },
        { "https://www.vorn.example./x", Navigation::Load },
        { "https://www.vorn.example:443/x?y=1#z", Navigation::Load },
        { "https://shop.www.vorn.example/x", Navigation::Load },
        { "about:blank", Navigation::Load },
        // Look-alikes: the root named in a query or a path, longer hosts, user parts, other ports.
        { "https://other.example/?u=https://www.vorn.example/", Navigation::Refuse },
        { "https://other.example/https://www.vorn.example/", Navigation::Refuse },
        { "https://other.example/#https://www.vorn.example/", Navigation::Refuse },
        { "https://www.vorn.example.other.example/", Navigation::Refuse },
        { "https://evilwww.vorn.example/", Navigation::Refuse },
        { "https://www.vorn.example@other.example/", Navigation::Refuse },
        { "https://other.example\\@www.vorn.example/", Navigation::Refuse },
        { "https://www.vorn.example:8443/", Navigation::Refuse },
        { "http://www.vorn.example/", Navigation::Refuse },
        { "https://www.vorn.example:99999/", Navigation::Refuse },
        { "https://www..vorn.example/", Navigation::Refuse },
        // Other schemes, and "about:blank" only as itself.
        { "ftp://www.vorn.example/", Navigation::Refuse },
        { "file:///etc/passwd", Navigation::Refuse },
        { "javascript:alert(1)//https://www.vorn.example/", Navigation::Refuse },
        { "data:text/html,https://www.vorn.example/", Navigation::Refuse },
        { "about:blank#https://www.vorn.example/", Navigation::Refuse },
        { "about:blanket", Navigation::Refuse },
        { "", Navigation::Refuse },
        // The audio service's player and the video service's embed, and nothing else of theirs.
        { "https://w.audio.example/player/?url=https%3A//x", Navigation::Load },
        { "https://w.audio.example/player", Navigation::Load },
        { "https://w.audio.example/playlist", Navigation::Refuse },
        { "https://w.audio.example/players", Navigation::Refuse },
        { "https://w.audio.example/", Navigation::Refuse },
        { "https://w.audio.example/player/../tracks", Navigation::Refuse },
        { "https://w.audio.example/player/%2e%2e/tracks", Navigation::Refuse },
        { "https://other.example/w.audio.example/player", Navigation::Refuse },
        { "https://w.audio.example.other.example/player", Navigation::Refuse },
        { "https://www.video.example/embed/abc", Navigation::Load },
        { "https://www.video.example/embedded", Navigation::Refuse },
        { "https://www.video.example/watch?v=abc", Navigation::Refuse },
        { "https://w.audio.example/embed/abc", Navigation::Refuse },
        // Archives come only from the maker's two hosts; ".ZIP" is an ordinary page.
        { "https://www.vorn.example/dl/Holiday%20Pack.zip", Navigation::ImportArchive },
        { "http://archive.vorn.example/archive/Pack.zip", Navigation::ImportArchive },
        { "https://other.example/Pack.zip", Navigation::RefuseArchive },
        { "https://other.example/?u=https://www.vorn.example/Pack.zip", Navigation::RefuseArchive },
        { "https://www.vorn.example.other.example/Pack.zip", Navigation::RefuseArchive },
        { "file:///tmp/Pack.zip", Navigation::RefuseArchive },
        { "https://www.vorn.example/dl/Pack.ZIP", Navigation::Load },
        { "https://other.example/Pack.ZIP", Navigation::Refuse },
    };
    // EXPECT keeps the loop running after a failed row, and the streamed address tells which row
    // it was.
    for (const auto& c : cases)
        EXPECT_EQ (makerPolicy.forNavigation (juce::String::fromUTF8 (c.url)), c.expected) << c.url;
}

// An unset host has to mean "no player", not "any host" and not "an address without a host".
TEST (NewsUrlPolicy, NoPlayerPassesUntilItsHostIsSet)
{
    const NewsUrlPolicy unset{ "https://www.vorn.example/", "http://archive.vorn.example/", "", "" };
    // The first two are ordinary player addresses. The last two have an empty host, which would
    // equal an empty setting if the two were simply compared, so they show that the policy treats
    // the empty setting as a case of its own.
    for (const auto* url : { "https://w.audio.example/player/", "https://www.video.example/embed/abc",
                             "https:///player/", "https://:443/embed/" })
    {
        EXPECT_EQ (unset.forNavigation (url), Navigation::Refuse) << url;
        EXPECT_EQ (unset.forNewWindow (url), NewWindow::Ignore) << url;
    }
    // Shows that the refusals above come from the unset players: the same policy still loads the
    // maker's own pages.
    EXPECT_EQ (unset.forNavigation ("https://www.vorn.example/en/"), Navigation::Load);
}

// New windows follow rules of their own. The maker's web host, which may load by navigation, is
// ignored here, and an audio track page, which is no player address, goes to the system browser.
TEST (NewsUrlPolicy, NewWindowsLoadTheArchiveServerHereAndOpenTheAudioServiceOutside)
{
    struct Case
    {
        const char* url;
        NewWindow expected;
    };
    // An archive on the archive server gives LoadHere like any other page of that server; there is
    // no separate answer for archives in this table. The look-alike rows name a known host only in
    // a longer host, a query, a path or after another scheme, and all of them are ignored.
    const Case cases[] = {
        { "http://archive.vorn.example/archive/news/page.html", NewWindow::LoadHere },
        { "http://archive.vorn.example/archive/Pack.zip", NewWindow::LoadHere },
        { "http://archive.vorn.example.other.example/", NewWindow::Ignore },
        { "http://other.example/?archive.vorn.example", NewWindow::Ignore },
        { "https://w.audio.example/tracks/1", NewWindow::OpenInSystemBrowser },
        { "https://other.example/w.audio.example", NewWindow::Ignore },
        { "javascript:w.audio.example", NewWindow::Ignore },
        { "https://www.vorn.example/en/", NewWindow::Ignore },
        { "https://www.video.example/embed/abc", NewWindow::Ignore },
    };
    for (const auto& c : cases)
        EXPECT_EQ (makerPolicy.forNewWindow (c.url), c.expected) << c.url;
}

// Two rules in one: percent escapes stay as they are, so the group is "Holiday%20Pack" and not
// "Holiday Pack", and just one ending is cut, so "set.zip.zip" becomes "set.zip". The pool test
// further down expects the same escaped name on the finished group.
TEST (NewsUrlPolicy, ArchiveGroupIsTheLastPathPartWithoutItsEnding)
{
    EXPECT_EQ (NewsUrlPolicy::archiveGroupName ("https://www.vorn.example/dl/Holiday%20Pack.zip"),
               "Holiday%20Pack");
    EXPECT_EQ (NewsUrlPolicy::archiveGroupName ("https://www.vorn.example/dl/set.zip.zip"), "set.zip");
}

TEST (NewsUrlPolicy, ServiceHostsComeFromTheHostSettings)
{
    // The settings take a host in either form: a bare host with a port here, a whole address with
    // scheme and slash in the next line. Both must end up as a host the policy can compare.
    HostSettings::setAudioServiceHost ("127.0.0.1:8123");
    HostSettings::setVideoServiceHost ("https://www.video.example/");
    const auto policy = NewsUrlPolicy::fromHostSettings();
    // Cleared before the checks on purpose. The policy built above must keep answering from the
    // hosts it was made with, and a failed check cannot leave these values set for later tests.
    HostSettings::setAudioServiceHost ({});
    HostSettings::setVideoServiceHost ({});

    EXPECT_EQ (policy.forNavigation ("http://127.0.0.1:8123/player/x"), Navigation::Load);
    // The port belongs to the host: 8123 was set, so 8124 on the same machine is a different
    // service.
    EXPECT_EQ (policy.forNavigation ("http://127.0.0.1:8124/player/x"), Navigation::Refuse);
    EXPECT_EQ (policy.forNavigation ("https://www.video.example/embed/x"), Navigation::Load);
    // A policy made after the clearing no longer knows the audio host, so the settings are read
    // again at each call of fromHostSettings.
    EXPECT_EQ (NewsUrlPolicy::fromHostSettings().forNavigation ("http://127.0.0.1:8123/player/x"),
               Navigation::Refuse);
}

//==============================================================================
constexpr uint32_t rkvId = 0x6E001000;

/** A news tree as the server connection builds it: one model per (id, name), each with its latest
    update and two patch sections of `entries` patches. */
juce::ValueTree newsTree (const std::vector<std::pair<uint32_t, juce::String>>& models, int entries)
{
    juce::ValueTree root ("root");
    // No undo manager is passed here or in the calls below, so building a tree records no undo
    // steps.
    root.setProperty ("name", "root", nullptr);
    for (const auto& [id, name] : models)
    {
        juce::ValueTree model ("ModelTree");
        // A juce::var has no unsigned 32-bit form. The wider signed type holds every uint32_t id
        // without turning large ones negative.
        model.setProperty ("modelid", (juce::int64) id, nullptr);
        model.setProperty ("name", name, nullptr);
        model.setProperty ("defaultUrl", "https://news.example/" + name + "/latest", nullptr);

        juce::ValueTree latest ("LatestUpdate");
        latest.setProperty ("name", "LATEST UPDATE", nullptr);
        // The date is an entry with an address. The "LatestUpdate" node above it has only a name,
        // which makes it a branch that opens nothing.
        juce::ValueTree date ("UpdateDate");
        date.setProperty ("name", "2026.12.01", nullptr);
        date.setProperty ("url", "https://news.example/" + name + "/2026-12-01", nullptr);
        latest.appendChild (date, nullptr);
        model.appendChild (latest, nullptr);

        for (const auto* section : { "CREATOR PATCHES", "VORN FACTORY PATCHES" })
        {
            // Both patch sections use the same node type and differ only in their name, so code
            // that reads the tree can't tell them apart by type.
            juce::ValueTree patches ("CreatorPatchesTree");
            patches.setProperty ("name", section, nullptr);
            // With `entries` at 0 both sections are still added, just empty.
            for (int i = 0; i < entries; ++i)
            {
                juce::ValueTree patch ("Patch");
                // The section is part of the name, as in "RKV-9 CREATOR PATCHES 0", so that
                // findItem can pick one entry. It is not part of the address: entry 0 of both
                // sections leads to the same ".../RKV-9/patch0".
                patch.setProperty ("name", name + " " + section + " " + juce::String (i), nullptr);
                patch.setProperty ("url", "https://news.example/" + name + "/patch" + juce::String (i),
                                   nullptr);
                patches.appendChild (patch, nullptr);
            }
            model.appendChild (patches, nullptr);
        }
        root.appendChild (model, nullptr);
    }
    return root;
}

/** The item texts of the navigation, depth-first, each indented by its depth. */
juce::StringArray itemTexts (juce::TreeViewItem& item, int depth = 0)
{
    // The item passed in is left out and its children stand at depth 0. A model therefore has no
    // indent, " LATEST UPDATE" has one space and "  2026.12.01" two, which lets one flat list
    // prove both order and nesting.
    juce::StringArray texts;
    for (int i = 0; i < item.getNumSubItems(); ++i)
    {
        auto* sub = item.getSubItem (i);
        texts.add (juce::String::repeatedString (" ", depth) + sub->getUniqueName());
        texts.addArray (itemTexts (*sub, depth + 1));
    }
    return texts;
}

// Searches depth-first below `item`, not `item` itself, and returns the first match or null.
// Section names repeat for each model, so in a tree with several models "CREATOR PATCHES" finds
// the one of the first model.
juce::TreeViewItem* findItem (juce::TreeViewItem& item, const juce::String& name)
{
    for (int i = 0; i < item.getNumSubItems(); ++i)
    {
        auto* sub = item.getSubItem (i);
        if (sub->getUniqueName() == name)
            return sub;
        if (auto* found = findItem (*sub, name))
            return found;
    }
    return nullptr;
}

// Calls the item's own click handler directly, without going through the tree view's mouse
// handling. The item must already belong to a tree view, because its owner is dereferenced.
void clickItem (juce::TreeViewItem& item)
{
    auto& view = *item.getOwnerView();
    const auto position = item.getItemPosition (false).getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    // Describes a single click: press and event share the same place and time, the click count is
    // 1 and nothing was dragged.
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f, 0.0f,
                                  0.0f, 0.0f, 0.0f, &view, &view, now, position, now, 1, false);
    item.itemClicked (event);
}

// Drives a page through a fake device and a server connection. A test calls makePage first, since
// nothing builds the page in SetUp, and only then deliverNews, which uses it. Settings that affect
// the start page have to be in place before makePage.
class NewsPageTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        setLanguageSetting ("en");
    }

    void TearDown() override
    {
        // The page goes while the device, the connection and the message thread set up by the base
        // class are all still there.
        page.reset();
        // A test may have changed the language; English is put back for whatever runs next.
        setLanguageSetting ("en");
        MessageThreadTest::TearDown();
    }

    void makePage()
    {
        // The new page is built before the assignment destroys the old one, so for a moment both
        // exist. Loops that need a clean start reset `page` themselves first. The null pointer
        // means there is no patch pool behind this page.
        page = std::make_unique<NewsPageComponent> (fake, server, nullptr);
        page->setSize (1280, 602);
    }

    /** Hands the tree over from a thread of its own, as the server connection does. */
    void deliverNews (const juce::ValueTree& news)
    {
        // The change of this pointer is the sign that the news has arrived. It is null before the
        // first tree, so the first delivery works the same way as later ones.
        const auto before = page->getNavigation().getRootItem();
        // The message thread waits in join and handles no messages meanwhile. newsReceived must
        // therefore return without waiting for the message thread, or both would hang. The
        // navigation is rebuilt afterwards, while pumpUntil runs.
        std::thread sender ([this, news] { page->newsReceived (news); });
        sender.join();
        // A failed ASSERT leaves only this helper; the calling test goes on. Tests that use the
        // root right away check it for null themselves where it matters.
        ASSERT_TRUE (pumpUntil ([&] { return page->getNavigation().getRootItem() != before; }));
    }

    void connect (uint32_t deviceId)
    {
        fake.deviceId = deviceId;
        fake.changeState (DeviceState::Connected);
        pumpFor (50);
    }

    ScopedUserFolders folders;
    ScopedHostSettings hosts{ "https://www.vorn.example/", "http://archive.vorn.example/" };
    FakeDeviceController fake;
    ServerConnection server;
    // Declared last, so that even without TearDown it would be destroyed before the device and the
    // connection it was built with.
    std::unique_ptr<NewsPageComponent> page;
};

// The second tree has another model and fewer entries than the first, so anything left over from
// the first would show up in the list of texts.
TEST_F (NewsPageTest, EachNewsTreeReplacesTheWholeNavigation)
{
    makePage();
    EXPECT_EQ (page->getNavigation().getRootItem(), nullptr);
    EXPECT_FALSE (page->isNewsLoaded());

    deliverNews (newsTree ({ { rkvId, "RKV-9" } }, 2));
    auto* root = page->getNavigation().getRootItem();
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (page->isNewsLoaded());
    EXPECT_EQ (itemTexts (*root),
               juce::StringArray ({ "RKV-9", " LATEST UPDATE", "  2026.12.01", " CREATOR PATCHES",
                                    "  RKV-9 CREATOR PATCHES 0", "  RKV-9 CREATOR PATCHES 1",
                                    " VORN FACTORY PATCHES", "  RKV-9 VORN FACTORY PATCHES 0",
                                    "  RKV-9 VORN FACTORY PATCHES 1" }));
    // The height depends on the level: a model's row is twice as tall as that of an entry.
    EXPECT_EQ (findItem (*root, "RKV-9")->getItemHeight(), 40);
    EXPECT_EQ (findItem (*root, "2026.12.01")->getItemHeight(), 20);

    deliverNews (newsTree ({ { 0x6E001100, "RKV-5" } }, 1));
    // Fetched again because the earlier pointer belongs to the navigation that has just been
    // replaced.
    root = page->getNavigation().getRootItem();
    EXPECT_EQ (itemTexts (*root),
               juce::StringArray ({ "RKV-5", " LATEST UPDATE", "  2026.12.01", " CREATOR PATCHES",
                                    "  RKV-5 CREATOR PATCHES 0", " VORN FACTORY PATCHES",
                                    "  RKV-5 VORN FACTORY PATCHES 0" }));
    // The tree view on screen has to show the new root too, not just the accessor.
    EXPECT_EQ (page->getNavigation().getTreeView().getRootItem(), root);
}

TEST_F (NewsPageTest, NavigationFollowsItsTreeAndShowsClickedEntries)
{
    makePage();
    deliverNews (newsTree ({ { rkvId, "RKV-9" } }, 1));
    auto* root = page->getNavigation().getRootItem();

    auto* entry = findItem (*root, "RKV-9 CREATOR PATCHES 0");
    ASSERT_NE (entry, nullptr);
    clickItem (*entry);
    EXPECT_EQ (page->getBrowser().getShownUrl(), "https://news.example/RKV-9/patch0");

    // A branch has no address: clicking it shows nothing new.
    const auto shown = page->getBrowser().getShownUrls().size();
    // Compares the number of addresses shown so far rather than the last one, so that loading the
    // same address a second time would also be noticed.
    clickItem (*findItem (*root, "CREATOR PATCHES"));
    EXPECT_EQ (page->getBrowser().getShownUrls().size(), shown);

    // A child added to the navigation's tree appears under its section.
    auto section = root->getSubItem (0)->getSubItem (1);
    // Child 0 of the root is the model and its child 1 the creator section, after "LATEST UPDATE".
    // A juce::ValueTree is a handle to shared data, so appending to `node` changes the
    // navigation's own tree, not a copy.
    auto node = static_cast<NewsNavItem*> (section)->getNode();
    juce::ValueTree added ("Patch");
    added.setProperty ("name", "Added", nullptr);
    node.appendChild (added, nullptr);
    // One entry from newsTree plus the added one. Nothing is pumped in between, because ValueTree
    // tells its listeners during the append. The ASSERT protects the next line, where item 1 would
    // otherwise be null.
    ASSERT_EQ (section->getNumSubItems(), 2);
    EXPECT_EQ (section->getSubItem (1)->getUniqueName(), "Added");
}

// The model's news opens at the moment the device becomes connected, provided the news is already
// there. News that arrives after the connection leaves the start page in place, as the last row
// shows.
TEST_F (NewsPageTest, ConnectedDeviceOpensItsModelsNewsOnceNewsAreIn)
{
    const auto start = juce::String ("https://www.vorn.example/en/tonewright-news/");
    struct Case
    {
        const char* what;
        // Chooses the order of the two events: the tree before the device's state change, or after
        // it.
        bool newsFirst;
        uint32_t deviceId;
        DeviceState state;
        juce::String expected;
    };
    // Both models are in the tree in every row. The second row proves that the model is looked up
    // by id and not just taken from the front, and 0x6E009900 matches neither of them.
    const Case cases[] = {
        { "matching model", true, rkvId, DeviceState::Connected, "https://news.example/RKV-9/latest" },
        { "second model", true, 0x6E001100, DeviceState::Connected, "https://news.example/RKV-5/latest" },
        { "no node for the model", true, 0x6E009900, DeviceState::Connected, start },
        { "not connected yet", true, rkvId, DeviceState::Loading, start },
        { "connected before the news", false, rkvId, DeviceState::Connected, start },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        makePage();
        const auto news = newsTree ({ { rkvId, "RKV-9" }, { 0x6E001100, "RKV-5" } }, 1);
        if (c.newsFirst)
            deliverNews (news);

        // The id is set before the state changes, so that whoever is told of the change already
        // finds the right model.
        fake.deviceId = c.deviceId;
        fake.changeState (c.state);
        pumpFor (50);

        if (!c.newsFirst)
            deliverNews (news);

        EXPECT_EQ (page->getBrowser().getShownUrl(), c.expected);
        // The page is dropped first and the state then set back directly, so the next row's page
        // starts with a device that is offline.
        page.reset();
        fake.state = DeviceState::Offline;
    }
    // Every page of the loop has taken itself off the device's list when it was destroyed.
    EXPECT_EQ (fake.delegateCount(), 0u);
}

TEST_F (NewsPageTest, StartPageFollowsTheLanguage)
{
    struct Case
    {
        const char* language;
        const char* expected;
    };
    // An empty language setting falls back to the English page.
    const Case cases[] = {
        { "en", "https://www.vorn.example/en/tonewright-news/" },
        { "ja", "https://www.vorn.example/ja/tonewright-news/" },
        { "", "https://www.vorn.example/en/tonewright-news/" },
    };
    for (const auto& c : cases)
    {
        // The language has to be set first, as the page picks its start address when it is made.
        setLanguageSetting (c.language);
        makePage();
        EXPECT_EQ (page->getBrowser().getShownUrl(), c.expected) << c.language;
        // The start page is requested once; a second request for the same address would make this
        // 2.
        EXPECT_EQ (page->getBrowser().getShownUrls().size(), 1);
        page.reset();
    }
}

TEST_F (NewsPageTest, NewWindowsLoadHereOpenOutsideOrNothing)
{
    // Set before makePage, so that the host is known by the time the page exists.
    HostSettings::setAudioServiceHost ("w.audio.example");
    juce::StringArray launched;
    // Takes the place of the system browser: targets are collected and reported as opened, so the
    // test starts no outside program. The handler refers to the local list and must be removed
    // before the test ends.
    DocumentLauncher::setHandler (
        [&] (const juce::String& target)
        {
            launched.add (target);
            return true;
        });
    makePage();
    auto& browser = page->getBrowser();

    browser.newWindowAttemptingToLoad ("http://archive.vorn.example/archive/news/page.html");
    browser.newWindowAttemptingToLoad ("https://w.audio.example/tracks/1");
    // The audio host is named only in the query, so this one neither loads nor opens outside.
    browser.newWindowAttemptingToLoad ("https://other.example/?w.audio.example");

    // Handler and host are cleared before the checks, so a failing check can't carry them into
    // other tests.
    DocumentLauncher::setHandler ({});
    HostSettings::setAudioServiceHost ({});
    // The first address is the start page from makePage. The audio link appears only in
    // `launched`, which shows that each request took exactly one way.
    EXPECT_EQ (browser.getShownUrls(),
               juce::StringArray ({ "https://www.vorn.example/en/tonewright-news/",
                                    "http://archive.vorn.example/archive/news/page.html" }));
    EXPECT_EQ (launched, juce::StringArray ({ "https://w.audio.example/tracks/1" }));
}

//==============================================================================
/** The archive a news page links: two patches and a text file. */
std::string patchArchive()
{
    // "Warm" is packed before "Bright" on purpose: the importer receives the files in archive
    // order, while the pool's group lists "Bright" first, so the two orders can be told apart.
    const auto patchA = PatchBuilder().name ("Warm").bytes();
    const auto patchB = PatchBuilder().name ("Bright").bytes();
    // The strings are built from iterator pairs, which keeps zero bytes inside the patch data. A C
    // string would end at the first one.
    return ZipFixture::build ({ { "Warm.vpch", std::string (patchA.begin(), patchA.end()) },
                                { "Bright.vpch", std::string (patchB.begin(), patchB.end()) },
                                { "readme.txt", "two patches" } });
}

/** What reached the pool from one archive, with what was on disk during the call. */
struct Import
{
    juce::StringArray paths;
    juce::String group;
    // Both flags start true and are only ever turned off. With an empty list of paths they would
    // stay true, so the test checks the number of paths as well.
    bool allExisted = true;
    bool allInOneTempFolder = true;
};

// Runs the whole way of an archive link: the browser part is asked about an address, fetches and
// unpacks the archive, and hands the files to an importer that records them here. `web` and
// `archive` play the maker's two hosts and `other` a foreign one; being loopback servers, they
// differ by port.
class NewsArchiveTest : public NewsPageTest
{
protected:
    void SetUp() override
    {
        NewsPageTest::SetUp();
        // The roots must point at the loopback servers before makePage, otherwise the page would
        // treat their links as foreign.
        HostSettings::setWebRoot (web.baseUrl());
        HostSettings::setArchiveRoot (archive.baseUrl());
        makePage();
        // Stands in for the patch pool, which this page lacks. Files are examined inside the call
        // because they are temporary: the import test later finds "Temp" empty.
        page->getBrowser().setImporter (
            [this] (const juce::StringArray& paths, const juce::String& group)
            {
                Import import{ paths, group };
                const auto temp = DataFolders::libraries().getChildFile ("Temp");
                for (const auto& path : paths)
                {
                    // Expects "Temp/<one folder>/Warm.vpch": the grandparent of each file is
                    // "Temp", and its parent is the same as that of the first file.
                    const juce::File file (path);
                    import.allExisted = import.allExisted && file.existsAsFile();
                    import.allInOneTempFolder =
                        import.allInOneTempFolder && file.getParentDirectory().getParentDirectory() == temp &&
                        file.getParentDirectory() == juce::File (paths[0]).getParentDirectory();
                }
                imports.push_back (import);
            });
    }

    /** Closes the "Adding Patches to the Patch Pool..." message, returning whether it was open. */
    bool closeAddingMessage()
    {
        auto* dialog = DesktopHelper::findDialog ("VORN Tone Wright");
        // No dialog is a normal answer, not a failure; some rows of the import test expect exactly
        // this.
        if (dialog == nullptr)
            return false;
        EXPECT_EQ (DesktopHelper::messageOf (*dialog), "Adding Patches to the Patch Pool...");
        EXPECT_TRUE (DesktopHelper::clickButton (*dialog, "OK"));
        // Waits until the dialog has really gone, so that the next search by the same title can't
        // find this one again.
        return pumpUntil ([] { return DesktopHelper::findDialog ("VORN Tone Wright") == nullptr; });
    }

    // These are destroyed before the base class's members, but TearDown has already released the
    // page by then, so no page outlives its servers.
    LoopbackHttpServer web;
    LoopbackHttpServer archive;
    LoopbackHttpServer other;
    std::vector<Import> imports;
};

TEST_F (NewsArchiveTest, ArchiveLinksImportFromTheMakersHostsOnly)
{
    // The foreign server offers the very same archive, so a refusal there can't be explained by a
    // missing file. The routes keep "%20" escaped, matching the path as it appears in the log.
    web.setRoute ("/dl/Holiday%20Pack.zip", LoopbackHttpServer::Response::ok (patchArchive()));
    web.setRoute ("/dl/Upper.ZIP", LoopbackHttpServer::Response::ok (patchArchive()));
    archive.setRoute ("/archive/Set.zip", LoopbackHttpServer::Response::ok (patchArchive()));
    other.setRoute ("/dl/Holiday%20Pack.zip", LoopbackHttpServer::Response::ok (patchArchive()));

    struct Case
    {
        const char* what;
        LoopbackHttpServer* host;
        const char* path;
        // What pageAboutToLoad returns. It is false for every archive, imported or not, because
        // the view itself must not go there.
        bool loads;
        const char* group; // null: nothing reaches the pool
        bool asked;        // the message opens
    };
    // "/dl/Missing.zip" has no route. The message still opens and the request is still made, but
    // no files reach the importer. A foreign archive is turned away earlier, without message or
    // request.
    const Case cases[] = {
        { "archive on the web host", &web, "/dl/Holiday%20Pack.zip", false, "Holiday%20Pack", true },
        { "archive on the archive host", &archive, "/archive/Set.zip", false, "Set", true },
        { "upper-case ending is a page", &web, "/dl/Upper.ZIP", true, nullptr, false },
        { "missing archive", &web, "/dl/Missing.zip", false, nullptr, true },
        { "archive on another host", &other, "/dl/Holiday%20Pack.zip", false, nullptr, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        imports.clear();
        // The logs are emptied for each row, so that the checks below count only this row's
        // requests.
        for (auto* server : { &web, &archive, &other })
            server->clearLog();

        EXPECT_EQ (page->getBrowser().pageAboutToLoad (c.host->url (c.path)), c.loads);
        // Closing the message comes before looking at `imports`; after this call the import is
        // expected to be complete, with no further waiting.
        EXPECT_EQ (closeAddingMessage(), c.asked);

        if (c.group == nullptr)
        {
            EXPECT_TRUE (imports.empty());
        }
        else
        {
            ASSERT_EQ (imports.size(), 1u);
            EXPECT_EQ (imports[0].group, c.group);
            // Three, with "readme.txt": the importer receives everything in the archive, and
            // picking out the patches is left to the pool.
            ASSERT_EQ (imports[0].paths.size(), 3);
            EXPECT_EQ (juce::File (imports[0].paths[0]).getFileName(), "Warm.vpch");
            EXPECT_TRUE (imports[0].allExisted);
            EXPECT_TRUE (imports[0].allInOneTempFolder);
        }

        // The archive was fetched once by the import, and never from another host.
        const auto expectedLog = c.asked ? std::vector<std::string>{ c.path } : std::vector<std::string>{};
        // `asked` also stands for "was fetched". The ".ZIP" page has an empty log although it may
        // load, since pageAboutToLoad only decides and does not fetch the page.
        EXPECT_EQ (c.host->servedPaths(), expectedLog);
        for (auto* server : { &web, &archive, &other })
        {
            if (server != c.host)
            {
                EXPECT_TRUE (server->servedPaths().empty());
            }
        }

        // Nothing of the download stays behind in "Temp".
        const auto temp = DataFolders::libraries().getChildFile ("Temp");
        // The search is not recursive, but it includes folders, so an emptied download folder left
        // behind would fail the check too.
        EXPECT_TRUE (temp.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
    }
}

TEST_F (NewsArchiveTest, ArchiveBecomesOneUndoableGroupOfThePatchPool)
{
    web.setRoute ("/dl/Holiday%20Pack.zip", LoopbackHttpServer::Response::ok (patchArchive()));
    // Starts from an empty history, so that a single undo followed by canUndo being false proves
    // the import was one step.
    getUndoManager()->clearUndoHistory();
    FakePatchStorage storage;
    FakePatchCompatibility compatibility;
    fake.state = DeviceState::Connected;
    PatchPoolComponent pool (fake, storage, compatibility, compatibility);
    // Replaces the page from SetUp with one that has a real pool. No importer is set, so the
    // archive takes the normal way into the pool.
    page = std::make_unique<NewsPageComponent> (fake, server, &pool);
    const auto before = pool.getRootNode().getNumChildren();

    EXPECT_FALSE (page->getBrowser().pageAboutToLoad (web.url ("/dl/Holiday%20Pack.zip")));
    EXPECT_TRUE (closeAddingMessage());

    auto root = pool.getRootNode();
    ASSERT_EQ (root.getNumChildren(), before + 1);
    // Child indices start at 0, so the old count is the index of the newly added last group.
    const auto group = root.getChild (before);
    EXPECT_EQ (group["name"].toString(), "Holiday%20Pack");
    ASSERT_EQ (group.getNumChildren(), 2) << "the text file is no patch";
    EXPECT_EQ (group.getChild (0)["name"].toString(), "Bright");
    EXPECT_EQ (group.getChild (1)["name"].toString(), "Warm");
    // Each entry names a file in the patches folder; the patches were copied there, as the
    // download's own folder is temporary.
    for (const auto& patch : group)
        EXPECT_TRUE (PatchPoolComponent::getPatchesDirectory()
                         .getChildFile (patch["filename"].toString())
                         .existsAsFile());

    // One undo takes the whole group back.
    ASSERT_TRUE (getUndoManager()->undo());
    EXPECT_EQ (pool.getRootNode().getNumChildren(), before);
    EXPECT_FALSE (getUndoManager()->canUndo());

    // The page is a member and would outlive the local pool it was given, so it is released first.
    // The history is shared beyond this test, and its steps are dropped before the pool goes.
    page.reset();
    getUndoManager()->clearUndoHistory();
}

//==============================================================================
TEST_F (NewsArchiveTest, WebViewHandsAClickedArchiveLinkOverAndStaysOnItsPage)
{
    // The page clicks its own link once it has loaded, so the test needs no simulated mouse inside
    // the web view.
    auto html = LoopbackHttpServer::Response::ok (
        "<html><body><a id=\"pack\" href=\"/dl/Pack.zip\">Pack</a>"
        "<script>window.onload = function () { document.getElementById ('pack').click(); };</script>"
        "</body></html>");
    // Tells the web view to show the response as a page and run its script.
    html.headers.push_back ({ "Content-Type", "text/html" });
    web.setRoute ("/en/tonewright-news/", html);
    web.setRoute ("/dl/Pack.zip", LoopbackHttpServer::Response::ok (patchArchive()));

    // Remade under the loopback web root, so that it starts there.
    makePage();
    // The importer set in SetUp belonged to the earlier page, so the new one needs its own. This
    // one records just paths and group; the two flags keep their defaults and are not checked
    // here.
    page->getBrowser().setImporter (
        [this] (const juce::StringArray& paths, const juce::String& group) {
            imports.push_back ({ paths, group });
        });
    EXPECT_EQ (page->getBrowser().getWebView(), nullptr) << "no view until it shows";

    // A real web view exists only once the page is visible, which takes a window on the desktop.
    page->addToDesktop (0);
    page->setVisible (true);
    ASSERT_NE (page->getBrowser().getWebView(), nullptr);

    // Loading, click, download and unpacking all happen while messages are pumped, so this wait
    // gets a longer limit taken from the HTTP timing.
    ASSERT_TRUE (pumpUntil ([this] { return !imports.empty(); }, Timing::get().httpConnectTimeoutMs));
    EXPECT_EQ (imports[0].group, "Pack");
    EXPECT_EQ (imports[0].paths.size(), 3);
    EXPECT_TRUE (closeAddingMessage());

    // The archive was fetched by the import alone: the view did not follow the link.
    const auto served = web.servedPaths();
    EXPECT_EQ (std::count (served.begin(), served.end(), "/en/tonewright-news/"), 1);
    // Two requests would mean that the web view had followed the link in addition to the import.
    EXPECT_EQ (std::count (served.begin(), served.end(), "/dl/Pack.zip"), 1);
    EXPECT_EQ (page->getBrowser().getShownUrls(),
               juce::StringArray (juce::String (web.url ("/en/tonewright-news/"))));
}

//==============================================================================
TEST_F (NewsPageTest, LayoutAndPicture)
{
    makePage();
    deliverNews (newsTree ({ { rkvId, "RKV-9" } }, 2));
    page->resized();

    const auto browserBounds = page->getBrowser().getBounds();
    const auto divider = page->getDivider().getBounds();
    const auto navigation = page->getNavigation().getBounds();
    // Side by side over the whole height: the view, the 4-pixel divider, the navigation.
    EXPECT_EQ (browserBounds.getPosition(), juce::Point<int> (0, 0));
    // The divider begins exactly where the browser ends, and the navigation where the divider
    // ends, so the three fill the 1280 pixels without gap or overlap.
    EXPECT_EQ (divider, juce::Rectangle<int> (browserBounds.getRight(), 0, 4, 602));
    EXPECT_EQ (navigation, juce::Rectangle<int> (divider.getRight(), 0, 1280 - divider.getRight(), 602));
    EXPECT_EQ (browserBounds.getHeight(), 602);
    // With 240 to 320 pixels for the navigation and 4 for the divider, the browser gets between
    // 956 and 1036 of the 1280 pixels, well above its lower limit of 640.
    EXPECT_GE (navigation.getWidth(), 240);
    EXPECT_LE (navigation.getWidth(), 320);
    EXPECT_GE (browserBounds.getWidth(), 640);
    // Relative to the navigation: 32 pixels free on the left and at the top, 8 on the right. The
    // height is 602 - 32 = 570, so the tree reaches the bottom edge.
    EXPECT_EQ (page->getNavigation().getTreeView().getBounds(),
               juce::Rectangle<int> (32, 32, navigation.getWidth() - 40, 570));

    const auto image = renderComponent (*page);
    saveForPeople (image, "NewsPage");
    // "Updates" in grey, centred over the navigation's tree.
    const auto caption =
        inkBounds (image, { navigation.getX(), 8, navigation.getWidth() - 16, 24 }, juce::Colours::white);
    ASSERT_FALSE (caption.isEmpty());
    // The caption is centred in the width less 16 pixels: in a navigation 320 wide its middle lies
    // 152 from the left edge. The 3 pixels of tolerance allow for the shape of the letters.
    EXPECT_NEAR (caption.getCentreX(), navigation.getX() + (navigation.getWidth() - 16) / 2, 3);
    EXPECT_GT (countPixelsNear (image, caption, juce::Colour (153, 153, 153), 30), 10);
    // Branches in grey, entries in blue, below the caption.
    const juce::Rectangle<int> tree (navigation.getX() + 32, 32, 216, 570);
    // Counts pixels near the colour instead of exact matches, because smoothed text blends into
    // the background at its edges.
    EXPECT_GT (countPixelsNear (image, tree, juce::Colour (169, 169, 169), 20), 20);
    EXPECT_GT (countPixelsNear (image, tree, juce::Colour (77, 108, 207), 20), 20);
    // Four pixels in from the corner lies in the 8-pixel margin to the right of the tree, so this
    // checks the navigation's own background.
    EXPECT_TRUE (coloursNear (image.getPixelAt (navigation.getRight() - 4, navigation.getBottom() - 4),
                              juce::Colours::white));
}
} // namespace
