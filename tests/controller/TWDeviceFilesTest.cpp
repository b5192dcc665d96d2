#include "ControllerFixture.h"
#include "platform/PlatformFolders.h"
#include "support/DeviceCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Files the device sends to the computer, and its power-down, against the device model. The device's
// "f_open" reaches the controller through its listener; here the test starts the controller's side of
// the exchange itself, as that listener does.

namespace
{
Bytes pattern (size_t length, uint8_t seed)
{
    Bytes data (length);
    for (size_t i = 0; i < length; ++i)
        data[i] = (uint8_t) (i * 31 + seed);
    return data;
}

juce::File landed (const std::string& path)
{
    return PlatformFolders::documents().getChildFile ("VORN K615").getChildFile (path);
}

/** A file in place before the transfer, its folders made. */
bool putFile (const juce::File& file, const Bytes& contents)
{
    return file.getParentDirectory().createDirectory() && writeBytesToFile (file, contents);
}

Bytes contentsOf (const juce::File& file)
{
    juce::MemoryBlock block;
    if (!file.loadFileAsData (block))
        return {};
    return toBytes (block);
}

bool isMessage (const Bytes& m, const std::string& prefix)
{
    const auto bytes = hexBytes (prefix);
    return m.size() >= bytes.size() && std::equal (bytes.begin(), bytes.end(), m.begin());
}

class DeviceFilesTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        Timing::get().deviceFileSilenceMs = 300;
        connectDevice();
        PlatformFolders::documents().getChildFile ("VORN K615").deleteRecursively();
    }

    /** The device sends the file; the controller answers it. A stored file is in place once the
        device has its "Updater Done". */
    DeviceModel::Transfer transfer (const std::string& name, const Bytes& contents, bool stored = true)
    {
        model.startFileTransfer (name, contents, 1, false);
        controller->receiveDeviceFile (1, name);
        EXPECT_TRUE (model.waitForTransfer());
        if (stored)
        {
            EXPECT_TRUE (pumpUntil ([this] { return model.transfer().updaterDone; }));
        }
        EXPECT_TRUE (device.waitForIdle());
        return model.transfer();
    }

    /** Waits until the controller's operation threads have nothing more to send. */
    void settle()
    {
        controller->waitForCalls();
        pumpFor (50);
        ASSERT_TRUE (device.waitForIdle());
    }

    size_t updaterDoneCount()
    {
        const auto sent = received();
        return (size_t) std::count (sent.begin(), sent.end(), hexBytes ("F0 52 00 6E 64 2F F7"));
    }
};
} // namespace

TEST_F (DeviceFilesTest, TheExchangeIsAnsweredChunkByChunkAndEndsWithUpdaterDone)
{
    const auto contents = pattern (1000, 3);
    const auto t = transfer ("PATCH.VF2", contents);
    ASSERT_TRUE (pumpUntil ([&] { return updaterDoneCount() == 1; }));

    EXPECT_EQ (t.sentLengths, (std::vector<uint32_t>{ 760, 240 }));
    EXPECT_EQ (t.acknowledgedLengths, (std::vector<uint32_t>{ 760, 240 }));
    EXPECT_EQ (t.closeStatus, 0);

    const auto sent = received();
    ASSERT_GE (sent.size(), 1u);
    // 20, 14-bit 0 and 4, the new file's id in five groups, status 0.
    Bytes open = hexBytes ("F0 52 00 6E 60 04 20 00 00 04 00");
    DeviceCodec::put32 (open, t.hostHandle);
    appendBytes (open, hexBytes ("00 00 00 00 00 F7"));
    EXPECT_EQ (toHex (sent[0]), toHex (open));
    EXPECT_NE (t.hostHandle, 0u);

    std::vector<Bytes> acknowledgements;
    std::copy_if (sent.begin(), sent.end(), std::back_inserter (acknowledgements),
                  [] (const Bytes& m) { return isMessage (m, "F0 52 00 6E 60 04 23"); });
    ASSERT_EQ (acknowledgements.size(), 2u);
    EXPECT_EQ (toHex (acknowledgements[0]),
               "F0 52 00 6E 60 04 23 00 00 04 00 78 05 00 00 00 00 00 00 00 00 F7");
    EXPECT_EQ (toHex (acknowledgements[1]),
               "F0 52 00 6E 60 04 23 00 00 04 00 70 01 00 00 00 00 00 00 00 00 F7");

    // The close's answer, then "Updater Done".
    ASSERT_GE (sent.size(), 2u);
    EXPECT_EQ (toHex (sent[sent.size() - 2]), "F0 52 00 6E 60 03 00 00 00 00 00 F7");
    EXPECT_EQ (toHex (sent.back()), "F0 52 00 6E 64 2F F7");
    EXPECT_TRUE (model.transfer().updaterDone);
    EXPECT_EQ (contentsOf (landed ("TW/PATCH.VF2")), contents);
    EXPECT_TRUE (model.protocolErrors().empty()) << model.protocolErrors().front();
}

