/*
 * Runs file commands through the controller against a simulated device, then checks both ends: the
 * exact messages the device received and what its flash or the controller holds afterwards. The
 * fixture connects first, and its read and write helpers build the requests. A write goes out as
 * an open, chunks of up to 760 bytes and a close, with a request for the next answer after the
 * open and after each chunk. Failures are injected by capacity, by the position of a message or by
 * scripted replies, and the tests then look for the close and for handles left open. The last test
 * reverses the roles, with the device sending and the controller acknowledging.
 */
#include "ControllerFixture.h"
#include "controller/TWCommandIds.h"
#include "device/SysExMessage.h"
#include "support/DeviceCodec.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

// The controller's side of the device's flash file system, against the device model's flash: figures,
// searches, chunked reads and writes with their exact bytes, and a transfer that the device starts.

namespace
{
namespace Id = TWCommandIds;

// The first handle the flash hands out, 0x12345678, in five groups.
const std::string handle = "78 2C 51 11 01";
// The five bytes after 03 are the status in groups of seven bits, lowest group first; all zero
// means success.
const std::string statusOk = "F0 52 00 6E 60 03 00 00 00 00 00 F7";
// The host sends this to fetch the device's next pending answer: the status after an open or a
// chunk, or the data packet after a read's chunk header.
const std::string next = "F0 52 00 6E 60 05 00 F7";

/** File data with every top bit pattern. */
Bytes pattern (size_t length, uint8_t seed = 0)
{
    // The factor 37 is odd, so the bytes repeat only after 256 positions. A chunk of 760 bytes is
    // no multiple of 256, so swapped or repeated chunks show up as different data. The seed sets
    // files apart.
    Bytes data (length);
    for (size_t i = 0; i < length; ++i)
        data[i] = (uint8_t) (i * 37 + seed);
    return data;
}

// The count is clamped to the message size, so a short message gives a shorter text instead of a
// read past its end.
std::string prefixHex (const Bytes& message, size_t count)
{
    return toHex (
        Bytes (message.begin(), message.begin() + (std::ptrdiff_t) std::min (count, message.size())));
}

// The mode is written as one digit after a fixed 0, so only 0 to 9 give a valid byte. The tests
// use 1 for writing, while readFile puts 2 in its request.
std::string openHex (int mode, const std::string& name)
{
    Bytes field;
    // Thirteen bytes hold a name of at most 12 characters and its terminator.
    appendFixedText (field, name, 13);
    return "F0 52 00 6E 60 20 0" + std::to_string (mode) + " " + zeroHex (9) + " " + toHex (field) + " F7";
}

// Both sides are compared as hex text from the same formatter, so the spacing of the given prefix
// does not matter. A message shorter than the prefix cannot match. A prefix that includes the
// closing F7 matches only the whole message.
size_t countWithPrefix (const std::vector<Bytes>& messages, const std::string& prefix)
{
    const auto bytes = hexBytes (prefix);
    return (size_t) std::count_if (messages.begin(), messages.end(),
                                   [&] (const Bytes& m)
                                   { return prefixHex (m, bytes.size()) == toHex (bytes); });
}

class FileSystemFixture : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        connectDevice();
    }

    /** Reads the file with the size the caller expects; the run as it ended. */
    Command* readFile (const std::string& name, uint32_t expectedSize)
    {
        // The request data is 14 bytes: the mode, then the 13-byte name field. The expected size
        // travels separately in param and decides when the read stops asking for chunks.
        CommandRequest request;
        request.commandId = Id::fsRead;
        request.param = expectedSize;
        request.data.assign (1, 2); // open for reading
        const auto field = SysExMessage::terminatedTextField (name, 13);
        request.data.insert (request.data.end(), field.begin(), field.end());
        return controller->executeCommand (request);
    }

    Command* writeFile (const std::string& name, const Bytes& contents, bool release = false)
    {
        // With release set, the heap block is handed over and nothing here touches or frees it
        // again. Otherwise the controller gets the address of the fixture's member, which must
        // stay unchanged until the command has ended; the next such call overwrites it.
        if (release)
            return controller->writeFileToDevice (name, false, true,
                                                  new juce::MemoryBlock (toBlock (contents)), 0);
        block = toBlock (contents);
        return controller->writeFileToDevice (name, false, false, &block, 0);
    }

    juce::MemoryBlock block;
};
} // namespace

