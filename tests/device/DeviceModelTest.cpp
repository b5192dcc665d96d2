/*
 * Most tests send raw bytes through PortHost over the virtual ports, let the DeviceModel behind
 * the SimulatedDevice answer, and compare the replies as hex text. A file-system exchange usually
 * has two turns: the host sends a request and gets a packet, then sends 60 05 00 and gets the
 * status. That status has to be taken, since the model tracks what is due and reports requests
 * that come out of turn. The model keeps files, handles and fault counters between messages, so
 * the steps of a test build on each other. The last test repeats the exchanges through the host's
 * own command queue.
 */
#include "support/DeviceModel.h"
#include "device/CommandManager.h"
#include "device/CommandRegistry.h"
#include "device/SysExCodecs.h"
#include "support/DeviceCodec.h"
#include "support/FixtureBytes.h"
#include "support/MidiBytes.h"
#include "support/SimulatedDevice.h"
#include "support/SimulatedDevicePorts.h"
#include "support/VirtualMidiBackend.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The device model, driven through the virtual MIDI ports with byte strings worked out by hand from the
// device's side of the protocol; where the host's queue can run an exchange without the controller,
// through the queue and the registry too.

namespace
{
using Device = SimulatedDevice;
using Order = SimulatedDevice::ModelOrder;

/** The host's end of the virtual ports: sends raw messages and collects what the device sends. */
class PortHost : public juce::MidiInputCallback
{
public:
    // The ports have to be plugged before this runs. A port that cannot be opened stays null and
    // send() then does nothing, which a test sees as a missing reply.
    PortHost (VirtualMidiBackend& b, Device& d, SimulatedDevicePorts& ports)
        : backend (b)
        , device (d)
    {
        input = backend.openInput (ports.inputId(), this);
        output = backend.openOutput (ports.outputId());
        if (input != nullptr)
            input->start();
    }

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        // Messages arrive while the test thread may be reading the list, so both sides take the
        // lock.
        std::lock_guard<std::mutex> guard (lock);
        got.push_back (rawBytesOf (message));
    }

    void send (const Bytes& bytes)
    {
        if (output != nullptr)
            output->sendMessageNow (juce::MidiMessage (bytes.data(), (int) bytes.size()));
    }

    /** What the device sent in answer, once it has nothing more to send. */
    std::vector<Bytes> exchange (const Bytes& request)
    {
        // The count is taken before sending. Taken afterwards, it could already include the
        // answer, which would then be left out of the result.
        const auto before = count();
        send (request);
        return since (before);
    }

    std::vector<Bytes> exchange (const std::string& hex) { return exchange (hexBytes (hex)); }

    size_t count()
    {
        std::lock_guard<std::mutex> guard (lock);
        return got.size();
    }

    /** Everything from message `before` on, once the device is idle and the ports have delivered. */
    std::vector<Bytes> since (size_t before)
    {
        // The device must be idle before the ports are flushed. In the other order, a message the
        // device sends after the flush could still be on its way when the list is copied.
        EXPECT_TRUE (device.waitForIdle());
        EXPECT_TRUE (backend.flush());
        std::lock_guard<std::mutex> guard (lock);
        // The start is capped at the size of the list, so a count that is too large gives an empty
        // result instead of an iterator past the end.
        return std::vector<Bytes> (got.begin() + (std::ptrdiff_t) std::min (before, got.size()), got.end());
    }

private:
    VirtualMidiBackend& backend;
    Device& device;
    std::mutex lock;
    std::vector<Bytes> got;
    std::unique_ptr<MidiBackend::OutputPort> output;
    // Declared last and so destroyed first: the input port is closed while the list and the mutex
    // its callback uses still exist.
    std::unique_ptr<MidiBackend::InputPort> input;
};

// Takes plain C strings and converts them at once. Callers may therefore pass c_str() of a
// temporary string, which lives until the end of the full expression.
std::vector<Bytes> hexList (std::initializer_list<const char*> messages)
{
    std::vector<Bytes> list;
    for (const auto* message : messages)
        list.push_back (hexBytes (message));
    return list;
}

// Replies are compared as text so that a failed check prints readable hex. An empty list gives an
// empty string, which is how a test expects no answer at all.
std::string show (const std::vector<Bytes>& messages)
{
    std::string text;
    for (const auto& message : messages)
        text += "[" + toHex (message) + "] ";
    return text;
}

Bytes join (std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());
    return all;
}

Bytes textField (const std::string& text, size_t width)
{
    Bytes field;
    appendFixedText (field, text, width);
    return field;
}

/** File data with every top bit pattern. */
Bytes pattern (size_t length, uint8_t seed = 0)
{
    Bytes data (length);
    // The factor 37 is odd, so the low byte runs through all 256 values before it repeats. Bytes
    // with the top bit set, such as 4 * 37 = 148, appear early and exercise the packing into seven
    // bits.
    for (size_t i = 0; i < length; ++i)
        data[i] = (uint8_t) (i * 37 + seed);
    return data;
}

/** A write request as the host builds it, packed and checked with the host's own codecs. */
Bytes hostWrite (const Bytes& handleGroups, const Bytes& chunk, uint32_t crcFlip = 0)
{
    // After the header come the handle, the unpacked length, the packed chunk and the checksum of
    // the unpacked bytes. Packing adds one byte for each seven or part of seven, so 760 bytes
    // become 760 + 109 = 869. A crcFlip other than zero inverts those bits of the checksum and
    // makes it wrong.
    Bytes message = join ({ hexBytes ("F0 52 00 6E 60 23"), handleGroups });
    appendUInt32As7Bit (message, (uint32_t) chunk.size());
    Bytes packed (chunk.size() + (chunk.size() + 6) / 7);
    encode8to7 (packed.data(), chunk.data(), chunk.size());
    message.insert (message.end(), packed.begin(), packed.end());
    appendUInt32As7Bit (message, calculateCrc32 (chunk.data(), chunk.size()) ^ crcFlip);
    message.push_back (0xF7);
    return message;
}

// The first handle the device hands out, 0x12345678, in five groups.
const char* const firstHandle = "78 2C 51 11 01";
const char* const statusOk = "F0 52 00 6E 60 03 00 00 00 00 00 F7";

class DeviceModelTest : public ::testing::Test
{
protected:
    // The ports are plugged first, because PortHost opens them in its constructor. The model is
    // attached before the host exists, so it is there for the first message.
    void SetUp() override
    {
        ports.plug();
        useModel (Order::RulesFirst);
        host = std::make_unique<PortHost> (backend, device, ports);
    }

