/*
 * Puts a connected controller in front of a device model and checks, for each kind of message,
 * what is stored, what is sent back and which delegate callback fires. Some tests prepare a reply
 * on the model and run a request, whose result can be read as soon as the call returns. In the
 * others the model speaks first; its message is handled asynchronously, so they wait on the
 * delegate, the device or pumpUntil before reading state. The last tests cover a reconnect asked
 * for by the device and a record scan bounded by the timing table.
 */
#include "ControllerFixture.h"
#include "platform/PlatformFolders.h"
#include "support/DebugLogCapture.h"
#include "support/DeviceCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// The device's own news and the song list and IR slots: what each message stores, what it answers and
// which callback it reaches.

namespace
{
using Notice = DeviceEffectEngine::Notice;
using IrInfo = DeviceEffectEngine::IrInfo;

constexpr uint64_t irInfoRequest = 0xF0001A;
constexpr uint64_t advancedIrInfoRequest = 0xF00042;
// Effect id of IR slot 0. The record of slot n carries this id plus n, which is how a slot's name
// finds its record.
constexpr uint32_t firstIrId = 0x1B000010;
// The one message the controller must send back when the device enters async mode.
const std::string respondenceSend = "F0 52 00 6E 00 00 F7";

// Gives "IR0", "IR1" and so on, so a name found in a list tells which slot it was read for.
std::vector<std::string> slotNames (size_t count)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
        names.push_back ("IR" + std::to_string (i));
    return names;
}

// Each test starts on a live link. The connect adds nothing to the received messages, which is why
// the async test can expect a total of one.
class NotificationsTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        connectDevice();
    }

    // Loads the model with the slots, runs the matching request to its end and returns the list
    // that came of it. The request number picks the reply form, and the two forms carry a
    // different number of occupancy words: 7 in the plain one, 16 in the advanced one.
    IrSlotList readIr (const IrInfo& info, bool advanced)
    {
        model.effects().setIrInfo (info);
        CommandRequest request;
        request.commandId = advanced ? advancedIrInfoRequest : irInfoRequest;
        const auto* run = controller->executeCommand (request);
        // EXPECT and not ASSERT, because an ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_EQ (run->getState(), CommandState::Completed);
        return controller->getIrSlots();
    }
};

TEST_F (NotificationsTest, TheSongListNamesEachNumberOfItsRange)
{
    model.effects().setSongList (true, 8, { { 3, "Alpha" }, { 4, "Beta" }, { 5, "Gamma" } });
    // The list is read without a wait, so this call must have finished the exchange when it
    // returns. Entries are placed from the start of the range: number 3 is at index 0 and number 5
    // at index 2.
    controller->requestSonglistNames (3, 5);

    const auto list = controller->getSongList();
    EXPECT_TRUE (list.valid);
    EXPECT_EQ (list.nameLength, 8);
    ASSERT_EQ (list.entries.size(), 3u);
    EXPECT_EQ (list.entries[0].number, 3);
    EXPECT_EQ (list.entries[0].name, "Alpha");
    EXPECT_EQ (list.entries[2].number, 5);
    EXPECT_EQ (list.entries[2].name, "Gamma");
}

TEST_F (NotificationsTest, AnOccupancyBitOfTheSecondWordMarksSlot32AndNamesItsRecord)
{
    // The pointer is kept beyond the withModel call and read at the end, so the record must stay
    // where it is while the slots are read.
    auto* record = controller->withModel (
        [] (ControllerModel& m)
        {
            auto* r = m.engine.installedEffects.getOrCreate ("IRSLOT32.VF2", 100);
            r->effectId = firstIrId + 32;
            return r;
        });

    IrInfo info;
    info.slotCount = 40;
    // Each word covers 32 slots, lowest bit first. Word 1 with only bit 0 set means slot 1 * 32 +
    // 0 = 32.
    info.words = { 0, 1 };
    info.names = slotNames (40);
    const auto list = readIr (info, false);

    ASSERT_EQ (list.entries.size(), 40u);
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ (list.isOccupied (i), i == 32) << i;
    EXPECT_EQ (list.entries[32].occupancy, 1u);
    EXPECT_EQ (list.entries[39].name, "IR39");
    // The record was created under its file name; reading the slots must have given it the name of
    // slot 32.
    EXPECT_EQ (record->name, "IR32");
    EXPECT_TRUE (delegate.waitFor ("irListChanged", 1));
}