TEST_F (FileSystemFixture, ThousandByteWriteGoesOutInTwoPackedChunksAndReadsBack)
{
    const auto data = pattern (1000);
    auto* run = writeFile ("TEST.BIN", data);
    EXPECT_EQ (run->getState(), CommandState::Completed);
    EXPECT_EQ (run->request.param, 1001u) << "the position passes the end once, then the close goes out";

    // Seven messages: open, next, 760 bytes, next, 240 bytes, next, close. The connection traffic
    // from SetUp is not among them.
    const auto sent = received();
    ASSERT_EQ (sent.size(), 7u);
    EXPECT_EQ (toHex (sent[0]), toHex (hexBytes (openHex (1, "TEST.BIN"))));
    EXPECT_EQ (toHex (sent[1]), toHex (hexBytes (next)));
    // The length 760 is 5 * 128 + 120, hence 78 05 with the low group first; the 240 below is 1 *
    // 128 + 112, hence 70 01.
    EXPECT_EQ (prefixHex (sent[2], 16), "F0 52 00 6E 60 23 " + handle + " 78 05 00 00 00");
    // Packing adds one byte for every started group of seven: 760 / 7 rounds up to 109, and 240 /
    // 7 to 35.
    EXPECT_EQ (sent[2].size(), 6 + 10 + (760 + 109) + 5 + 1u) << "handle, length, packed chunk, CRC";
    EXPECT_EQ (toHex (sent[3]), toHex (hexBytes (next)));
    EXPECT_EQ (prefixHex (sent[4], 16), "F0 52 00 6E 60 23 " + handle + " 70 01 00 00 00");
    EXPECT_EQ (sent[4].size(), 6 + 10 + (240 + 35) + 5 + 1u);
    EXPECT_EQ (toHex (sent[5]), toHex (hexBytes (next)));
    EXPECT_EQ (toHex (sent[6]), toHex (hexBytes ("F0 52 00 6E 60 21 " + handle + " F7")));

    auto& flash = model.flash();
    EXPECT_EQ (flash.file ("TEST.BIN"), data);
    EXPECT_EQ (flash.openHandleCount(), 0u);
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE (model.protocolErrors().empty()) << model.protocolErrors().front();

    auto* read = readFile ("TEST.BIN", 1000);
    EXPECT_EQ (toBytes (read->context.data), data);
    EXPECT_EQ (read->context.count, 1000u);
}

