/*
 * Checks parsing of effect modules and the fetching of modules and icons into the local library.
 * Parsing runs on bytes in memory or on a file and fills a VfxEffect step by step; a failure
 * throws a runtime_error and leaves the same text on the connection. The ensure functions look for
 * a local file first, fetch and unpack an archive from the loopback server if it is missing, and
 * then set the path in the record. Each test has its own server, folders and connection. Module
 * language follows the answer cached in the connection.
 */
#include "catalogue/server/VfxModuleFiles.h"
#include "catalogue/effects/VfxEffect.h"
#include "catalogue/effects/VfxFileParser.h"
#include "catalogue/server/Cache.h"
#include "catalogue/server/ServerConnection.h"
#include "platform/HostSettings.h"
#include "support/DebugLogCapture.h"
#include "support/HandWrittenFormats.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedHostSettings.h"
#include "support/ScopedUserFolders.h"
#include "support/VfxFileBuilder.h"
#include "support/ZipFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace
{
using Response = LoopbackHttpServer::Response;

// The second parameter leaves out "explanation" and "blackback" and gives "pedal" as a number, to
// test the defaults and the conversion. The length in handWrittenModule() must match this text:
// 0x61 = 97 bytes.
const std::string parameterJson =
    R"({"Parameters":[{"name":"Gain","explanation":"Drive","blackback":true},{"name":"Tone","pedal":1}]})";

// A second-generation module 0x02000021 "TS Drive" / "OD" with a 1 x 1 red BMP, two parameters,
// the description "<hiragana a>OK" in Shift-JIS, INFO flags 5 and DSP load 0.75. Worked out by hand.
Bytes handWrittenModule()
{
    // Numbers are little-endian. The fields before the icon size take 16 + 8 + 64 + 8 + 4 + 11 +
    // 11 + 10 = 132 bytes, so the size stands at 0x84 and the icon starts at 0x88. The 64 level
    // bytes belong to the 64 bits of the model mask: bits 0 and 32 are set, and so are levels 0
    // and 32.
    Bytes bytes = hexBytes ("56465846 00000000 00000000 0C000000" // tag, two unused words, generation 0x0C
                            "01000000 01000000"                   // model mask 0x0000000100000001
                            "80" +
                            zeroHex (31) + "80" + zeroHex (31)  // levels of models 0 and 32
                            + "07" + zeroHex (7)                // version
                            + "21000002"                        // effect id
                            + "54532044726976650000 00"         // "TS Drive"
                            + "4F44 000000000000000000"         // "OD"
                            + "AABBCC" + zeroHex (7)            // colour
                            + "3A000000"                        // icon size 58
                            + "424D 3A000000 00000000 36000000" // the icon: 1 x 1, 24 bits, red
                              "28000000 01000000 01000000 0100 1800 00000000 04000000"
                              "130B0000 130B0000 00000000 00000000 0000FF00"
                              "50524D45 61000000"); // "PRME", 97 bytes of JSON
    bytes.insert (bytes.end(), parameterJson.begin(), parameterJson.end());
    // A chunk is a four-letter tag, a length and the data. The text is 4 bytes long: two for the
    // hiragana, two for "OK". INFO has 0x14 = 20 bytes: flags, 12 unused here, and the load as a
    // float, where 0x3F400000 is 0.75.
    appendBytes (bytes, hexBytes ("54584531 04000000 82A04F4B" // "TXE1": Shift-JIS text
                                  "494E464F 14000000 05000000" +
                                  zeroHex (12) + "0000403F")); // "INFO"
    return bytes;
}

// Gives one fixed answer to the connection's question for the language. The connection is handed
// its address, so tests take it off again before it goes out of scope.
class LanguageListener : public ConnectionListener
{
public:
    explicit LanguageListener (std::string answer)
        : language (std::move (answer))
    {
    }
    // The answer goes back through the reference argument.
    void getLanguage (std::string& asked) override { asked = language; }

private:
    std::string language;
};

// The folder must bring its own trailing slash, as in "VFXF7_2/".
std::string archivePath (const std::string& folder, const std::string& name)
{
    return "/archive/TONE_WRIGHT/" + folder + name;
}

// The paths are UTF-8 in a std::string; building a juce::String straight from the characters would
// not decode letters beyond ASCII.
juce::File localFile (const std::string& path)
{
    return juce::File (juce::String::fromUTF8 (path.c_str()));
}

// The parent folder is made first, since the test's library may still be empty; the bytes are
// written only if that worked.
bool writeLocal (const std::string& path, const Bytes& bytes)
{
    return localFile (path).getParentDirectory().createDirectory() &&
           writeBytesToFile (localFile (path), bytes);
}

// The entry name is free to choose, so tests can show whether it has any effect on the name of the
// unpacked file.
std::string zipOf (const std::string& entryName, const Bytes& data)
{
    return ZipFixture::build ({ { entryName, std::string (data.begin(), data.end()) } });
}

class VfxModuleFilesTest : public ::testing::Test
{
protected:
    // The server must be declared before the host settings, which take its addresses.
    VfxModuleFilesTest()
        : hosts (server.url ("/web/"), server.baseUrl())
    {
    }

    // Runs the call and expects it to fail with the text, recorded on the connection.
    void expectFailure (const std::function<void()>& call, const std::string& text)
    {
        // Only runtime_error is caught; any other exception goes on to the test framework and
        // fails the test there. A call that returns normally is reported but does not stop the
        // test.
        try
        {
            call();
            ADD_FAILURE() << "no failure, expected: " << text;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()), text);
            EXPECT_EQ (connection.getLastError(), text);
        }
    }

    // Exact matches only, so the path must be given as the server sees it.
    size_t requestsFor (const std::string& path) const
    {
        const auto paths = server.servedPaths();
        return (size_t) std::count (paths.begin(), paths.end(), path);
    }

    LoopbackHttpServer server;
    ScopedHostSettings hosts;
    ScopedUserFolders folders;
    ServerConnection connection;
};
} // namespace