struct IrCase
{
    const char* what;
    bool advanced;
    uint32_t slotCount;
    std::vector<uint32_t> words;
    // Left empty, a name goes out for every slot; a number ends the reply after that many names.
    std::optional<size_t> namesSent;
    // Must be at least 1, since the first and last entries are looked at.
    size_t entries;
    std::vector<size_t> occupied;
    std::vector<size_t> free;
};

TEST_F (NotificationsTest, IrRepliesReadTheirWordsAndAsManyNamesAsTheyCarry)
{
    // Bit 3 of word 8 is slot 8 * 32 + 3 = 259, the last of 260. In the short reply 0x1F marks
    // slots 0 to 4, but only three names arrive, so the list ends at slot 2. Seven words hold 7 *
    // 32 = 224 bits, so slot 223 is the last that can be marked and 224 onwards must read as free
    // without going past the words.
    const std::vector<IrCase> cases = {
        { "advanced: 16 words before the names",
          true,
          260,
          std::vector<uint32_t> (16, 0),
          {},
          260,
          {},
          { 0 } },
        { "advanced: a bit of word 8",
          true,
          260,
          { 0, 0, 0, 0, 0, 0, 0, 0, 1u << 3 },
          {},
          260,
          { 259 },
          { 258 } },
        { "cut short after 3 names", false, 5, { 0x1F }, 3, 3, { 0, 2 }, {} },
        { "slots past the 7 words are free",
          false,
          300,
          std::vector<uint32_t> (7, 0xFFFFFFFFu),
          {},
          300,
          { 0, 223 },
          { 224, 299 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        IrInfo info;
        info.slotCount = c.slotCount;
        info.words = c.words;
        info.names = slotNames (c.slotCount);
        info.namesSent = c.namesSent;
        const auto list = readIr (info, c.advanced);

        ASSERT_EQ (list.entries.size(), c.entries);
        // The names follow the words in the reply, so a wrong word count would shift them. The
        // first and last names together show that reading began and ended at the right place.
        EXPECT_EQ (list.entries[0].name, "IR0");
        EXPECT_EQ (list.entries.back().name, "IR" + std::to_string (c.entries - 1));
        for (const auto i : c.occupied)
            EXPECT_TRUE (list.isOccupied (i)) << i;
        for (const auto i : c.free)
            EXPECT_FALSE (list.isOccupied (i)) << i;
    }
}

TEST_F (NotificationsTest, TheIrListenerRebuildsTheList)
{
    IrInfo info;
    info.slotCount = 2;
    // The value 2 is bit 1, so slot 1 ("B") is taken and slot 0 is free.
    info.words = { 2 };
    info.names = { "A", "B" };
    model.effects().setIrInfo (info);
    // Nothing here requests the list: the device's message alone makes the controller rebuild it,
    // and the callback tells when it can be read.
    model.effects().sendIrListener (false);
    ASSERT_TRUE (delegate.waitFor ("irListChanged", 1));
    const auto list = controller->getIrSlots();
    ASSERT_EQ (list.entries.size(), 2u);
    EXPECT_TRUE (list.isOccupied (1));
}

TEST_F (NotificationsTest, AsyncModeIsAnsweredOnceAndLocksTheViewsBeforeTheHandlerReturns)
{
    model.effects().send (Notice::asyncIn);
    ASSERT_TRUE (delegate.waitFor ("deviceUiLockChanged", 1));
    ASSERT_TRUE (device.waitForReceived (1));
    // Waiting for idle after the first message gives a second answer time to show up; without it
    // the counts of one would prove little.
    ASSERT_TRUE (device.waitForIdle());
    EXPECT_EQ (countReceived (respondenceSend), 1u);
    EXPECT_EQ (received().size(), 1u);
    EXPECT_EQ (delegate.events ("deviceUiLockChanged")[0].code, TonewrightDeviceDelegate::UiLock::locked);
}

struct NoticeCase
{
    Notice notice;
    const char* callback;
    int code;
};

TEST_F (NotificationsTest, EachNoticeReachesItsCallbackWithItsCode)
{
    using D = TonewrightDeviceDelegate;
    const std::vector<NoticeCase> cases = {
        { Notice::asyncOut, "deviceUiLockChanged", D::UiLock::unlocked },
        { Notice::uiLocked, "deviceUiLockChanged", D::UiLock::locked },
        { Notice::uiUnlocked, "deviceUiLockChanged", D::UiLock::unlocked },
        { Notice::tapIn, "deviceModeChanged", D::DeviceMode::tapEntered },
        { Notice::tapOut, "deviceModeChanged", D::DeviceMode::tapLeft },
        { Notice::updaterDone, "progressChanged", D::Progress::done },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.callback + std::string (" ") + std::to_string (c.code));
        // Several rows share a callback, so the wait is for one more call than before this row,
        // and the newest event is then the row's own.
        const auto before = delegate.count (c.callback);
        model.effects().send (c.notice);
        ASSERT_TRUE (delegate.waitFor (c.callback, before + 1));
        EXPECT_EQ (delegate.events (c.callback).back().code, c.code);
    }
    EXPECT_FLOAT_EQ (delegate.events ("progressChanged").back().fraction, 1.0f);
}

TEST_F (NotificationsTest, PowerDownAndFileRequestsAreHandedOn)
{
    const auto powerDownDone = hexBytes ("F0 52 00 6E 64 2D F7");
    model.effects().send (Notice::powerDown);
    // The answer is searched for among all messages, as others may have been sent around it.
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            const auto sent = received();
            return std::find (sent.begin(), sent.end(), powerDownDone) != sent.end();
        }));

    // "f_open" from the device: the listener starts the receive, and the file lands.
    const auto target = PlatformFolders::documents().getChildFile ("VORN K615").getChildFile ("PATCH.BIN");
    // A file left from an earlier run could pass for the result, so it goes first.
    target.deleteFile();
    Bytes contents (1000);
    // The pattern repeats only after 256 bytes, because 7 is odd, so a lost or doubled byte shows
    // up in the comparison.
    for (size_t i = 0; i < contents.size(); ++i)
        contents[i] = (uint8_t) (i * 7);
    model.startFileTransfer ("PATCH.BIN", contents);
    ASSERT_TRUE (model.waitForTransfer());
    // The file is read only after the model has seen the transfer through to its end and a close
    // status of 0.
    ASSERT_TRUE (pumpUntil ([this] { return model.transfer().updaterDone; }));
    EXPECT_EQ (model.transfer().closeStatus, 0);

    juce::MemoryBlock stored;
    ASSERT_TRUE (target.loadFileAsData (stored));
    EXPECT_EQ (toBytes (stored), contents);
}