TEST_F (FileSystemFixture, WritesOfEverySizeArriveWholeWhoeverOwnsTheBlock)
{
    struct Case
    {
        size_t length;
        bool release;
    };
    // The lengths sit around the chunk limit: nothing at all, a single byte, one below, exactly
    // one chunk, one above and exactly two chunks. Ownership alternates so that both paths see
    // short and long data.
    const Case cases[] = { { 0, false },  { 1, true },    { 759, false },
                           { 760, true }, { 761, false }, { 1520, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        const auto name = "F" + std::to_string (c.length) + ".BIN";
        const auto data = pattern (c.length, (uint8_t) c.length);
        writeFile (name, data, c.release);
        EXPECT_EQ (model.flash().file (name), data);
    }
    EXPECT_EQ (model.flash().openHandleCount(), 0u);
    EXPECT_TRUE (model.protocolErrors().empty()) << model.protocolErrors().front();
}

TEST_F (FileSystemFixture, ReadAsksAgainUntilTheExpectedSizeHasArrived)
{
    // The file is three chunks long, so the end of the file cannot be what stops the read after
    // two.
    const auto data = pattern (3 * 760, 5);
    model.flash().putFile ("FLST_SEQ.VN2", data);

    auto* run = readFile ("FLST_SEQ.VN2", 1500);
    // 760 is still below 1500, so a second chunk is requested; 1520 is not, so the read ends. The
    // surplus 20 bytes are kept, not cut to the expected size.
    EXPECT_EQ (run->context.count, 1520u);
    EXPECT_EQ (toBytes (run->context.data), Bytes (data.begin(), data.begin() + 1520));

    const auto sent = received();
    EXPECT_EQ (countWithPrefix (sent, "F0 52 00 6E 60 22 " + handle + " 78 05 00 00 00 F7"), 2u)
        << "twice, and none after count 1520";
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (toHex (sent.back()), toHex (hexBytes ("F0 52 00 6E 60 21 " + handle + " F7")));
    EXPECT_EQ (model.flash().openHandleCount(), 0u);
}

TEST_F (FileSystemFixture, FullStorageIsReportedOnceThenTheFileIsClosedAndTheWriteFails)
{
    auto& flash = model.flash();
    // The limit is relative to what is already stored. The first 760 bytes fit into the 1000 free
    // ones; the remaining 740 do not fit into the 240 left.
    flash.setCapacity (flash.used() + 1000);

    try
    {
        writeFile ("BIG.VF2", pattern (1500), true);
        ADD_FAILURE() << "the write succeeded";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ (std::string (e.what()), "ERROR executing command : FFS Write - Error");
    }

    const auto sent = received();
    ASSERT_EQ (sent.size(), 6u);
    // 64 05 is 5 * 128 + 100, the 740 bytes of the refused second chunk.
    EXPECT_EQ (prefixHex (sent[4], 16), "F0 52 00 6E 60 23 " + handle + " 64 05 00 00 00");
    EXPECT_EQ (toHex (sent[5]), toHex (hexBytes ("F0 52 00 6E 60 21 " + handle + " F7")))
        << "the close comes next";
    EXPECT_EQ (flash.openHandleCount(), 0u);
    // The chunk accepted before the failure stays in the flash; the failed write does not remove
    // the partial file.
    EXPECT_EQ (flash.file ("BIG.VF2")->size(), 760u);

    ASSERT_TRUE (delegate.waitFor ("effectStorageStatus", 1));
    // Waiting ends at the first report. Draining afterwards lets a second one arrive, so that the
    // count of exactly one means something.
    drainBroadcasts();
    const auto reports = delegate.events ("effectStorageStatus");
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].code, 0) << "storage full";
}

TEST_F (FileSystemFixture, AChunkTheDeviceRefusesClosesTheFileAndFailsTheWrite)
{
    // The open, its status, then the first chunk: answered with a CRC error.
    model.faults().answerWithCode (3, DeviceFlash::crcError);
    EXPECT_THROW (writeFile ("CRC.VF2", pattern (100)), std::runtime_error);

    const auto sent = received();
    // Open, next, the refused chunk, close: no further request for a status goes out between the
    // refusal and the close.
    ASSERT_EQ (sent.size(), 4u);
    EXPECT_EQ (toHex (sent[3]), toHex (hexBytes ("F0 52 00 6E 60 21 " + handle + " F7")));
    EXPECT_EQ (model.flash().openHandleCount(), 0u);
    // Pending broadcasts are delivered first, as a report still queued would let the zero count
    // pass wrongly. Only full storage is reported this way, not a CRC error.
    drainBroadcasts();
    EXPECT_EQ (delegate.count ("effectStorageStatus"), 0u);
}