//==============================================================================
// Parsing

TEST_F (VfxModuleFilesTest, ParsesTheHandWrittenModule)
{
    VfxEffect effect;
    effect.fileName = "TSDrive.zip";
    // Equal to the id inside the module; a different non-zero value would make the parse fail.
    effect.expectedId = 0x02000021;
    DebugLogCapture log;

    parseVfxData (connection, connection.isEnglishCached(), toBlock (handWrittenModule()), effect, false);

    EXPECT_EQ (effect.compatibility.generationMask, 0x0Cu);
    EXPECT_EQ (effect.compatibility.modelMask, 0x0000000100000001u);
    EXPECT_EQ (effect.compatibility.modelLevels[0], 0x80);
    EXPECT_EQ (effect.compatibility.modelLevels[32], 0x80);
    EXPECT_EQ (effect.compatibility.modelLevels[1], 0);
    EXPECT_EQ (effect.compatibility.version, 7);
    EXPECT_EQ (effect.effectId, 0x02000021u);
    EXPECT_EQ (effect.name, "TS Drive");
    EXPECT_EQ (effect.secondName, "OD");
    EXPECT_EQ (effect.red, 0xAA);
    EXPECT_EQ (effect.green, 0xBB);
    EXPECT_EQ (effect.blue, 0xCC);
    ASSERT_EQ (effect.icon.bmpSize, 58u);
    ASSERT_NE (effect.icon.bmpData, nullptr);
    EXPECT_EQ (effect.icon.bmpData.get()[0], 'B');
    // Offset 57 is the padding byte: the one pixel takes 3 bytes, a BMP row is filled up to 4, and
    // 54 + 4 = 58 bytes in all.
    EXPECT_EQ (effect.icon.bmpData.get()[57], 0);
    EXPECT_EQ (effect.description, "\xe3\x81\x82OK");
    EXPECT_EQ (effect.infoFlags, 5u);
    EXPECT_FLOAT_EQ (effect.dspLoad, 0.75f);

    ASSERT_EQ (effect.parameters.size(), 2u);
    EXPECT_EQ (effect.parameters[0].name, "Gain");
    EXPECT_EQ (effect.parameters[0].explanation, "Drive");
    EXPECT_TRUE (effect.parameters[0].blackback);
    EXPECT_FALSE (effect.parameters[0].pedal);
    EXPECT_EQ (effect.parameters[1].name, "Tone");
    EXPECT_EQ (effect.parameters[1].explanation, "");
    EXPECT_FALSE (effect.parameters[1].blackback);
    EXPECT_TRUE (effect.parameters[1].pedal) << "a number converts to a boolean";

    // The last argument was false, so a good parse leaves the load state alone.
    EXPECT_EQ (effect.loadState.load(), (uint32_t) VfxEffect::notLoaded);
    // The id is printed in hex without its leading zero, and its top byte 0x02 is the category.
    // "v0" is the record's own version, which was never set, not the 7 from the module.
    EXPECT_TRUE (
        log.contains ("Parsed TS Drive (filename: TSDrive) (OD) - id: 2000021 (cat: 2) (v0, gen: 3)"));
}