    // The host closes its ports before the model goes, and the model goes while the device it was
    // built on still exists.
    void TearDown() override
    {
        host.reset();
        model.reset();
    }

    void useModel (Order order)
    {
        // The old model is destroyed before the new one is built, so two models are not attached
        // to the device at the same time. The new one starts with empty flash and cleared
        // counters, while rules set on the device itself remain.
        model.reset();
        model = std::make_unique<DeviceModel> (device, order);
        model->unplugWith (ports);
    }

    /** Opens name (13-byte field) for mode 1 or 2 and takes the status; the open packet is checked. */
    void open (const std::string& name, int mode, const char* handle = firstHandle)
    {
        // The default handle fits only the first open on a model. A later open gets the next
        // number, so its test has to pass those groups itself. The closing request for the status
        // leaves nothing due for the next step.
        const auto request = join ({ hexBytes ("F0 52 00 6E 60 20"), Bytes{ (uint8_t) mode }, Bytes (9, 0),
                                     textField (name, 13), hexBytes ("F7") });
        EXPECT_EQ (show (host->exchange (request)),
                   show (hexList (
                       { ("F0 52 00 6E 60 04 20 00 00 04 00 " + std::string (handle) + " 00 00 00 00 00 F7")
                             .c_str() })));
        EXPECT_EQ (show (host->exchange ("F0 52 00 6E 60 05 00 F7")), show (hexList ({ statusOk })));
    }

    VirtualMidiBackend backend;
    Device device;
    SimulatedDevicePorts ports{ backend, device };
    std::unique_ptr<DeviceModel> model;
    std::unique_ptr<PortHost> host;
};
} // namespace