TEST_F (FileSystemFixture, FileNamesTheFieldCannotEndAreRefusedBeforeAnythingIsSent)
{
    // Exactly 12 characters is the longest name that is accepted; the one below has 13.
    writeFile ("ABCDEFGH.VF2", pattern (10));
    EXPECT_TRUE (model.flash().exists ("ABCDEFGH.VF2"));
    // Drops the messages of the accepted write, so that the final check covers only the refused
    // ones.
    device.clearReceived();

    const std::string tooLong = "ABCDEFGHI.VF2";
    const std::string text = "ERROR writing file to device : name longer than 12 characters - " + tooLong;
    for (const bool release : { false, true })
    {
        SCOPED_TRACE (release);
        try
        {
            writeFile (tooLong, pattern (10), release);
            ADD_FAILURE() << "the name was taken";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()), text);
        }
        EXPECT_EQ (controller->getLastError(), text);
    }
    EXPECT_TRUE (received().empty());
}

TEST_F (FileSystemFixture, FindGivesTheNameAndSizeAndAMissingFileFails)
{
    model.flash().putFile ("FLST_SEQ.VN2", pattern (1234));

    auto* found = run (Id::fsFind, "FLST_SEQ.VN2");
    EXPECT_EQ (found->context.text, "FLST_SEQ.VN2");
    EXPECT_EQ (found->context.value, 1234u);

    EXPECT_THROW (run (Id::fsFind, "NOPE.VF2"), std::runtime_error);
}

TEST_F (FileSystemFixture, FiguresAreStoredInTheirPlaces)
{
    auto& flash = model.flash();
    // Distinct figures make any mix-up visible. The identity does not keep the flash's order: 2
    // comes to place 0, 3 to place 1, 1 to place 2, and 4 stays last.
    flash.setInfoFigures ({ 1, 2, 3, 4 });
    flash.setDescriptor ({ 7, 8, 0x0FFFFFFF });
    flash.setReportedSpace (DeviceFlash::Space{ 100000, 25000 });

    run (Id::fsInfoRead);
    run (Id::fsGetDescriptor);
    run (Id::fsSpace);

    const auto identity = controller->getDeviceIdentity();
    // InfoRead sends value 3, 1, 2, 4 of the stored ones.
    EXPECT_EQ (identity.infoReadValues, (std::array<uint16_t, 4>{ 2, 3, 1, 4 }));
    EXPECT_EQ (identity.descriptorValues, (std::array<uint32_t, 3>{ 7, 8, 0x0FFFFFFF }));
    EXPECT_EQ (identity.spaceTotal, 100000u);
    EXPECT_EQ (identity.spaceFree, 25000u);
}

TEST_F (FileSystemFixture, ABadStatusFailsTheFiguresCommands)
{
    for (const auto id : { Id::fsInfoRead, Id::fsGetDescriptor, Id::fsSpace })
    {
        SCOPED_TRACE (id);
        // The request is answered, the status after it is a disk error.
        model.faults().answerWithCode (2, DeviceFlash::diskAccessError);
        EXPECT_THROW (run (id), std::runtime_error);
        // Removes the fault so that the next command starts with its own count of messages.
        model.faults().clear();
    }
}

TEST_F (FileSystemFixture, AReadDataPacketTooShortForItsChecksumFailsTheRead)
{
    // The whole exchange by rules: open, status, chunk header, then a data packet of two bytes.
    device.replyTo ("F0 52 00 6E 60 20 ...",
                    { hexBytes ("F0 52 00 6E 60 04 20 00 00 04 00 01 00 00 00 00 00 00 00 00 00 F7") });
    // The header promises 78 05, which is 760 bytes, but the packet that follows carries two.
    device.replyTo ("F0 52 00 6E 60 22 ...",
                    { hexBytes ("F0 52 00 6E 60 04 22 00 00 04 00 78 05 00 00 00 F7") });
    device.replyTo ("F0 52 00 6E 60 21 ...", { hexBytes (statusOk) });
    // The counter is shared so that copies of the responder count together, and atomic in case
    // replies are made on another thread.
    auto nexts = std::make_shared<std::atomic<int>> (0);
    device.respondTo (
        next,
        [nexts] (const Bytes&)
        {
            // The first request fetches the status of the open and the second the data packet;
            // later ones get a good status.
            return std::vector<Bytes>{ ++*nexts == 2 ? hexBytes ("F0 52 00 6E 60 04 22 00 00 04 00 01 02 F7")
                                                     : hexBytes (statusOk) };
        });

    EXPECT_THROW (readFile ("SHORT.BIN", 760), std::runtime_error);
    // The call threw and returned no command, so the detailed text is read from the command
    // itself. Its size of 12 is the 14-byte packet without F0 and F7.
    const auto* read = controller->getCommandManager().findCommand (Id::fsRead);
    EXPECT_EQ (read->getLastError(), "ERROR: malformed message, read data packet of FFS Read, data size: 12");
}