// A name already in the record is kept, while the second name still comes from the file. With true
// as last argument, the parse itself marks the record as loaded.
TEST_F (VfxModuleFilesTest, KeepsTheCatalogueNameAndMarksLoadedWhenAsked)
{
    VfxEffect effect;
    effect.name = "Catalogue Name";
    parseVfxData (connection, connection.isEnglishCached(), toBlock (HandWrittenFormats::vfxFile()), effect,
                  true);

    EXPECT_EQ (effect.name, "Catalogue Name");
    EXPECT_EQ (effect.secondName, "COMP");
    EXPECT_EQ (effect.effectId, 0x01000010u) << "no id listed: any id is taken";
    EXPECT_TRUE (effect.parameters.empty()) << "an object without \"Parameters\" adds none";
    EXPECT_EQ (effect.description, "ABC");
    EXPECT_FLOAT_EQ (effect.dspLoad, 0.25f);
    EXPECT_EQ (effect.loadState.load(), (uint32_t) VfxEffect::loaded);
}

TEST_F (VfxModuleFilesTest, ReadsTheChunksOfTheCachedLanguage)
{
    LanguageListener japanese ("ja");
    connection.add (&japanese);
    // The order counts: IsEnglish() asks the listeners and stores the answer, and
    // isEnglishCached() only repeats what was stored.
    EXPECT_FALSE (connection.IsEnglish());
    EXPECT_FALSE (connection.isEnglishCached());

    VfxEffect effect;
    effect.localPath = "/lib/Comp_1.vf2";
    effect.fileName = "Comp.zip";
    // The builder's default module has no parameter chunk for Japanese, so the parse must fail and
    // not fall back to the English one.
    expectFailure (
        [&]
        { parseVfxData (connection, connection.isEnglishCached(), VfxFileBuilder().block(), effect, false); },
        "PRMx chunk not found in /lib/Comp_1.vf2 (Comp.zip)");

    VfxEffect japaneseEffect;
    const auto module =
        VfxFileBuilder().japanese().description ("\x89\xb9").parameter ({ "J", "x", false, true });
    // The two description bytes are one Shift-JIS character; the record must hold it as three
    // bytes of UTF-8.
    parseVfxData (connection, connection.isEnglishCached(), module.block(), japaneseEffect, false);
    EXPECT_EQ (japaneseEffect.description, "\xe9\x9f\xb3");
    ASSERT_EQ (japaneseEffect.parameters.size(), 1u);
    EXPECT_EQ (japaneseEffect.parameters[0].name, "J");

    connection.remove (&japanese);
    EXPECT_FALSE (connection.isEnglishCached()) << "the cache changes only when asked again";
    // With no listener to ask, the answer is English.
    EXPECT_TRUE (connection.IsEnglish());
}

// The comparison is exact: "en-GB" counts as not English. The listener is removed at the end of
// each round, so the next answer stands alone and no address of a dead listener stays behind.
TEST_F (VfxModuleFilesTest, LanguageIsEnglishOnlyForExactlyEn)
{
    for (const auto& [answer, english] : { std::pair<std::string, bool>{ "en", true },
                                           { "en-GB", false },
                                           { "<nonexist>", false },
                                           { "ja", false } })
    {
        LanguageListener listener (answer);
        connection.add (&listener);
        EXPECT_EQ (connection.IsEnglish(), english) << answer;
        EXPECT_EQ (connection.isEnglishCached(), english) << answer;
        connection.remove (&listener);
    }
}

