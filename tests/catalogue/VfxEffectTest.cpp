/*
 * Checks the names a record derives from its file name, and the background loading of its module
 * and colour icon. startLoading() hands a record to a worker, which fetches through the
 * process-wide ServerConnection, here pointed at a loopback server, and ends in the loaded or
 * failed state. Tests set the server's routes first, start the load, then poll the state or join
 * the workers, and only then check the record and the requests served. Records belong to a
 * VfxEffectList holder, which must outlive their loaders.
 */
#include "catalogue/effects/VfxEffect.h"
#include "catalogue/effects/VfxEffectList.h"
#include "catalogue/server/ServerConnection.h"
#include "catalogue/server/VfxModuleFiles.h"
#include "constants/Timing.h"
#include "device/TrackedThreads.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedHostSettings.h"
#include "support/ScopedUserFolders.h"
#include "support/VfxFileBuilder.h"
#include "support/ZipFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace
{
using Response = LoopbackHttpServer::Response;

// Packs one module file as the server would deliver it.
std::string moduleZip (const VfxFileBuilder& module, const std::string& entry = "module.vf2")
{
    const auto bytes = module.bytes();
    return ZipFixture::build ({ { entry, std::string (bytes.begin(), bytes.end()) } });
}

// Polls for at most 1000 * 10 ms = 10 s, so a stuck loader fails the test instead of hanging it.
// The state is read once more at the end, for a load that finished during the last sleep.
bool waitUntilFinished (const VfxEffect& effect)
{
    for (int i = 0; i < 1000 && !effect.isLoadFinished(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    return effect.isLoadFinished();
}

// The loaders work through the process-wide connection; these tests point it at a loopback server.
class VfxEffectLoadTest : public ::testing::Test
{
protected:
    // The host settings take the server's addresses, so the server member has to be declared
    // before them.
    VfxEffectLoadTest()
        : hosts (server.url ("/web/"), server.baseUrl())
    {
    }

    // The body of a destructor runs before the members are destroyed, so the holder, folders and
    // server are still there while the last workers end.
    ~VfxEffectLoadTest() override
    {
        // No loader may outlive the folders and the server of the test.
        VfxEffect::joinWorkers();
    }

    // Counts exact matches of the path, so a test can prove both that a file was fetched once and
    // that it was never asked for.
    size_t requestsFor (const std::string& path) const
    {
        const auto paths = server.servedPaths();
        return (size_t) std::count (paths.begin(), paths.end(), path);
    }

    static std::string modulePath (const std::string& name) { return "/archive/TONE_WRIGHT/VFXF7_2/" + name; }
    static std::string svgPath (const std::string& name) { return "/archive/TONE_WRIGHT/ColorSvg/" + name; }

    LoopbackHttpServer server;
    ScopedHostSettings hosts;
    ScopedUserFolders folders;
    // Held by pointer so that a test can give up this holder early.
    std::unique_ptr<VfxEffectList> holder = std::make_unique<VfxEffectList>();
};
} // namespace

TEST (VfxEffect, NamesComeFromTheFileName)
{
    struct Case
    {
        std::string fileName, name, baseName, trimmedName, untrimmedName, vf2Name;
    };
    // Only the last dot starts the extension: "a.b.c" gives "a.b". An empty name falls back to the
    // base name, but one of blanks alone does not: trimmed, it becomes "". The VF2 name keeps the
    // blanks of the file name.
    const Case cases[] = {
        { "Comp.zip", "", "Comp", "Comp", "Comp", "Comp.VF2" },
        { "a.b.c", "", "a.b", "a.b", "a.b", "a.b.VF2" },
        { "NoDot", "", "NoDot", "NoDot", "NoDot", "NoDot.VF2" },
        { "  Spaced \t.zip", "", "  Spaced \t", "Spaced", "  Spaced \t", "  Spaced \t.VF2" },
        { "Comp.zip", " Named\n", "Comp", "Named", " Named\n", "Comp.VF2" },
        { "", "", "", "", "", ".VF2" },
        { "Comp.zip", " \r\v\f ", "Comp", "", " \r\v\f ", "Comp.VF2" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName + "|" + c.name);
        VfxEffect effect;
        effect.fileName = c.fileName;
        effect.name = c.name;
        EXPECT_EQ (effect.getFileBaseName(), c.baseName);
        EXPECT_EQ (effect.getName (true), c.trimmedName);
        EXPECT_EQ (effect.getName (false), c.untrimmedName);
        EXPECT_EQ (effect.getVf2FileName(), c.vf2Name);
    }

    VfxEffect effect;
    effect.fileName = "Comp.zip";
    // With an argument, the base name is taken from that text and not from the record.
    EXPECT_EQ (effect.getFileBaseName ("Other.VF2"), "Other");
}

TEST (VfxEffect, NewRecordDefaults)
{
    VfxEffect effect;
    EXPECT_EQ (effect.installState, (uint32_t) VfxEffect::notOnDevice);
    EXPECT_EQ (effect.loadState.load(), (uint32_t) VfxEffect::notLoaded);
    EXPECT_EQ (effect.effectId, 0u);
    EXPECT_EQ (effect.version, 0u);
    EXPECT_EQ (effect.icon.image, nullptr);
    EXPECT_FALSE (effect.isLoadFinished());
}

// Four threads start the same record at once, yet the server must see one request. A start after
// the end must not load again either.
TEST_F (VfxEffectLoadTest, LoadsOnceHoweverOftenStarted)
{
    server.setRoute (modulePath ("Once.zip"), Response::ok (moduleZip (VfxFileBuilder().generationMask (1))));
    auto* effect = holder->getOrCreate ("Once.zip", 100);

    std::vector<std::thread> starters;
    for (int i = 0; i < 4; ++i)
        starters.emplace_back ([effect] { effect->startLoading(); });
    for (auto& t : starters)
        t.join();

    ASSERT_TRUE (waitUntilFinished (*effect));
    // The polling above only watches the state; after the join no worker can send a further
    // request while they are counted.
    VfxEffect::joinWorkers();
    EXPECT_EQ (effect->loadState.load(), (uint32_t) VfxEffect::loaded);
    EXPECT_EQ (requestsFor (modulePath ("Once.zip")), 1u);
    EXPECT_EQ (effect->secondName, "COMP");
    EXPECT_EQ (requestsFor (svgPath ("Once.zip")), 0u) << "first-generation modules have no colour icon";

    effect->startLoading();
    VfxEffect::joinWorkers();
    EXPECT_EQ (effect->loadState.load(), (uint32_t) VfxEffect::loaded) << "a finished record stays as it is";
    // Counts requests for any path, so it also rules out one for the icon.
    EXPECT_EQ (server.servedPaths().size(), 1u);
}

TEST_F (VfxEffectLoadTest, FailedDownloadEndsFailed)
{
    auto* effect = holder->getOrCreate ("Missing.zip", 100);
    // The connection is shared by the whole process: an error left by an earlier test would
    // satisfy the check below. "-" is what it reports when its list is empty.
    ServerConnection::getInstance().clearErrors();
    effect->startLoading();
    ASSERT_TRUE (waitUntilFinished (*effect));
    EXPECT_EQ (effect->loadState.load(), (uint32_t) VfxEffect::failed);
    EXPECT_TRUE (effect->isLoadFinished());
    EXPECT_NE (ServerConnection::getInstance().getLastError(), "-")
        << "the reason stays in the connection's list";

    // A second start must not retry: the state has to be failed still after the workers are
    // joined.
    effect->startLoading();
    VfxEffect::joinWorkers();
    EXPECT_EQ (effect->loadState.load(), (uint32_t) VfxEffect::failed) << "failed is final";
}

// Two ways lead to a colour icon: generation mask 4 in the module, or an effect id such as
// 0x1B000010, which uses the icon named "IR" whatever the record's file name is.
TEST_F (VfxEffectLoadTest, SecondGenerationAndImpulseResponsesFetchTheColourIcon)
{
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>";
    server.setRoute (modulePath ("Gen2.zip"), Response::ok (moduleZip (VfxFileBuilder().generationMask (4))));
    server.setRoute (svgPath ("Gen2.zip"), Response::ok (ZipFixture::build ({ { "Gen2.svg", svg } })));
    server.setRoute (svgPath ("IR.zip"), Response::ok (ZipFixture::build ({ { "IR.svg", svg } })));

    auto* gen2 = holder->getOrCreate ("Gen2.zip", 100);
    gen2->startLoading();

    // The controller's impulse-response records: nothing to fetch but the shared icon.
    auto* ir = holder->getOrCreate ("IR_Slot", 100);
    // Both fields must be set before the start, because the worker reads them on its own thread.
    // localOnly keeps it from asking for the module.
    ir->localOnly = 1;
    ir->effectId = 0x1B000010;
    ir->startLoading();

    ASSERT_TRUE (waitUntilFinished (*gen2));
    ASSERT_TRUE (waitUntilFinished (*ir));
    EXPECT_EQ (gen2->loadState.load(), (uint32_t) VfxEffect::loaded);
    EXPECT_EQ (ir->loadState.load(), (uint32_t) VfxEffect::loaded);
    EXPECT_FALSE (gen2->icon.svgPath.empty());
    EXPECT_FALSE (ir->icon.svgPath.empty());
    EXPECT_EQ (requestsFor (svgPath ("IR.zip")), 1u);
    // "IR_Slot.zip" is what would have been requested had localOnly been ignored.
    EXPECT_EQ (requestsFor (modulePath ("IR_Slot.zip")), 0u);
}

TEST_F (VfxEffectLoadTest, LoadersSideBySideFillAnEmptyLibrary)
{
    // Each loader unpacks its module and its colour icon into folders that none of them finds made.
    std::vector<VfxEffect*> effects;
    // The routes for all twelve effects are set before the first loader starts, so none can ask
    // for a file that is not served yet.
    for (int i = 0; i < 12; ++i)
    {
        const auto name = "Side" + std::to_string (i);
        server.setRoute (modulePath (name + ".zip"),
                         Response::ok (moduleZip (VfxFileBuilder().generationMask (4))));
        server.setRoute (svgPath (name + ".zip"),
                         Response::ok (ZipFixture::build ({ { "x.svg", "<svg/>" } })));
        effects.push_back (holder->getOrCreate (name + ".zip", 100));
    }
    for (auto* effect : effects)
        effect->startLoading();
    // Joining is enough here, without polling: once the workers have ended, the states are final.
    VfxEffect::joinWorkers();

    for (auto* effect : effects)
    {
        EXPECT_EQ (effect->loadState.load(), (uint32_t) VfxEffect::loaded) << effect->fileName;
        EXPECT_FALSE (effect->icon.svgPath.empty()) << effect->fileName;
    }
}

TEST_F (VfxEffectLoadTest, LastHolderWaitsForTheLoadersBeforeDeletingTheRecords)
{
    // The fixture's own holder has to go first, or "last" would not be the last one.
    holder.reset();
    if (VfxEffectList::getHolderCount() != 0)
        GTEST_SKIP() << "another holder of this process keeps the records alive";

    // The server never answers this request, so a short timeout keeps the wait short.
    Timing::get().httpConnectTimeoutMs = 200;
    server.setRoute (modulePath ("Slow.zip"), Response::stallBeforeAnswer());

    {
        VfxEffectList last;
        last.getOrCreate ("Slow.zip", 100)->startLoading();
        // Without this wait the scope could end before the loader has reached the server, and the
        // case meant here would not be tested.
        ASSERT_TRUE (server.waitForRequests (1));
        // Here the last holder goes while its record's loader is still waiting for the server.
    }
    // Leaving the scope must have joined the worker, not merely dropped the record under it.
    EXPECT_EQ (VfxEffect::workers().size(), 0u);
}