TEST_F (NotificationsTest, APreselectionAndTheLooperAreStored)
{
    // The layout is written straight into the model, because a preselection names bank, page and
    // number and needs it to become an index.
    controller->withModel (
        [] (ControllerModel& m)
        {
            m.patchBank.patchesPerBank = 10;
            m.patchBank.patchesPerPage = 5;
            m.patchBank.patchCount = 50;
        });
    model.effects().sendPreselect (2, 1, 3);
    ASSERT_TRUE (delegate.waitFor ("patchEvent", 1));
    EXPECT_EQ (delegate.events ("patchEvent")[0].code,
               TonewrightDeviceDelegate::PatchEvent::patchPreselected);
    // A second bank with the same layout gives the expected index: 2 * 10 + 1 * 5 + 3 = 28.
    PatchBank bank;
    bank.patchesPerBank = 10;
    bank.patchesPerPage = 5;
    bank.patchCount = 50;
    EXPECT_EQ (controller->withModel ([] (const ControllerModel& m) { return m.patchBank.pendingIndex; }),
               (int32_t) patchAddressToIndex (bank, 2, 1, 3));

    // 300 does not fit in one byte; read as a single byte it would come out as 44.
    model.effects().sendLooperInfo ({ 1, 2, 3, 4, 5 }, 6, 300, 7);
    ASSERT_TRUE (delegate.waitFor ("rhythmLooperInfoReceived", 1));
    const auto looper = controller->getLooperInfo();
    EXPECT_EQ (looper.stateBytes[4], 5);
    EXPECT_EQ (looper.value1, 6u);
    EXPECT_EQ (looper.value2, 300);
    EXPECT_EQ (looper.value3, 7u);
}