TEST_F (VfxModuleFilesTest, ParsingNeverWaitsForTheListeners)
{
    // A listener busy in its language answer (one that waits for the message thread, say) must not
    // hold up a parse on another thread, such as the MIDI input thread.
    struct Busy : public ConnectionListener
    {
        void getLanguage (std::string& language) override
        {
            // Counted before the wait begins, so the test can tell that the question has arrived
            // while its answer is still held back.
            ++asked;
            std::unique_lock<std::mutex> guard (lock);
            // The condition is checked again on every wake-up, so a spurious one does not let the
            // answer out early.
            released.wait (guard, [this] { return release; });
            language = "en";
        }
        std::atomic<int> asked{ 0 };
        std::mutex lock;
        std::condition_variable released;
        bool release = false;
    } busy;

    connection.add (&busy);
    auto asking = std::async (std::launch::async, [&] { return connection.IsEnglish(); });
    // Makes sure the listener has been entered before the parse starts; otherwise the two might
    // never overlap.
    while (busy.asked == 0)
        std::this_thread::yield();

    auto parsing = std::async (std::launch::async,
                               [&]
                               {
                                   VfxEffect effect;
                                   parseVfxData (connection, connection.isEnglishCached(),
                                                 toBlock (HandWrittenFormats::vfxFile()), effect, false);
                                   return effect.secondName;
                               });
    // The limit turns a blocked parse into a failed check instead of a hang.
    const bool parsedMeanwhile = parsing.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
    // EXPECT and not ASSERT: returning here would skip the release below, and the destructor of
    // "asking" would then wait for ever.
    EXPECT_TRUE (parsedMeanwhile);
    EXPECT_EQ (busy.asked.load(), 1) << "the parse reads the cached language";

    {
        // The flag is set under the lock the listener waits with, so the wake-up cannot be lost.
        // It must happen before asking.get(), which waits for that listener.
        std::lock_guard<std::mutex> guard (busy.lock);
        busy.release = true;
    }
    busy.released.notify_all();
    EXPECT_TRUE (asking.get());
    EXPECT_EQ (parsing.get(), "COMP");
    connection.remove (&busy);
}

// Damages a good module in one place per case and checks the exact message. The expected id 0
// means that any id is accepted, so just one case can fail on the id.
TEST_F (VfxModuleFilesTest, RefusesBrokenModulesWithTheirMessages)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        uint32_t expectedId;
        std::string message;
    };

    const std::string path = "/lib/Comp_100.vf2";
    const std::string invalid = "Invalid VFX file: " + path + " (Comp.zip)";
    auto module = [] { return HandWrittenFormats::vfxFile(); };
    // Overwrites the four little-endian bytes of the icon size at 0x84 and leaves the rest of the
    // module as it is.
    auto withIconSize = [&] (uint32_t size)
    {
        auto b = module();
        for (int i = 0; i < 4; ++i)
            b[0x84 + (size_t) i] = (uint8_t) (size >> (8 * i));
        return b;
    };
    // Drops bytes from the end, so cut (size - 1) shortens the last chunk by one byte while its
    // length field still claims them all.
    auto cut = [&] (size_t size)
    {
        auto b = module();
        b.resize (size);
        return b;
    };

    // The short header has a complete PRME chunk right after the tag, so finding the chunk is not
    // enough to accept it. Icon size 0xFFFFFFF0 would wrap in 32 bits: 0x88 + 0xFFFFFFF0 gives
    // 0x78, which looks as if it were inside the file. The last case is the exact limit, one more
    // than the bytes left after 0x88.
    const Case cases[] = {
        { "no tag", VfxFileBuilder().withoutTag().bytes(), 0, invalid },
        { "no parameter chunk", VfxFileBuilder().withoutParameters().bytes(), 0,
          "PRMx chunk not found in " + path + " (Comp.zip)" },
        { "another effect id", module(), 0x01000011, "Invalid VFX effect ID of Comp.zip" },
        { "no description", VfxFileBuilder().withoutDescription().bytes(), 0,
          "TEXT chunk not found in " + path },
        { "no INFO", VfxFileBuilder().withoutInfo().bytes(), 0, "INFO chunk not found in " + path },
        { "INFO cut short", cut (module().size() - 1), 0, "INFO chunk not found in " + path },
        { "header cut short", hexBytes ("56465846 50524D45 02000000 7B7D"), 0, invalid },
        { "icon past the end", withIconSize (0xFFFFFFF0), 0, invalid },
        { "icon one byte past the end", withIconSize ((uint32_t) module().size() - 0x88 + 1), 0, invalid },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VfxEffect effect;
        effect.fileName = "Comp.zip";
        effect.localPath = path;
        effect.expectedId = c.expectedId;
        expectFailure (
            [&] { parseVfxData (connection, connection.isEnglishCached(), toBlock (c.bytes), effect, true); },
            c.message);
        // Asked to mark the record as loaded, a failed parse must still not do so.
        EXPECT_NE (effect.loadState.load(), (uint32_t) VfxEffect::loaded);
    }
}