TEST_F (DeviceFilesTest, EachKindOfFileLandsInItsFolderAndReplacesTheOldCopy)
{
    struct Case
    {
        std::string name, path;
    };
    const Case cases[] = {
        { "DELAY.VF2", "TW/DELAY.VF2" },
        { "DELAY.svg", "EffectIcons/DELAY.svg" },
        { "DELAY.vf2", "DELAY.vf2" },
        { "NOTES", "NOTES" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (putFile (landed (c.path), pattern (5000, 1)));
        const auto contents = pattern (1600, (uint8_t) c.name.size());
        transfer (c.name, contents);
        EXPECT_EQ (contentsOf (landed (c.path)), contents);
    }
    // Nothing but the received files is left in the folders.
    EXPECT_EQ (PlatformFolders::documents()
                   .getChildFile ("VORN K615")
                   .findChildFiles (juce::File::findFiles, true, "*")
                   .size(),
               4);
}

TEST_F (DeviceFilesTest, ANameThatIsNoPlainNameOrAFolderThatCannotBeMadeStoresNothing)
{
    // "TW" is a file here, so no module can be stored.
    ASSERT_TRUE (putFile (landed ("TW"), pattern (10, 0)));
    const auto outside = PlatformFolders::documents().getChildFile ("x");
    outside.deleteFile();

    for (const std::string name : { "A.VF2", "../x", "..\\x", "~x", "/x" })
    {
        SCOPED_TRACE (name);
        device.clearReceived();
        const auto t = transfer (name, pattern (1000, 5), false);
        EXPECT_EQ (t.acknowledgedLengths, (std::vector<uint32_t>{ 0, 0 }));
        EXPECT_EQ (t.closeStatus, -1);
        const auto sent = received();
        ASSERT_FALSE (sent.empty());
        EXPECT_EQ (toHex (sent.back()), "F0 52 00 6E 60 03 7F 7F 7F 7F 0F F7");
    }
    settle();
    EXPECT_EQ (updaterDoneCount(), 0u);
    EXPECT_EQ (contentsOf (landed ("TW")), pattern (10, 0));
    EXPECT_FALSE (outside.exists());
    EXPECT_FALSE (juce::File ("/x").exists());
}

TEST_F (DeviceFilesTest, ADeviceThatFallsSilentEndsTheExchangeAndTheOldCopyStays)
{
    const auto old = pattern (3000, 9);
    ASSERT_TRUE (putFile (landed ("OLD.BIN"), old));

    // The open, its status, the first chunk's acknowledgement; then nothing more.
    model.faults().stopAnsweringAfter (3);
    model.startFileTransfer ("OLD.BIN", pattern (2000, 4), 1, false);
    controller->receiveDeviceFile (1, "OLD.BIN");
    ASSERT_TRUE (pumpUntil ([&] { return model.transfer().acknowledgedLengths.size() == 1; }));

    // The command worker is free again: a request after it runs.
    model.faults().clear();
    CommandRequest space;
    space.commandId = 0x6029;
    space.timeoutMs = 5000;
    EXPECT_NO_THROW (controller->executeCommand (space));

    settle();
    EXPECT_EQ (contentsOf (landed ("OLD.BIN")), old);
    EXPECT_EQ (updaterDoneCount(), 0u);
    EXPECT_EQ (
        landed ("OLD.BIN").getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 1)
        << "no part is left beside it";
}

TEST_F (DeviceFilesTest, ASecondRequestWaitsForTheFirstExchange)
{
    const auto first = pattern (2000, 7);
    model.startFileTransfer ("FIRST.BIN", first, 1, false);
    controller->receiveDeviceFile (1, "FIRST.BIN");
    ASSERT_TRUE (pumpUntil ([this] { return model.transfer().openStatus.has_value(); }));
    // The device never starts a second transfer: that request must neither touch the first's
    // exchange nor leave a file.
    controller->receiveDeviceFile (1, "SECOND.BIN");

    ASSERT_TRUE (model.waitForTransfer());
    const auto t = model.transfer();
    EXPECT_EQ (t.acknowledgedLengths, (std::vector<uint32_t>{ 760, 760, 480 }));
    EXPECT_EQ (t.closeStatus, 0);
    ASSERT_TRUE (pumpUntil ([&] { return updaterDoneCount() == 1; }));
    EXPECT_EQ (contentsOf (landed ("FIRST.BIN")), first);

    pumpFor (Timing::get().deviceFileSilenceMs.load() + 200);
    settle();
    EXPECT_FALSE (landed ("SECOND.BIN").exists());
}

TEST_F (DeviceFilesTest, APowerDownIsAcknowledged)
{
    controller->acknowledgePowerdown();
    ASSERT_TRUE (pumpUntil ([&] { return model.installer().powerdownAcknowledgements() == 1; }));
    const auto sent = received();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (toHex (sent[0]), "F0 52 00 6E 64 2D F7");
}