TEST_F (FileSystemFixture, ATransferTheDeviceStartsIsAcknowledgedChunkByChunk)
{
    const auto home = TestEnvironment::home();
    // An ordinary file used as a parent folder makes creating anything below it fail.
    const auto notAFolder = home.getChildFile ("not-a-folder");
    ASSERT_TRUE (notAFolder.replaceWithData ("x", 1));
    const auto folder = home.getChildFile ("received");
    ASSERT_TRUE (folder.createDirectory());

    struct Case
    {
        const char* what;
        juce::File file;
        std::vector<uint32_t> acknowledged;
        int32_t closeStatus;
        const char* closeAnswer;
    };
    // A file that cannot be written does not abort the transfer: both chunks still arrive, each is
    // acknowledged with length 0, and the close answers -1. As 32 bits that is four groups of 7F
    // and the top four bits as 0F.
    const Case cases[] = {
        { "into a file", folder.getChildFile ("PATCH.VF2"), { 760, 240 }, 0, "00 00 00 00 00" },
        { "into a file that cannot be written",
          notAFolder.getChildFile ("PATCH.VF2"),
          { 0, 0 },
          -1,
          "7F 7F 7F 7F 0F" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        device.clearReceived();
        const auto contents = pattern (1000, 9);
        // The test plays the host's side itself, so the device does not announce the file.
        model.startFileTransfer ("PATCH.VF2", contents, 1, false);

        // What the host answers the device's open with: 20, 14-bit 0 and 4, its file id, status 0.
        Bytes open{ 0x20 };
        DeviceCodec::put14 (open, 0);
        DeviceCodec::put14 (open, 4);
        DeviceCodec::put32 (open, 0x00020304);
        DeviceCodec::putSigned32 (open, 0);

        // The context keeps a pointer, so this copy has to outlive the command; the table entry is
        // const.
        auto file = c.file;
        CommandContext context;
        context.file = &file;
        context.workingBytes[5] = 1;
        CommandRequest request;
        request.commandId = Id::rewriteEffects;
        request.data = open;
        request.context = context;
        controller->executeCommand (request);

        ASSERT_TRUE (model.waitForTransfer());
        const auto transfer = model.transfer();
        EXPECT_FALSE (transfer.aborted);
        EXPECT_EQ (transfer.hostHandle, 0x00020304u);
        EXPECT_EQ (transfer.sentLengths, (std::vector<uint32_t>{ 760, 240 }));
        EXPECT_EQ (transfer.acknowledgedLengths, c.acknowledged);
        EXPECT_EQ (transfer.closeStatus, c.closeStatus);

        const auto sent = received();
        ASSERT_FALSE (sent.empty());
        EXPECT_EQ (toHex (sent.back()),
                   toHex (hexBytes (std::string ("F0 52 00 6E 60 03 ") + c.closeAnswer + " F7")));
        if (c.closeStatus == 0)
        {
            juce::MemoryBlock stored;
            ASSERT_TRUE (c.file.loadFileAsData (stored));
            EXPECT_EQ (toBytes (stored), contents);
        }
    }
    EXPECT_TRUE (model.protocolErrors().empty()) << model.protocolErrors().front();
}