// Shows the order of the steps: parameters, effect id, id check, names. The module has id
// 0x01000010 and 0x0F000001 is expected, so the parse stops after the first two. A caller that
// parses into the same record again has to empty the parameters first.
TEST_F (VfxModuleFilesTest, AFailedParseKeepsWhatItFilledBefore)
{
    VfxEffect effect;
    effect.fileName = "Comp.zip";
    effect.expectedId = 0x0F000001;
    const auto module = VfxFileBuilder().parameter ({ "Level", "", false, false });
    EXPECT_THROW (parseVfxData (connection, connection.isEnglishCached(), module.block(), effect, false),
                  std::runtime_error);
    EXPECT_EQ (effect.parameters.size(), 1u);
    EXPECT_EQ (effect.effectId, 0x01000010u);
    EXPECT_EQ (effect.name, "") << "the names come after the id check";
}

// A missing file and an empty path give the same message, while a file that opens but holds
// nothing has one of its own. The last part reuses the record to show that earlier failures do not
// spoil a later parse.
TEST_F (VfxModuleFilesTest, ParseFileReportsMissingAndEmptyFiles)
{
    VfxEffect effect;
    effect.fileName = "Comp.zip";
    const auto missing = folders.root().getChildFile ("missing.vf2");
    effect.localPath = missing.getFullPathName().toStdString();
    expectFailure ([&] { parseVfxFile (connection, effect); },
                   "parseVfxFile: Unable to create input stream for file " + effect.localPath);

    effect.localPath.clear();
    expectFailure ([&] { parseVfxFile (connection, effect); },
                   "parseVfxFile: Unable to create input stream for file ");

    const auto empty = folders.root().getChildFile ("empty.vf2");
    ASSERT_TRUE (empty.create());
    effect.localPath = empty.getFullPathName().toStdString();
    expectFailure ([&] { parseVfxFile (connection, effect); },
                   "VFX file: " + effect.localPath + " - zero length!");

    const auto good = folders.root().getChildFile ("good.vf2");
    ASSERT_TRUE (writeBytesToFile (good, handWrittenModule()));
    effect.localPath = good.getFullPathName().toStdString();
    parseVfxFile (connection, effect);
    EXPECT_EQ (effect.effectId, 0x02000021u);
}

//==============================================================================
// Local files and fetching

TEST_F (VfxModuleFilesTest, LocalModuleIsParsedWithoutTheServer)
{
    // The archive address refuses connections, so the call can succeed only with the local file.
    HostSettings::setArchiveRoot (LoopbackHttpServer::refusedUrl());
    EXPECT_EQ (getLocalVf2Path ("Comp", 10203),
               getDataFolder (Cache::ContentType::Library) + "Comp_10203.vf2");

    VfxEffect effect;
    effect.fileName = "Comp.zip";
    effect.version = 10203;
    // Without clearing, this entry would survive, since the module used here adds no parameters of
    // its own.
    effect.parameters.push_back ({ "stale", "", false, false });
    ASSERT_TRUE (writeLocal (getLocalVf2Path ("Comp", 10203), HandWrittenFormats::vfxFile()));

    EXPECT_TRUE (ensureVfxFile (connection, effect));
    EXPECT_EQ (effect.localPath, getLocalVf2Path ("Comp", 10203));
    EXPECT_EQ (effect.secondName, "COMP");
    EXPECT_TRUE (effect.parameters.empty()) << "the old parameters are emptied first";
}

// The entry's name and folder inside the archive do not matter: the file ends up under the name
// made from the record's base name and version.
TEST_F (VfxModuleFilesTest, MissingModuleIsFetchedCheckedAndParsed)
{
    const auto module = VfxFileBuilder().effectId (0x02000030).names ("Fetched", "FX").bytes();
    server.setRoute (archivePath ("VFXF7_2/", "Fetched.zip"),
                     Response::ok (zipOf ("inner/Whatever.vf2", module)));

    VfxEffect effect;
    effect.fileName = "Fetched.zip";
    effect.version = 100;
    effect.expectedId = 0x02000030;
    EXPECT_TRUE (ensureVfxFile (connection, effect));

    const auto path = getLocalVf2Path ("Fetched", 100);
    EXPECT_EQ (effect.localPath, path);
    EXPECT_TRUE (localFile (path).existsAsFile());
    EXPECT_EQ (effect.name, "Fetched");
    EXPECT_EQ (requestsFor (archivePath ("VFXF7_2/", "Fetched.zip")), 1u);

    // The second call finds the file stored by the first, so the request count stays at 1.
    EXPECT_TRUE (ensureVfxFile (connection, effect));
    EXPECT_EQ (requestsFor (archivePath ("VFXF7_2/", "Fetched.zip")), 1u) << "the local copy is used now";
}