TEST_F (NotificationsTest, AReconnectRequestTakesTheDeviceDownAndThePresenceCheckBringsItBack)
{
    // The old error and the cleared flag are planted here so that the end of the test can show
    // that the reconnect resets both.
    controller->addError ("an earlier failure");
    controller->enabled = false; // as an operation that was cut short leaves it

    model.effects().send (Notice::reconnect);
    // Looks through the states that were set, not the current one, since the controller may
    // already be past Disconnected.
    ASSERT_TRUE (pumpUntil (
        [this]
        {
            const auto states = controller->statesSet();
            return std::find (states.begin(), states.end(), DeviceState::Disconnected) != states.end();
        }));
    // Connected alone is not enough: the checks below need the connect to have finished its work
    // too.
    ASSERT_TRUE (pumpUntil (
        [this]
        { return controller->getState() == DeviceState::Connected && !controller->isConnectRunning(); }));

    EXPECT_TRUE (controller->getErrors().empty());
    // A drop the device asked for must not count as the user's own disconnection.
    EXPECT_FALSE (controller->isUserDisconnected());
    EXPECT_TRUE (controller->enabled.load());
}

TEST_F (NotificationsTest, AScanOfAllRecordsWaitsAsLongAsTheTimingTableAllows)
{
    std::vector<DeviceEffectEngine::ParamRecord> records;
    // The process number keeps the names apart from those of another run, unless the two numbers
    // agree modulo 1000.
    for (int i = 0; i < 8; ++i)
        records.push_back (
            { "SCAN" + std::to_string (i) + "_" + std::to_string (::getpid() % 1000) + ".VF2", 0, {} });
    model.effects().setParamRecords (records);
    // Eight records and the end make nine requests, at least 180 ms at this delay. A single reply
    // comes within the 40 ms set below, so the scan fails because the time-out covers it as a
    // whole.
    device.delayReplies (20);

    // A device slower than the table's time-out is given up on part way.
    Timing::get().fxParamInfoTimeoutMs = 40;
    DebugLogCapture log;
    model.effects().send (Notice::scanAll);
    ASSERT_TRUE (pumpUntil ([&] { return log.contains ("Scan of the effect parameter records failed"); }));
    // No request may still be under way when the count is read, as it is also the starting point
    // for the second scan.
    ASSERT_TRUE (device.waitForIdle());
    EXPECT_LT (model.effects().recordRequests(), 9);

    // With the connect's allowance the scan reads every record, and the end.
    Timing::get().fxParamInfoTimeoutMs = 15000;
    // The first scan's requests stay in the count, so the second is measured by the difference.
    const auto before = model.effects().recordRequests();
    model.effects().send (Notice::scanAll);
    ASSERT_TRUE (pumpUntil ([&] { return model.effects().recordRequests() - before == 9; }));
}
} // namespace