TEST_F (DeviceModelTest, IdentityBlockAnswersFromItsSettings)
{
    struct Case
    {
        const char* what;
        std::function<void (DeviceIdentityBlock&)> set;
        const char* request;
        std::vector<std::string> expected;
    };
    // The masks are chosen to show the grouping. The model mask has bits 0, 7 and 63 set, which
    // are the lowest bits of groups 0, 1 and 9, so its ten groups read 01 01, seven zeros and 01.
    DeviceIdentityBlock::Support vfx;
    vfx.generationMask = 0x12345678;
    vfx.modelMask = 0x8000000000000081ull;
    vfx.levels[0] = 0xFF;
    vfx.levels[63] = 0x80;
    vfx.version = 3;
    const Case cases[] = {
        { "identity", {}, "F0 7E 00 06 01 F7", { "F0 7E 00 06 02 52 6E 00 10 00 31 2E 31 30 F7" } },
        { "identity to all devices",
          {},
          "F0 7E 7F 06 01 F7",
          { "F0 7E 00 06 02 52 6E 00 10 00 31 2E 31 30 F7" } },
        { "identity for another device", {}, "F0 7E 05 06 01 F7", {} },
        { "identity with a short version",
          [] (DeviceIdentityBlock& i)
          {
              // A version takes four bytes in the reply. The three characters of 2.1 are therefore
              // followed by a zero, where 1.10 fills the field.
              i.setDeviceId (0x6E000F01);
              i.setSystemVersion ("2.1");
          },
          "F0 7E 00 06 01 F7",
          { "F0 7E 00 06 02 52 6E 00 0F 01 32 2E 31 00 F7" } },
        { "identity on another reply channel",
          [] (DeviceIdentityBlock& i) { i.setReplyChannel (3); },
          "F0 7E 00 06 01 F7",
          { "F0 7E 03 06 02 52 6E 00 10 00 31 2E 31 30 F7" } },
        { "version request",
          [] (DeviceIdentityBlock& i)
          {
              // The reply joins three fields of four bytes, system, preset and panel version. Only
              // the middle one is short here, which shows that padding keeps the third in its
              // place.
              i.setPresetVersion ("0.9");
              i.setPanelVersion ("3.02");
          },
          "F0 52 00 6E 64 14 F7",
          { "F0 52 00 6E 64 15 31 2E 31 30 30 2E 39 00 33 2E 30 32 F7" } },
        { "support patch",
          [vfx] (DeviceIdentityBlock& i) { i.setSupportPatch (vfx); },
          "F0 52 00 6E 48 F7",
          { "F0 52 00 6E 47 78 2C 51 11 01 01 01 00 00 00 00 00 00 00 01 03 F7" } },
        // Level 0 = FF fills stream bits 0 to 7 (7F, then bit 0 of the next byte); level 63's top bit is
        // bit 511, bit 0 of the 74th byte.
        { "support VFX",
          [vfx] (DeviceIdentityBlock& i) { i.setSupportVfx (vfx); },
          "F0 52 00 6E 55 F7",
          { "F0 52 00 6E 54 78 2C 51 11 01 01 01 00 00 00 00 00 00 00 01 7F 01 " + zeroHex (71) +
            " 01 03 F7" } },
        { "emulation model",
          [] (DeviceIdentityBlock& i) { i.setEmulatedModel (0x6E000C02); },
          "F0 52 00 6E 58 02 F7",
          { "F0 52 00 6E 58 01 6E 00 0C 02 F7" } },
        { "sub check",
          [] (DeviceIdentityBlock& i) { i.setSubCheck (1); },
          "F0 52 00 6E 58 05 F7",
          { "F0 52 00 6E 58 06 01 F7" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets a new model, so settings made by one case, such as reply channel 3, do
        // not show in the next.
        useModel (Order::RulesFirst);
        if (c.set)
            c.set (model->identity());
        std::vector<Bytes> expected;
        for (const auto& message : c.expected)
            expected.push_back (hexBytes (message));
        EXPECT_EQ (show (host->exchange (c.request)), show (expected));
    }
}

TEST_F (DeviceModelTest, IdentitySettersRefuseWhatSysExCannotCarry)
{
    auto& identity = model->identity();
    // Each refused value has something that seven-bit data cannot hold: a byte of 80 or more in
    // the two model numbers, E9 in the text and 80 as the support version. The text 1.100 fails
    // for another reason, since five characters do not fit a field of four.
    EXPECT_THROW (identity.setDeviceId (0x6E801000), std::invalid_argument);
    EXPECT_THROW (identity.setEmulatedModel (0x800000), std::invalid_argument);
    EXPECT_THROW (identity.setSystemVersion ("1.100"), std::invalid_argument);
    EXPECT_THROW (identity.setPanelVersion (std::string ("1\xE9")), std::invalid_argument);
    DeviceIdentityBlock::Support support;
    support.version = 0x80;
    EXPECT_THROW (identity.setSupportVfx (support), std::invalid_argument);
    // A refused call must leave the earlier setting in place, here the default.
    EXPECT_EQ (identity.deviceId(), DeviceIdentityBlock::defaultDeviceId);
}

// Follows one file through open, two writes, close and flush. The expected bytes are spelled out,
// while the chunks are packed with the host's codecs, so both sides have to agree on the format.
TEST_F (DeviceModelTest, ThousandByteWriteAsTheDeviceSeesIt)
{
    const auto data = pattern (1000);
    const Bytes handle = hexBytes (firstHandle);

    // Open "TEST.BIN" for writing: mode 1, nine zeros, the name in 13 bytes.
    EXPECT_EQ (show (host->exchange ("F0 52 00 6E 60 20 01 00 00 00 00 00 00 00 00 00 "
                                     "54 45 53 54 2E 42 49 4E 00 00 00 00 00 F7")),
               show (hexList ({ "F0 52 00 6E 60 04 20 00 00 04 00 78 2C 51 11 01 00 00 00 00 00 F7" })));
    EXPECT_EQ (show (host->exchange ("F0 52 00 6E 60 05 00 F7")), show (hexList ({ statusOk })));

    // 760 bytes, then 240: 60 23, the handle, the length, the packed chunk and its CRC.
    const Bytes first (data.begin(), data.begin() + 760);
    const Bytes second (data.begin() + 760, data.end());
    const auto firstWrite = hostWrite (handle, first);
    // The length is in seven-bit groups, low group first: 78 05 is 120 + 5 * 128 = 760. The second
    // chunk's 70 01 is 112 + 128 = 240.
    ASSERT_EQ (toHex (Bytes (firstWrite.begin(), firstWrite.begin() + 16)),
               "F0 52 00 6E 60 23 78 2C 51 11 01 78 05 00 00 00");
    // The parts are 6 header bytes, 10 for handle and length, 760 data bytes with 109 packing
    // bytes, 5 checksum groups and the closing F7, 891 in all.
    EXPECT_EQ (firstWrite.size(), 6 + 10 + 760 + 109 + 5 + 1u);
    EXPECT_EQ (show (host->exchange (firstWrite)),
               show (hexList ({ "F0 52 00 6E 60 04 23 00 00 04 00 78 05 00 00 00 F7" })));
    EXPECT_EQ (show (host->exchange ("F0 52 00 6E 60 05 00 F7")), show (hexList ({ statusOk })));

    const auto secondWrite = hostWrite (handle, second);
    ASSERT_EQ (toHex (Bytes (secondWrite.begin() + 6, secondWrite.begin() + 16)),
               "78 2C 51 11 01 70 01 00 00 00");
    EXPECT_EQ (show (host->exchange (secondWrite)),
               show (hexList ({ "F0 52 00 6E 60 04 23 00 00 04 00 70 01 00 00 00 F7" })));
    EXPECT_EQ (show (host->exchange ("F0 52 00 6E 60 05 00 F7")), show (hexList ({ statusOk })));

    // Close and flush are single turns. Close is answered with a status at once, and flush with 60
    // 05 00 instead of a status packet, so neither is followed by a request for the status.
    EXPECT_EQ (show (host->exchange ("F0 52 00 6E 60 21 78 2C 51 11 01 F7")), show (hexList ({ statusOk })));
    EXPECT_EQ (show (host->exchange ("F0 52 00 6E 60 09 F7")),
               show (hexList ({ "F0 52 00 6E 60 05 00 F7" })));

    auto& flash = model->flash();
    EXPECT_EQ (flash.file ("TEST.BIN"), data);
    // Writing alone leaves changes pending; it is the flush that clears them. The handle must be
    // gone too, since an open one would make the device refuse later requests for this file.
    EXPECT_EQ (flash.openHandleCount(), 0u);
    EXPECT_EQ (flash.flushCount(), 1);
    EXPECT_FALSE (flash.hasUnflushedChanges());
    EXPECT_TRUE (model->protocolErrors().empty()) << model->protocolErrors().front();
}

// Checks the packing without the host's codecs, so an error shared by encoder and decoder would
// show here. The leading byte collects the top bits, the first data byte's at bit 6; only 82 has
// one, at bit 5, which gives 20.
TEST_F (DeviceModelTest, SmallWriteSpelledOutByHand)
{
    open ("A", 1);
    // 01 82 03 packs to 20 01 02 03; its CRC 0x91C0E7A9 travels as 29 4F 03 0E 09.
    EXPECT_EQ (show (host->exchange ("F0 52 00 6E 60 23 78 2C 51 11 01 03 00 00 00 00 20 01 02 03 "
                                     "29 4F 03 0E 09 F7")),
               show (hexList ({ "F0 52 00 6E 60 04 23 00 00 04 00 03 00 00 00 00 F7" })));
    EXPECT_EQ (model->flash().file ("A"), (Bytes{ 0x01, 0x82, 0x03 }));
}

TEST_F (DeviceModelTest, ReadsInChunksWithTheirChecksums)
{
    const auto data = pattern (1500, 5);
    model->flash().putFile ("FX.VF2", data);
    open ("FX.VF2", 2);

    Bytes received;
    // 760 (78 05), then the 740 left (64 05); each chunk: a header packet, then on "next" the data.
    for (const auto* length : { "78 05 00 00 00", "64 05 00 00 00" })
    {
        SCOPED_TRACE (length);
        EXPECT_EQ (
            show (host->exchange (std::string ("F0 52 00 6E 60 22 ") + firstHandle + " 78 05 00 00 00 F7")),
            show (
                hexList ({ (std::string ("F0 52 00 6E 60 04 22 00 00 04 00 ") + length + " F7").c_str() })));

        const auto packets = host->exchange ("F0 52 00 6E 60 05 00 F7");
        ASSERT_EQ (packets.size(), 1u);
        const auto& packet = packets[0];
        // Eleven header bytes, five checksum groups and F7 make 17. Anything longer holds packed
        // data, so the iterators and the subtraction below stay in range.
        ASSERT_GT (packet.size(), 17u);
        EXPECT_EQ (toHex (Bytes (packet.begin(), packet.begin() + 11)), "F0 52 00 6E 60 04 22 00 00 04 00");

        // With the host's codecs: the packed chunk runs up to the CRC's five groups.
        Bytes chunk (760);
        // The decoder returns the number of unpacked bytes. The buffer has room for a full chunk
        // and is cut to that number, so the checksum of the second chunk covers 740 bytes and not
        // the unused rest.
        const auto n = decode7to8 (chunk.data(), packet.data() + 11, packet.size() - 11 - 6);
        chunk.resize (n);
        Bytes crc (packet.end() - 6, packet.end() - 1);
        Bytes expectedCrc;
        appendUInt32As7Bit (expectedCrc, calculateCrc32 (chunk.data(), chunk.size()));
        EXPECT_EQ (toHex (crc), toHex (expectedCrc));
        received.insert (received.end(), chunk.begin(), chunk.end());
    }
    // The status is asked for just once, after the last chunk. Between the chunks the next read
    // request follows the data directly, and the model accepts that.
    EXPECT_EQ (show (host->exchange ("F0 52 00 6E 60 05 00 F7")), show (hexList ({ statusOk })));
    EXPECT_EQ (received, data);

    // At the end: -8.
    EXPECT_EQ (
        show (host->exchange (std::string ("F0 52 00 6E 60 22 ") + firstHandle + " 78 05 00 00 00 F7")),
        show (hexList ({ "F0 52 00 6E 60 03 78 7F 7F 7F 0F F7" })));
    EXPECT_EQ (show (host->exchange ("F0 52 00 6E 60 21 78 2C 51 11 01 F7")), show (hexList ({ statusOk })));
    EXPECT_TRUE (model->protocolErrors().empty());
}

TEST_F (DeviceModelTest, ChunkWithAWrongChecksumIsRefusedAndNotWritten)
{
    open ("IR.WAV", 1);
    const auto chunk = pattern (100);
    // Negative codes travel as the 32 bits of the number in five groups, of which the last has
    // four bits. So -100, or FFFFFF9C, becomes 1C 7F 7F 7F 0F.
    EXPECT_EQ (show (host->exchange (hostWrite (hexBytes (firstHandle), chunk, 1))),
               show (hexList ({ "F0 52 00 6E 60 03 1C 7F 7F 7F 0F F7" }))); // -100
    // The open has already created the file, so it exists but is empty. The handle stays valid
    // after the refusal, which is what lets the host repeat the chunk.
    EXPECT_EQ (model->flash().file ("IR.WAV"), Bytes{});

    // The same chunk sent again with its right checksum goes through.
    EXPECT_EQ (show (host->exchange (hostWrite (hexBytes (firstHandle), chunk))),
               show (hexList ({ "F0 52 00 6E 60 04 23 00 00 04 00 64 00 00 00 00 F7" })));
    EXPECT_EQ (model->flash().file ("IR.WAV"), chunk);
}

TEST_F (DeviceModelTest, WriteBeyondTheCapacityGetsNotEnoughSpace)
{
    auto& flash = model->flash();
    flash.putFile ("OLD.VF2", pattern (500));
    flash.setCapacity (1000);
    // OLD.VF2 takes 500 of the 1000 bytes, so 501 more are one too many. Files placed by a test
    // are held to the same capacity as those the host writes.
    EXPECT_THROW (flash.putFile ("BIG.VF2", pattern (501)), std::length_error);

    open ("NEW.VF2", 1);
    // The chunk of 760 does not fit the 500 bytes left and is refused whole; no part of it is
    // stored. That is why exactly 500 bytes can still be written afterwards.
    EXPECT_EQ (show (host->exchange (hostWrite (hexBytes (firstHandle), pattern (760)))),
               show (hexList ({ "F0 52 00 6E 60 03 7C 7F 7F 7F 0F F7" }))); // -4
    EXPECT_EQ (flash.file ("NEW.VF2"), Bytes{});

    // What fits still goes: 500 more bytes fill it exactly.
    EXPECT_EQ (show (host->exchange (hostWrite (hexBytes (firstHandle), pattern (500)))),
               show (hexList ({ "F0 52 00 6E 60 04 23 00 00 04 00 74 03 00 00 00 F7" })));
    EXPECT_EQ (show (host->exchange ("F0 52 00 6E 60 05 00 F7")), show (hexList ({ statusOk })));
    // Space: total 1000 (68 07), free 0.
    EXPECT_EQ (show (host->exchange ("F0 52 00 6E 60 29 F7")),
               show (hexList ({ "F0 52 00 6E 60 04 29 00 00 04 00 68 07 00 00 00 00 00 00 00 00 F7" })));
}

TEST_F (DeviceModelTest, MissingFileGetsFileNotFound)
{
    const auto name = toHex (textField ("NONE.VF2", 13));
    const char* const notFound = "F0 52 00 6E 60 03 7A 7F 7F 7F 0F F7"; // -6
    // Find, open for reading and unlink all need an existing file and report its absence with the
    // same code. It is an ordinary answer, so the list of protocol errors stays empty.
    for (const auto& request :
         { "F0 52 00 6E 60 25 00 00 " + name + " F7",
           "F0 52 00 6E 60 20 02 " + zeroHex (9) + " " + name + " F7", "F0 52 00 6E 60 24 " + name + " F7" })
    {
        SCOPED_TRACE (request);
        EXPECT_EQ (show (host->exchange (request)), show (hexList ({ notFound })));
    }
    EXPECT_TRUE (model->protocolErrors().empty());
}

TEST_F (DeviceModelTest, FindReportsTheNameAndSize)
{
    model->flash().putFile ("FLST_SEQ.VN2", pattern (1500));
    model->flash().putFile ("AMP.VF2", pattern (10));
    const auto name = toHex (textField ("FLST_SEQ.VN2", 13));

    // Asked for by pattern, the device replies with the full stored name. AMP.VF2 is there so that
    // a find that ignores the name could be noticed. The size 5C 0B is 92 + 11 * 128 = 1500.
    for (const auto& asked : { std::string ("FLST_SEQ.VN2"), std::string ("FLST*") })
    {
        SCOPED_TRACE (asked);
        EXPECT_EQ (show (host->exchange ("F0 52 00 6E 60 25 00 00 " + toHex (textField (asked, 13)) + " F7")),
                   show (hexList (
                       { ("F0 52 00 6E 60 04 25 00 00 04 00 00 00 00 00 " + name + " 00 00 5C 0B 00 00 00 F7")
                             .c_str() })));
        EXPECT_EQ (show (host->exchange ("F0 52 00 6E 60 05 00 F7")), show (hexList ({ statusOk })));
        // Find has its own closing request, which is sent after the status has been taken and is
        // answered with a status of its own.
        EXPECT_EQ (show (host->exchange ("F0 52 00 6E 60 27 F7")), show (hexList ({ statusOk })));
    }
}

TEST_F (DeviceModelTest, FileSystemFiguresAreSettable)
{
    auto& flash = model->flash();
    // These figures are 14-bit values in two groups, so 300 goes out as 2C 02. The largest
    // possible is 3FFF, hence 4000 is refused below.
    flash.setInfoFigures ({ 1, 2, 3, 300 });
    flash.setDescriptor ({ 0x12345678, 760, 0 });
    // The reported space replaces the computed one as it stands, even with more bytes free than
    // there are in total, so a test can present any figures to the host.
    flash.setReportedSpace (DeviceFlash::Space{ 1000, 1500 });
    EXPECT_THROW (flash.setInfoFigures ({ 0x4000, 0, 0, 0 }), std::invalid_argument);

    struct Case
    {
        const char* request;
        const char* packet;
    };
    const Case cases[] = {
        { "F0 52 00 6E 60 11 F7", "F0 52 00 6E 60 04 11 00 00 04 00 01 00 02 00 03 00 2C 02 F7" },
        { "F0 52 00 6E 60 02 F7",
          "F0 52 00 6E 60 04 02 00 00 04 00 00 00 00 00 78 2C 51 11 01 78 05 00 00 00 00 00 00 00 00 F7" },
        { "F0 52 00 6E 60 29 F7", "F0 52 00 6E 60 04 29 00 00 04 00 68 07 00 00 00 5C 0B 00 00 00 F7" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.request);
        EXPECT_EQ (show (host->exchange (c.request)), show (hexList ({ c.packet })));
        EXPECT_EQ (show (host->exchange ("F0 52 00 6E 60 05 00 F7")), show (hexList ({ statusOk })));
    }
}

TEST_F (DeviceModelTest, UnlinkRemovesAndFlushCommits)
{
    auto& flash = model->flash();
    flash.putFile ("MODEL.VRB", pattern (20));
    EXPECT_EQ (show (host->exchange ("F0 52 00 6E 60 24 " + toHex (textField ("MODEL.VRB", 13)) + " F7")),
               show (hexList ({ statusOk })));
    // The file is gone as soon as the unlink is answered, but the change counts as unflushed until
    // the flush request arrives.
    EXPECT_FALSE (flash.exists ("MODEL.VRB"));
    EXPECT_TRUE (flash.hasUnflushedChanges());
    EXPECT_EQ (show (host->exchange ("F0 52 00 6E 60 09 F7")),
               show (hexList ({ "F0 52 00 6E 60 05 00 F7" })));
    EXPECT_FALSE (flash.hasUnflushedChanges());
    EXPECT_EQ (flash.flushCount(), 1);
}

TEST_F (DeviceModelTest, MalformedAndOutOfTurnRequestsAreRefusedAndReported)
{
    model->flash().putFile ("OPEN.VF2", pattern (10));
    // The file stays open for writing through all cases. The last ones rely on that: reading
    // through its handle, opening it again and unlinking it are refused because of this handle.
    open ("OPEN.VF2", 1);

    struct Case
    {
        const char* what;
        std::string request;
        // Null means that the device must stay silent.
        const char* status;
        // Tells whether the refusal also counts as a protocol error. A request that is well formed
        // but not allowed, such as a read of 761 bytes, is refused without being reported.
        bool reported;
    };
    // The status groups stand for small negative codes: 7F is -1, 7E is -2, 7B is -5, 79 is -7 and
    // 1B is -101. A name of 13 characters fails because it fills the field and leaves no room for
    // a closing zero. In the wrongly packed write, three bytes need four packed ones, and only 20
    // 01 02 are sent.
    const Case cases[] = {
        { "next with nothing due", "F0 52 00 6E 60 05 00 F7", "7F 7F 7F 7F 0F", true },
        { "a 13-character name",
          "F0 52 00 6E 60 20 01 " + zeroHex (9) + " " + toHex (textField ("ABCDEFGHIJKLM", 13)) + " F7",
          "7E 7F 7F 7F 0F", true },
        { "open mode 3", "F0 52 00 6E 60 20 03 " + zeroHex (9) + " " + toHex (textField ("X", 13)) + " F7",
          "7E 7F 7F 7F 0F", false },
        { "a name field cut short", "F0 52 00 6E 60 24 41 00 F7", "7E 7F 7F 7F 0F", true },
        { "close of an unknown handle", "F0 52 00 6E 60 21 79 2C 51 11 01 F7", "7E 7F 7F 7F 0F", true },
        { "read through a write handle",
          std::string ("F0 52 00 6E 60 22 ") + firstHandle + " 78 05 00 00 00 F7", "7E 7F 7F 7F 0F", true },
        { "read of more than 760", std::string ("F0 52 00 6E 60 22 ") + firstHandle + " 79 05 00 00 00 F7",
          "1B 7F 7F 7F 0F", false },
        { "write of more than 760",
          std::string ("F0 52 00 6E 60 23 ") + firstHandle + " 79 05 00 00 00 00 00 00 00 00 F7",
          "1B 7F 7F 7F 0F", false },
        { "write packed to the wrong length",
          std::string ("F0 52 00 6E 60 23 ") + firstHandle + " 03 00 00 00 00 20 01 02 29 4F 03 0E 09 F7",
          "7B 7F 7F 7F 0F", true },
        { "open of a file open for writing",
          "F0 52 00 6E 60 20 02 " + zeroHex (9) + " " + toHex (textField ("OPEN.VF2", 13)) + " F7",
          "79 7F 7F 7F 0F", false },
        { "unlink of an open file", "F0 52 00 6E 60 24 " + toHex (textField ("OPEN.VF2", 13)) + " F7",
          "79 7F 7F 7F 0F", false },
        { "a status with no transfer", "F0 52 00 6E 60 03 00 00 00 00 00 F7", nullptr, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Errors add up over the cases, so each case compares the growth of the list and not its
        // size.
        const auto errorsBefore = model->protocolErrors().size();
        std::vector<Bytes> expected;
        if (c.status != nullptr)
            expected.push_back (hexBytes (std::string ("F0 52 00 6E 60 03 ") + c.status + " F7"));
        EXPECT_EQ (show (host->exchange (c.request)), show (expected));
        EXPECT_EQ (model->protocolErrors().size(), errorsBefore + (c.reported ? 1 : 0));
    }
}

TEST_F (DeviceModelTest, DeviceSendsAFileToTheHost)
{
    const auto contents = pattern (1000, 9);
    // The device sends the open by itself as soon as the transfer starts, so the count has to be
    // taken before that.
    const auto before = host->count();
    model->startFileTransfer ("PATCH.VF2", contents);
    // One transfer runs at a time; starting another before it has finished is a logic error.
    EXPECT_THROW (model->startFileTransfer ("OTHER.VF2", {}), std::logic_error);

    // f_open: the value 1, the size 1000 (68 07), the name in 12 bytes.
    EXPECT_EQ (show (host->since (before)),
               show (hexList ({ ("F0 52 00 6E 60 20 01 00 00 00 00 68 07 00 00 00 " +
                                 toHex (textField ("PATCH.VF2", 12)) + " F7")
                                    .c_str() })));

    // The host answers the open with its file id 0x00020304 (04 06 08 00 00) and status 0.
    const char* const hostId = "04 06 08 00 00";
    EXPECT_EQ (show (host->exchange (std::string ("F0 52 00 6E 60 04 20 00 00 04 00 ") + hostId +
                                     " 00 00 00 00 00 F7")),
               show (hexList ({ "F0 52 00 6E 60 05 00 F7" })));

    Bytes received;
    std::vector<std::string> lengths;
    for (int chunk = 0; chunk < 2; ++chunk)
    {
        SCOPED_TRACE (chunk);
        // The host's status 0 is what releases the next write. A chunk thus takes two turns:
        // status then write, and acknowledgement then 60 05 00.
        const auto writes = host->exchange (statusOk);
        ASSERT_EQ (writes.size(), 1u);
        const auto& write = writes[0];
        // Header and length take 16 bytes, checksum and F7 another 6. Even one data byte needs two
        // packed bytes, so the shortest possible write has 24.
        ASSERT_GT (write.size(), 23u);
        EXPECT_EQ (toHex (Bytes (write.begin(), write.begin() + 11)),
                   toHex (hexBytes (std::string ("F0 52 00 6E 60 23 ") + hostId)));
        lengths.push_back (toHex (Bytes (write.begin() + 11, write.begin() + 16)));

        // With the host's codecs: n from the groups, then n bytes unpacked, then the CRC.
        uint32_t n = 0;
        // Puts the length together from seven bits at a time, low group first: 78 05 gives 120 +
        // (5 << 7) = 760.
        for (int i = 0; i < 5; ++i)
            n |= (uint32_t) (write[11 + (size_t) i] & 0x7F) << (7 * i);
        Bytes chunkBytes (n);
        decode7to8Sized (chunkBytes.data(), write.data() + 16, n);
        // The length is checked against the bytes really sent. For the last chunk of 240 that is
        // 16 + 240 + 35 + 5 + 1 = 297.
        EXPECT_EQ (write.size(), 16 + (n + (n + 6) / 7) + 5 + 1);
        Bytes expectedCrc;
        appendUInt32As7Bit (expectedCrc, calculateCrc32 (chunkBytes.data(), n));
        EXPECT_EQ (toHex (Bytes (write.end() - 6, write.end() - 1)), toHex (expectedCrc));
        received.insert (received.end(), chunkBytes.begin(), chunkBytes.end());

        // The host's acknowledgement: 23, 14-bit 0 and 4, the length stored, signed 0.
        Bytes ack = hexBytes ("F0 52 00 6E 60 04 23 00 00 04 00");
        // The second acknowledgement reports 0 bytes stored with status 0. The device does not
        // send the chunk again but goes on to the close, and the record keeps 760 and 0.
        appendUInt32As7Bit (ack, chunk == 0 ? n : 0);
        appendInt32As7Bit (ack, 0);
        ack.push_back (0xF7);
        EXPECT_EQ (show (host->exchange (ack)), show (hexList ({ "F0 52 00 6E 60 05 00 F7" })));
    }
    EXPECT_EQ (lengths, (std::vector<std::string>{ "78 05 00 00 00", "70 01 00 00 00" }));
    EXPECT_EQ (received, contents);

    // With no data left, the same status that asked for a chunk before now brings the close, which
    // carries the handle the host gave out.
    EXPECT_EQ (show (host->exchange (statusOk)),
               show (hexList ({ (std::string ("F0 52 00 6E 60 21 ") + hostId + " F7").c_str() })));
    // The host could not store the second chunk: it closes with -1.
    EXPECT_TRUE (host->exchange ("F0 52 00 6E 60 03 7F 7F 7F 7F 0F F7").empty());
    ASSERT_TRUE (model->waitForTransfer());
    EXPECT_TRUE (host->exchange ("F0 52 00 6E 64 2F F7").empty());

    // The record is a copy taken after the updater's closing message. The transfer counts as
    // finished and not as aborted although the host closed with -1; the failure shows in the close
    // status alone.
    const auto transfer = model->transfer();
    EXPECT_TRUE (transfer.finished);
    EXPECT_FALSE (transfer.aborted);
    EXPECT_EQ (transfer.hostHandle, 0x00020304u);
    EXPECT_EQ (transfer.openStatus, 0);
    EXPECT_EQ (transfer.sentLengths, (std::vector<uint32_t>{ 760, 240 }));
    EXPECT_EQ (transfer.acknowledgedLengths, (std::vector<uint32_t>{ 760, 0 }));
    EXPECT_EQ (transfer.closeStatus, -1);
    EXPECT_TRUE (transfer.updaterDone);
    EXPECT_TRUE (model->protocolErrors().empty());
}

// A negative open status ends the transfer at once. The device sends neither data nor a close, so
// the close status stays without a value.
TEST_F (DeviceModelTest, HostThatRefusesTheOpenEndsTheTransfer)
{
    model->startFileTransfer ("X.SVG", pattern (10));
    EXPECT_EQ (host->since (0).size(), 1u);
    EXPECT_TRUE (
        host->exchange ("F0 52 00 6E 60 04 20 00 00 04 00 01 00 00 00 00 7F 7F 7F 7F 0F F7").empty());
    ASSERT_TRUE (model->waitForTransfer());
    const auto transfer = model->transfer();
    EXPECT_EQ (transfer.openStatus, -1);
    EXPECT_TRUE (transfer.sentLengths.empty());
    EXPECT_FALSE (transfer.closeStatus.has_value());
}

TEST_F (DeviceModelTest, TunerModeReadingsAndRespondenceOnDemand)
{
    EXPECT_EQ (show (host->exchange ("F0 52 00 6E 64 0B F7")), show (hexList ({ "F0 52 00 6E 64 0B F7" })));
    EXPECT_TRUE (model->inTunerMode());

    auto before = host->count();
    // One reading goes out as two controller messages, first 62 with the low part and then 63 with
    // the high part. The expected list fixes that order.
    model->sendTunerReading (0x05, 0x40);
    model->sendRespondence (3);
    EXPECT_EQ (show (host->since (before)),
               show (hexList ({ "B0 62 05", "B0 63 40", "F0 52 00 6E 00 03 F7" })));

    EXPECT_EQ (show (host->exchange ("F0 52 00 6E 64 0C F7")), show (hexList ({ "F0 52 00 6E 64 0C F7" })));
    EXPECT_FALSE (model->inTunerMode());

    // Mode requests get the general acknowledgement.
    for (const auto* request : { "F0 52 00 6E 52 F7", "F0 52 00 6E 64 0E F7", "F0 52 00 6E 64 22 03 F7" })
        EXPECT_EQ (show (host->exchange (request)), show (hexList ({ "F0 52 00 6E 00 00 F7" }))) << request;
}

TEST_F (DeviceModelTest, FaultScripts)
{
    const char* const identity = "F0 7E 00 06 01 F7";
    const char* const identityReply = "F0 7E 00 06 02 52 6E 00 10 00 31 2E 31 30 F7";
    const char* const space = "F0 52 00 6E 60 29 F7";

    // Stop answering after the second message the model takes (the one before the fault is not counted).
    EXPECT_EQ (host->exchange (identity).size(), 1u);
    // The number counts from this call, so the next two messages are still answered. The identity
    // request sent just before does not use up one of them.
    model->faults().stopAnsweringAfter (2);
    EXPECT_EQ (show (host->exchange (identity)), show (hexList ({ identityReply })));
    EXPECT_EQ (host->exchange (space).size(), 1u);
    EXPECT_TRUE (host->exchange (identity).empty());
    EXPECT_TRUE (host->exchange (space).empty());
    model->faults().clear();
    EXPECT_EQ (show (host->exchange (identity)), show (hexList ({ identityReply })));

    // Answer the second message with a code, as a file-system status or a general acknowledgement;
    // the request itself is not acted on.
    model->flash().putFile ("KEEP.VF2", pattern (3));
    // The numbers again count from here: the identity request is the first and is answered
    // normally, the unlink is the second and enter sync mode the third. The code takes the form
    // the request calls for, a five-group status for the file system and a plain 0D for the mode.
    model->faults().answerWithCode (2, DeviceFlash::crcError);
    model->faults().answerWithCode (3, 13);
    EXPECT_EQ (show (host->exchange (identity)), show (hexList ({ identityReply })));
    EXPECT_EQ (show (host->exchange ("F0 52 00 6E 60 24 " + toHex (textField ("KEEP.VF2", 13)) + " F7")),
               show (hexList ({ "F0 52 00 6E 60 03 1C 7F 7F 7F 0F F7" })));
    // The scripted code replaces the request's effect as well as its answer, so the file survives.
    EXPECT_TRUE (model->flash().exists ("KEEP.VF2"));
    EXPECT_EQ (show (host->exchange ("F0 52 00 6E 50 F7")), show (hexList ({ "F0 52 00 6E 00 0D F7" })));

    // Messages that are not the model's are not counted.
    EXPECT_TRUE (host->exchange ("F0 52 00 6E 4F F7").empty());
    // Nine messages have been taken: one at the start, four around the silence, one after clear()
    // and three in the last script. Those left unanswered count, and clear() does not reset the
    // number.
    EXPECT_EQ (model->faults().taken(), 9);
}

TEST_F (DeviceModelTest, UnplugMidRunTakesThePortsAndTheOpenHandles)
{
    model->flash().putFile ("FX.VF2", pattern (2000));
    open ("FX.VF2", 2);
    // The very next message triggers the unplugging, so the read gets no answer and both ports
    // disappear from the backend.
    model->faults().unplugAt (1);

    EXPECT_TRUE (
        host->exchange (std::string ("F0 52 00 6E 60 22 ") + firstHandle + " 78 05 00 00 00 F7").empty());
    EXPECT_TRUE (backend.getInputPorts().empty());
    EXPECT_TRUE (backend.getOutputPorts().empty());
    EXPECT_EQ (model->flash().openHandleCount(), 0u);

    // Plugged again, the device answers from the state it kept: the file is there, the handle is not.
    ports.plug();
    // The old host holds ports that were opened before the unplugging, so a new one has to open
    // them again.
    host = std::make_unique<PortHost> (backend, device, ports);
    EXPECT_EQ (
        show (host->exchange (std::string ("F0 52 00 6E 60 22 ") + firstHandle + " 78 05 00 00 00 F7")),
        show (hexList ({ "F0 52 00 6E 60 03 7E 7F 7F 7F 0F F7" })));
    // The new open gets 0x12345679. Numbers are not reused after an unplug, so a host still
    // holding the old handle cannot reach the new one by chance.
    open ("FX.VF2", 2, "79 2C 51 11 01");
}

TEST_F (DeviceModelTest, UnplugDuringATransferToTheHostAbortsIt)
{
    model->startFileTransfer ("DATA.VF2", pattern (2000));
    EXPECT_EQ (host->since (0).size(), 1u);
    model->faults().unplugAt (1);
    EXPECT_TRUE (
        host->exchange ("F0 52 00 6E 60 04 20 00 00 04 00 01 00 00 00 00 00 00 00 00 00 F7").empty());
    // The transfer has to end by itself when the ports go; otherwise a test waiting for it would
    // run into the wait's limit.
    ASSERT_TRUE (model->waitForTransfer());
    EXPECT_TRUE (model->transfer().aborted);
    EXPECT_TRUE (backend.getInputPorts().empty());
}

TEST_F (DeviceModelTest, RulesFirstOrModelFirst)
{
    const char* const identity = "F0 7E 00 06 01 F7";
    const char* const ruleReply = "F0 7E 00 06 02 52 6E 00 0F 00 30 2E 39 39 F7";
    const char* const modelReply = "F0 7E 00 06 02 52 6E 00 10 00 31 2E 31 30 F7";
    device.replyTo ("F0 7E ?? 06 01 F7", { hexBytes (ruleReply) });
    device.replyTo ("F0 52 00 6E ... F7", { Device::respondence (9) });

    // Rules first: the rules take both; the model sees neither.
    EXPECT_EQ (show (host->exchange (identity)), show (hexList ({ ruleReply })));
    EXPECT_EQ (show (host->exchange ("F0 52 00 6E 60 29 F7")), show (hexList ({ "F0 52 00 6E 00 09 F7" })));
    EXPECT_EQ (model->faults().taken(), 0);

    // Model first: it answers what it knows; the catch-all rule answers the rest.
    useModel (Order::ModelFirst);
    EXPECT_EQ (show (host->exchange (identity)), show (hexList ({ modelReply })));
    EXPECT_EQ (show (host->exchange ("F0 52 00 6E 4F F7")), show (hexList ({ "F0 52 00 6E 00 09 F7" })));

    // Without rules, what the model does not know goes unanswered.
    device.clearRules();
    EXPECT_TRUE (host->exchange ("F0 52 00 6E 4F F7").empty());

    // The device's fault knobs bend the model's replies too.
    device.setFsResponseCode (-3, 1);
    EXPECT_EQ (show (host->exchange ("F0 52 00 6E 60 27 F7")),
               show (hexList ({ "F0 52 00 6E 60 03 7D 7F 7F 7F 0F F7" })));
}

namespace
{
/** The host's command queue with the registry, on the virtual ports, without a controller. */
class QueueHost : public CommandDelegate
{
public:
    // The commands are registered without handlers, so the queue works through them on the
    // registry's definitions alone. This object is the delegate that sends for the queue and is
    // added before the input can deliver anything.
    QueueHost (VirtualMidiBackend& backend, SimulatedDevicePorts& ports)
    {
        registerDeviceCommands (manager, {});
        manager.add (this);
        output = backend.openOutput (ports.outputId());
        input = backend.openInput (ports.inputId(), &manager);
        if (input != nullptr)
            input->start();
    }

    // The input is closed first, so no message reaches the manager while its delegate is being
    // removed. The manager is declared before the ports and outlives them.
    ~QueueHost() override
    {
        input.reset();
        manager.remove (this);
    }

    void sendMidi (const juce::MidiMessage& message) override
    {
        if (output != nullptr)
            output->sendMessageNow (message);
    }

    /** Runs the command; its reply template at index reply, as the queue matched it. */
    SysExMessage run (uint64_t id, const std::string& text = {}, size_t reply = 0)
    {
        CommandRequest request;
        request.commandId = id;
        request.text = text;
        auto* command = manager.executeAndWait (request);
        // Returns a copy, so a later run cannot change what a test has already fetched. An index
        // without a reply throws instead of reading past the list.
        return command->responses.at (reply);
    }

    CommandManager manager;

private:
    std::unique_ptr<MidiBackend::OutputPort> output;
    std::unique_ptr<MidiBackend::InputPort> input;
};
} // namespace

TEST_F (DeviceModelTest, HostQueueAndRegistryReadWhatTheModelSends)
{
    // The fixture's host is not needed here; with it gone, the queue alone listens to the device.
    host.reset();
    auto& flash = model->flash();
    flash.putFile ("FLST_SEQ.VN2", pattern (1500));
    flash.setInfoFigures ({ 1, 2, 3, 4 });
    flash.setDescriptor ({ 7, 8, 9 });
    flash.setCapacity (100000);
    DeviceIdentityBlock::Support vfx;
    vfx.generationMask = 0x12345678;
    vfx.modelMask = 0x8000000000000081ull;
    model->identity().setSupportVfx (vfx);
    model->identity().setEmulatedModel (0x6E000C02);

    QueueHost queue (backend, ports);

    auto identity = queue.run (0x6);
    // The position counts without F0: 7E 00 06 02 52 are bytes 0 to 4, so the device id starts at
    // 5. Each fetch moves the position on, which lets the version be read straight after it.
    uint32_t pos = 5;
    EXPECT_EQ (identity.fetchUint32 (pos), 0x6E001000u);
    EXPECT_EQ (identity.fetchString (pos, 4), "1.10");

    auto support = queue.run (0x55);
    pos = support.dataStart();
    EXPECT_EQ (support.fetchUint32L7 (pos), 0x12345678u);
    EXPECT_EQ (support.fetchUint64L7 (pos), 0x8000000000000081ull);

    auto emulation = queue.run (0x58);
    pos = 5;
    EXPECT_EQ (emulation.fetchUint32 (pos), 0x6E000C02u);

    auto found = queue.run (0x6025, "FLST_SEQ.VN2");
    // The data starts behind the eight template bytes, and six more bytes precede the name. After
    // the 13 name bytes, two zeros are skipped to reach the size.
    pos = found.dataStart() + 6;
    EXPECT_EQ (found.fetchString (pos, 13), "FLST_SEQ.VN2");
    pos += 2;
    EXPECT_EQ (found.fetchUint32L7 (pos), 1500u);

    auto info = queue.run (0x6011);
    // Two bytes are skipped here, the second 14-bit value of the packet header. The descriptor
    // below has a further zero field of four bytes, hence its 6.
    pos = info.dataStart() + 2;
    for (uint32_t value : { 1u, 2u, 3u, 4u })
        EXPECT_EQ (info.fetchUint16L7 (pos), value);

    auto descriptor = queue.run (0x6002);
    pos = descriptor.dataStart() + 6;
    for (uint32_t value : { 7u, 8u, 9u })
        EXPECT_EQ (descriptor.fetchUint32L7 (pos), value);

    auto space = queue.run (0x6029);
    pos = space.dataStart() + 2;
    EXPECT_EQ (space.fetchUint32L7 (pos), 100000u);
    // Nothing sets the reported space in this test, so the free figure is computed from the
    // capacity less the one stored file.
    EXPECT_EQ (space.fetchUint32L7 (pos), 100000u - 1500u);

    // The unlink comes last because the find and the free space above depend on the file. After
    // it, the flush is counted once.
    queue.run (0x6024, "FLST_SEQ.VN2");
    EXPECT_FALSE (flash.exists ("FLST_SEQ.VN2"));
    queue.run (0x6009);
    EXPECT_EQ (flash.flushCount(), 1);
    EXPECT_TRUE (model->protocolErrors().empty());
}