// A fetched file is checked before it is accepted. If it were left in place, the next call would
// take it for a good local copy and never fetch again.
TEST_F (VfxModuleFilesTest, FetchedFileThatIsNotTheModuleIsNotKept)
{
    struct Case
    {
        const char* name;
        Bytes content;
        std::string message;
    };
    // %path% stands for the local path, which depends on the test's folders and is put in below.
    const Case cases[] = {
        { "not a module", hexBytes ("3C68746D6C3E"), "Invalid VFX file: %path% (Odd.zip)" },
        { "another module", VfxFileBuilder().effectId (0x02000031).bytes(),
          "Invalid VFX effect ID of Odd.zip" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.setRoute (archivePath ("VFXF7_2/", "Odd.zip"), Response::ok (zipOf ("Odd.vf2", c.content)));

        VfxEffect effect;
        effect.fileName = "Odd.zip";
        effect.version = 5;
        effect.expectedId = 0x02000030;
        const auto path = getLocalVf2Path ("Odd", 5);
        auto message = c.message;
        // The 6 is the length of "%path%". The message about the id has no path in it and stays as
        // it is.
        if (const auto at = message.find ("%path%"); at != std::string::npos)
            message.replace (at, 6, path);

        expectFailure ([&] { ensureVfxFile (connection, effect); }, message);
        EXPECT_FALSE (localFile (path).exists()) << "the file is deleted again";
        EXPECT_TRUE (effect.localPath.empty());
    }

    // The tag must open the file, not merely stand somewhere in it.
    Bytes shifted = hexBytes ("00000000");
    // Four zero bytes stand before a module that is complete, so a mere search for the tag would
    // find it.
    appendBytes (shifted, VfxFileBuilder().bytes());
    server.setRoute (archivePath ("VFXF7_2/", "Odd.zip"), Response::ok (zipOf ("Odd.vf2", shifted)));
    VfxEffect effect;
    effect.fileName = "Odd.zip";
    EXPECT_THROW (ensureVfxFile (connection, effect), std::runtime_error);
    EXPECT_FALSE (localFile (getLocalVf2Path ("Odd", 0)).exists());
}

// The one entry is a hidden file, which is not taken as the module. The download itself counts as
// good, so the failure comes from the parse, with the local path still empty at the end of its
// message.
TEST_F (VfxModuleFilesTest, ArchiveWithoutFilesIsLoggedAndFailsTheParse)
{
    server.setRoute (archivePath ("VFXF7_2/", "Hidden.zip"),
                     Response::ok (ZipFixture::build ({ { ".DS_Store", "x" } })));
    DebugLogCapture log;

    VfxEffect effect;
    effect.fileName = "Hidden.zip";
    expectFailure ([&] { ensureVfxFile (connection, effect); },
                   "parseVfxFile: Unable to create input stream for file ");
    EXPECT_TRUE (log.contains ("WARNING: no files found in: Hidden.zip"));
}

// The record's file name becomes part of a local path and of a request, so separators, dots alone
// and empty names have to be refused. The check works on the base name, so "../Evil.zip" is
// reported as "../Evil".
TEST_F (VfxModuleFilesTest, NamesThatAreNotPlainNeverReachThePathOrTheServer)
{
    for (const std::string fileName : { "../Evil.zip", "sub/Comp.zip", "..", ".zip", "back\\slash.zip", "" })
    {
        SCOPED_TRACE (fileName);
        VfxEffect effect;
        effect.fileName = fileName;
        expectFailure ([&] { ensureVfxFile (connection, effect); },
                       "Invalid local file name: " + effect.getFileBaseName());
        expectFailure ([&] { ensureSvgFile (connection, effect); },
                       "Invalid local file name: " + effect.getFileBaseName());
    }

    VfxEffect icon;
    icon.fileName = "Comp.zip";
    // The icon folder is a path part of its own and is checked in the same way, even when the file
    // name is good.
    for (const std::string folder : { "..", "a/b", "" })
    {
        icon.icon.iconFolder = folder;
        expectFailure ([&] { ensureIconFile (connection, icon); }, "Invalid local file name: " + folder);
    }
    // An empty list proves that the names are refused before anything is requested, not after a
    // failed download.
    EXPECT_TRUE (server.servedPaths().empty());
}

// The call returns true although nothing was read: callers must not take that to mean localPath is
// set. The old parameters are emptied all the same.
TEST_F (VfxModuleFilesTest, LocalOnlyRecordIsNeitherFetchedNorParsed)
{
    VfxEffect effect;
    effect.fileName = "IR_01";
    effect.localOnly = 1;
    effect.parameters.push_back ({ "stale", "", false, false });
    EXPECT_TRUE (ensureVfxFile (connection, effect));
    EXPECT_TRUE (effect.parameters.empty());
    EXPECT_TRUE (effect.localPath.empty());
    EXPECT_TRUE (server.servedPaths().empty());
}

// Ids such as 0x1B000010 and 0x1B000011 use the name "IR" instead of the base name; the second
// record has no file name at all. Its call finds the file stored by the first, which is why one
// request is enough.
TEST_F (VfxModuleFilesTest, ColourIconsAreNamedByBaseNameOrIR)
{
    const auto library = getDataFolder (Cache::ContentType::Library);
    server.setRoute (archivePath ("ColorSvg/", "IR.zip"),
                     Response::ok (zipOf ("IR.svg", hexBytes ("3C7376672F3E"))));

    VfxEffect ir;
    ir.fileName = "IR_Slot1";
    ir.effectId = 0x1B000010;
    EXPECT_EQ (getIconName (ir), "IR");
    EXPECT_TRUE (ensureSvgFile (connection, ir));
    EXPECT_EQ (ir.icon.svgPath, library + "SVG/IR.svg");
    EXPECT_TRUE (localFile (ir.icon.svgPath).existsAsFile());

    VfxEffect secondIr;
    secondIr.effectId = 0x1B000011;
    EXPECT_TRUE (ensureSvgFile (connection, secondIr));
    EXPECT_EQ (secondIr.icon.svgPath, library + "SVG/IR.svg");
    EXPECT_EQ (requestsFor (archivePath ("ColorSvg/", "IR.zip")), 1u)
        << "all impulse responses share one icon";

    VfxEffect comp;
    comp.fileName = "Comp.zip";
    comp.effectId = 0x01000010;
    EXPECT_EQ (getIconName (comp), "Comp");
    EXPECT_THROW (ensureSvgFile (connection, comp), std::runtime_error) << "the server has no such archive";
    // The path is set only once the file is there, so a failed fetch leaves it empty.
    EXPECT_TRUE (comp.icon.svgPath.empty());
}

// The request is made from the record's own icon address, a slash and the icon name with ".zip";
// the unpacked file goes below "VKM/" in the folder named by iconFolder.
TEST_F (VfxModuleFilesTest, DeviceIconsGoBelowTheModelsIconFolder)
{
    const auto library = getDataFolder (Cache::ContentType::Library);
    server.setRoute ("/icons/RKV/Comp.zip", Response::ok (zipOf ("Comp.VKM", hexBytes ("01020304"))));

    VfxEffect effect;
    effect.fileName = "Comp.zip";
    effect.icon.iconUrl = server.url ("/icons/RKV");
    effect.icon.iconFolder = "RKV";
    EXPECT_TRUE (ensureIconFile (connection, effect));
    EXPECT_EQ (effect.icon.deviceIconPath, library + "VKM/RKV/Comp.VKM");
    EXPECT_EQ (localFile (effect.icon.deviceIconPath).getSize(), 4);

    // An existing empty file is an error, and is not fetched again.
    VfxEffect ir;
    ir.effectId = 0x1B000010;
    ir.icon.iconUrl = server.url ("/icons/RKV");
    ir.icon.iconFolder = "RKV";
    // The empty file has to be at the very place where the icon would be looked for. Since it
    // exists, no download is tried, and its size of zero is what makes the call fail.
    ASSERT_TRUE (localFile (library + "VKM/RKV/IR.VKM").create());
    expectFailure ([&] { ensureIconFile (connection, ir); }, "VKM file size error");
    EXPECT_TRUE (ir.icon.deviceIconPath.empty());
    EXPECT_EQ (requestsFor ("/icons/RKV/IR.zip"), 0u);
}
