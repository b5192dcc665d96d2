/*
 * Checks how status replies from the device become a numeric code, a success flag and a message
 * text. Table rows give a reply in hex; it is matched into a copy of a message template, and a
 * status object built from that copy is asked for all three values. The general acknowledgement
 * carries its code in one byte, the file-system status a signed 32-bit number in five seven-bit
 * groups. The last test covers messages whose code is missing, cut short or not in the table of
 * texts.
 */
#include "device/BasicRespondence.h"
#include "device/DeviceMessages.h"
#include "device/FsRespondence.h"

#include "support/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// A received reply: a copy of the template matched against the bytes the device sent.
SysExMessage matched (const SysExMessage& form, const std::string& hex)
{
    // The hex text must carry its F0 and F7. createSysExMessage adds that framing itself, so both
    // ends are left off: a reply of 7 bytes is passed on as 5 bytes from offset 1.
    const auto bytes = SimulatedDevice::hex (hex);
    // Matching writes the received bytes into the message, so it runs on a copy and the shared
    // template keeps its placeholders for the next row.
    auto reply = form;
    EXPECT_TRUE (
        reply.match (juce::MidiMessage::createSysExMessage (bytes.data() + 1, (int) bytes.size() - 2)))
        << hex;
    return reply;
}
} // namespace

TEST (RespondenceTest, GeneralAcknowledgementCodes)
{
    struct Case
    {
        const char* reply;
        int code;
        bool ok;
        const char* message;
    };
    // Codes 0 to 16 have their own text. The last row, 0x11 or 17, is one past them and pins the
    // fallback text.
    const Case cases[] = {
        { "F0 52 00 6E 00 00 F7", 0, true, "Correctly processed" },
        { "F0 52 00 6E 00 01 F7", 1, false, "Error: Erasing flash -- defect of flash (not mounted, etc.)" },
        { "F0 52 00 6E 00 02 F7", 2, false,
          "Error: Erasing flash -- incorrectly erased (values other than 0xFFFF were found)" },
        { "F0 52 00 6E 00 03 F7", 3, false, "Error: Writing flash -- defect of flash (not mounted, etc.)" },
        { "F0 52 00 6E 00 04 F7", 4, false, "Error: Writing flash -- memory incorrectly erased" },
        { "F0 52 00 6E 00 05 F7", 5, false, "Error: Timeout" },
        { "F0 52 00 6E 00 06 F7", 6, false, "Error: Illegal flash memory address" },
        { "F0 52 00 6E 00 07 F7", 7, false, "Error: Illegal data size" },
        { "F0 52 00 6E 00 08 F7", 8, false, "Error: CRC32 isn't correct" },
        { "F0 52 00 6E 00 09 F7", 9, false, "Error: Communications error" },
        { "F0 52 00 6E 00 0A F7", 10, false, "Error: Illegal patch number" },
        { "F0 52 00 6E 00 0B F7", 11, false, "Error: Impossible to upgrade" },
        { "F0 52 00 6E 00 0C F7", 12, false, "Error: EfxErase invalid data" },
        { "F0 52 00 6E 00 0D F7", 13, false, "Error: Not PC MODE" },
        { "F0 52 00 6E 00 0E F7", 14, false, "Error: Invalid IR data format" },
        { "F0 52 00 6E 00 0F F7", 15, false, "Error: IR data size is too large" },
        { "F0 52 00 6E 00 10 F7", 16, false, "Error: No Empty Patch" },
        { "F0 52 00 6E 00 11 F7", 17, false, "Unknown response code!" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reply);
        const BasicRespondence status (matched (respondenceMessage, c.reply));
        EXPECT_EQ (status.getCode(), c.code);
        EXPECT_EQ (status.isOk(), c.ok);
        EXPECT_EQ (status.getMessage(), c.message);
    }
}

TEST (RespondenceTest, FileSystemStatusIsSigned)
{
    struct Case
    {
        const char* reply;
        int code;
        const char* message;
    };
    // The groups come lowest first and the assembled 32 bits are read as signed. For 7C 7F 7F 7F
    // 0F, four groups give the low 28 bits and 0F the top four, so the result is 0xFFFFFFFC, or
    // -4. The row for -9 lies in the gap between -8 and -100 and must reach the fallback text.
    const Case cases[] = {
        { "F0 52 00 6E 60 03 00 00 00 00 00 F7", 0, "Correctly processed" },
        { "F0 52 00 6E 60 03 7F 7F 7F 7F 0F F7", -1, "Error: Status" },
        { "F0 52 00 6E 60 03 7E 7F 7F 7F 0F F7", -2, "Error: Parameter" },
        { "F0 52 00 6E 60 03 7D 7F 7F 7F 0F F7", -3, "Error: Disk access" },
        { "F0 52 00 6E 60 03 7C 7F 7F 7F 0F F7", -4, "Error: Not enough disk space" },
        { "F0 52 00 6E 60 03 7B 7F 7F 7F 0F F7", -5, "Error: Invalid format" },
        { "F0 52 00 6E 60 03 7A 7F 7F 7F 0F F7", -6, "Error: File not found" },
        { "F0 52 00 6E 60 03 79 7F 7F 7F 0F F7", -7, "Error: Already" },
        { "F0 52 00 6E 60 03 78 7F 7F 7F 0F F7", -8, "Error: End of file" },
        { "F0 52 00 6E 60 03 77 7F 7F 7F 0F F7", -9, "Unknown response code!" },
        // -100 is 0xFFFFFF9C, -101 is 0xFFFFFF9B.
        { "F0 52 00 6E 60 03 1C 7F 7F 7F 0F F7", -100, "Error: CRC" },
        { "F0 52 00 6E 60 03 1B 7F 7F 7F 0F F7", -101, "Error: Too large size" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reply);
        const FsRespondence status (matched (fsResultMessage, c.reply));
        EXPECT_EQ (status.getCode(), c.code);
        EXPECT_EQ (status.isOk(), c.code == 0);
        EXPECT_EQ (status.getMessage(), c.message);
    }

    // The device's own layout writes the same status.
    EXPECT_EQ (SimulatedDevice::fsStatus (-4), SimulatedDevice::hex ("F0 52 00 6E 60 03 7C 7F 7F 7F 0F F7"));
}

TEST (RespondenceTest, StatusThatCannotBeReadIsUnknown)
{
    // No placeholder: the first byte is read, 0x52 here.
    const BasicRespondence first (enterSyncModeRequest);
    EXPECT_EQ (first.getCode(), 0x52);
    EXPECT_FALSE (first.isOk());
    EXPECT_EQ (first.getMessage(), "Unknown response code!");

    // A file-system status cut short.
    const SysExMessage cut ({ 0x52, 0x00, 0x6E, 0x60, 0x03, 0xFF, 0xFF }, false, true);
    // Two of the five status bytes are present. Construction still succeeds; the failure shows
    // when the code is read.
    const FsRespondence truncated (cut);
    EXPECT_THROW (truncated.getCode(), std::runtime_error);
    EXPECT_THROW (truncated.isOk(), std::runtime_error);
    // The text getter does not pass the exception on, unlike the two calls above, so a caller can
    // still report a reply that has no readable code.
    EXPECT_EQ (truncated.getMessage(), "Unknown response code!");

    // Without a placeholder the first byte is read instead, but here there is no byte at all, so
    // the read has to fail.
    const BasicRespondence empty (SysExMessage ({}, false, true));
    EXPECT_THROW (empty.getCode(), std::runtime_error);
    EXPECT_EQ (empty.getMessage(), "Unknown response code!");
}
