/*
 * The table of documented templates is the independent reference here: two tests compare the
 * header's global SysExMessage objects with it in bytes, placeholders, flags and totals, and a
 * third compares the objects with each other. The remaining tests work on copies, filling
 * placeholders to build outgoing messages and matching incoming ones to capture their bytes. The
 * globals are shared by all tests in the program, so the fill and match tests also check that
 * working on a copy leaves its template unchanged.
 */
#include "device/DeviceMessages.h"

#include "support/MidiBytes.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// One expected template. The bytes are written without F0 and F7, as SysExMessage stores them, and
// the pointer leads to the global object itself, so the distinctness tests can compare addresses.
struct TemplateRow
{
    const SysExMessage* message;
    const char* name;
    const char* bytes; // as the device documents them; FF marks a placeholder
    bool hasTrailingData;
    bool isSysEx;
};

// The name is used twice, as the address of the global object and as the text shown when a check
// fails, so a row cannot be labelled with another message's name. The remaining arguments fill the
// other fields in order.
#define ROW(name, ...)                                                                                       \
    {                                                                                                        \
        &name, #name, __VA_ARGS__                                                                            \
    }

// The device's message set, written out from its documentation and not from the header.
const std::vector<TemplateRow> documentedTemplates = {
    ROW (respondenceMessage, "52 00 6E 00 FF", false, true),
    ROW (identityRequest, "7E FF 06 01", false, true),
    ROW (identityReply, "7E 00 06 02 52 FF FF FF FF FF FF FF FF", false, true),
    ROW (enterAsyncModeMessage, "52 00 6E 52", false, true),
    ROW (exitAsyncModeMessage, "52 00 6E 53", false, true),
    ROW (enterSyncModeRequest, "52 00 6E 50", false, true),
    ROW (exitSyncModeRequest, "52 00 6E 51", false, true),
    ROW (disableAudioRequest, "52 00 6E 56", false, true),
    ROW (enableAudioRequest, "52 00 6E 57", false, true),
    ROW (disableUiMessage, "52 00 6E 64 0E", false, true),
    ROW (enableUiMessage, "52 00 6E 64 0F", false, true),
    ROW (supportVfxRequest, "52 00 6E 55", false, true),
    ROW (supportVfxReply, "52 00 6E 54", true, true),
    ROW (supportPatchRequest, "52 00 6E 48", false, true),
    ROW (supportPatchReply, "52 00 6E 47", true, true),
    ROW (fsAckMessage, "52 00 6E 60 05 00", false, true),
    ROW (fsAckReply, "52 FF 6E 60 05 FF", false, true),
    ROW (fsResultMessage, "52 00 6E 60 03 FF FF FF FF FF", false, true),
    ROW (fsDataReply, "52 FF 6E 60 04 FF FF FF", true, true),
    ROW (fsDataRequest, "52 00 6E 60 04", true, true),
    ROW (fsOpenReply, "52 FF 6E 60 20 FF FF", true, true),
    ROW (fsInfoReadRequest, "52 00 6E 60 11", false, true),
    ROW (fsGetDescriptorRequest, "52 00 6E 60 02", false, true),
    ROW (fsFindRequest, "52 00 6E 60 25 00 00 FF FF FF FF FF FF FF FF FF FF FF FF FF", true, true),
    ROW (fsFindEndRequest, "52 00 6E 60 27", false, true),
    ROW (fsOpenRequest, "52 00 6E 60 20 FF 00 00 00 00 00 00 00 00 00", true, true),
    ROW (fsReadRequest, "52 00 6E 60 22 FF FF FF FF FF FF FF FF FF FF", false, true),
    ROW (fsWriteMessage, "52 00 6E 60 23", true, true),
    ROW (fsCloseMessage, "52 00 6E 60 21 FF FF FF FF FF", false, true),
    ROW (fsSpaceRequest, "52 00 6E 60 29", false, true),
    ROW (fsUnlinkRequest, "52 00 6E 60 24 FF FF FF FF FF FF FF FF FF FF FF FF FF", false, true),
    ROW (fsFlushRequest, "52 00 6E 60 09", false, true),
    ROW (fxProductInfoRequest, "52 00 6E 64 11", false, true),
    ROW (fxProductInfoReply, "52 FF 6E 64 10", true, true),
    ROW (fxParamInfoRequest, "52 00 6E 64 04", false, true),
    ROW (fxParamInfoEndReply, "52 FF 6E 64 07", false, true),
    ROW (fxParamInfoDataRequest, "52 00 6E 64 05", false, true),
    ROW (fxParamInfoDataReply, "52 FF 6E 64 06", true, true),
    ROW (fxGlobalDataRequest, "52 00 6E 64 0A", false, true),
    ROW (fxGlobalDataReply, "52 FF 6E 64 09", true, true),
    ROW (editPatchDumpRequest, "52 00 6E 64 13", false, true),
    ROW (editPatchDumpReply, "52 FF 6E 64 12", true, true),
    ROW (fxDisplayParamRequest, "52 FF 6E 64 02 FF FF FF", false, true),
    ROW (fxDisplayParamReply, "52 FF 6E 64 01", true, true),
    ROW (patchInfoRequest, "52 00 6E 44", false, true),
    ROW (patchInfoReply, "52 FF 6E 43", true, true),
    ROW (patchLoadRequest, "52 00 6E 46 FF FF FF FF FF FF", false, true),
    ROW (patchDataMessage, "52 00 6E 45", true, true),
    ROW (patchSelectRequest, "52 00 6E 28", true, true),
    ROW (patchGetSelectedRequest, "52 00 6E 33", false, true),
    ROW (bankSelectMsbMessage, "B0 00 FF", false, false),
    ROW (bankSelectLsbMessage, "B0 20 FF", false, false),
    ROW (programChangeMessage, "C0 FF", false, false),
    ROW (paramChangeMessage, "52 00 6E 64 03 FF FF FF FF FF FF FF FF", false, true),
    ROW (paramChange2Message, "52 00 6E 64 20 FF FF FF FF FF FF FF FF", false, true),
    ROW (patchSaveRequest, "52 00 6E 64 0D FF FF FF FF FF FF", false, true),
    ROW (enterTunerMessage, "52 00 6E 64 0B", false, true),
    ROW (leaveTunerMessage, "52 00 6E 64 0C", false, true),
    ROW (tunerDataLsbReply, "B0 62 FF", false, false),
    ROW (tunerDataMsbReply, "B0 63 FF", false, false),
    ROW (emulationModelReply, "52 FF 6E 58 01 FF FF FF FF", false, true),
    ROW (emulationModelRequest, "52 00 6E 58 02", false, true),
    ROW (emulationModelSendRequest, "52 00 6E 58 03 00 00 00 00 00 00 00 00 00 00 00 00 00", false, true),
    ROW (emulationModelSubReadyRequest, "52 00 6E 58 04", false, true),
    ROW (emulationModelSubCheckRequest, "52 00 6E 58 05", false, true),
    ROW (emulationModelSubCheckReply, "52 00 6E 58 06 FF", false, true),
    ROW (resetMachineRequest, "52 00 6E 59", false, true),
    ROW (allInitializeRequest, "52 00 6E 5A", false, true),
    ROW (versionRequest, "52 00 6E 64 14", false, true),
    ROW (versionReply, "52 00 6E 64 15", true, true),
    ROW (enterStartupModeRequest, "52 00 6E 64 16", false, true),
    ROW (exitStartupModeRequest, "52 00 6E 64 17", false, true),
    ROW (songlistNameRequest, "52 00 6E 64 18 FF FF FF FF", false, true),
    ROW (songlistNameMessage, "52 00 6E 64 19", true, true),
    ROW (irInfoRequest, "52 00 6E 64 1A", false, true),
    ROW (irInfoReply, "52 00 6E 64 1B", true, true),
    ROW (preselectPatchReply, "52 00 6E 64 26 FF FF FF FF FF FF", false, true),
    ROW (scanAllEfxPrmInfoReply, "52 00 6E 64 1C", false, true),
    ROW (appScreenChangeRequest, "52 00 6E 64 22 FF", false, true),
    ROW (pedalCalibrationRequest, "52 00 6E 64 23 FF FF FF FF", false, true),
    ROW (patchDeleteRequest, "52 00 6E 64 1F FF FF FF FF FF FF", false, true),
    ROW (bankDeleteRequest, "52 00 6E 64 1E FF FF FF FF", false, true),
    ROW (bankDeleteReply, "52 00 6E 64 28", false, true),
    ROW (startIrLoadRequest, "52 00 6E 64 21", false, true),
    ROW (analyzeIrRequest, "52 00 6E 64 27", true, true),
    ROW (rhythmLooperInfoReply, "52 00 6E 64 2B", true, true),
    ROW (allInitDoneRequest, "52 00 6E 64 29", false, true),
    ROW (enterTapModeReply, "52 00 6E 64 24", false, true),
    ROW (exitTapModeReply, "52 00 6E 64 25", false, true),
    ROW (hwPowerdownReply, "52 00 6E 64 2C", false, true),
    ROW (hwPowerdownDoneRequest, "52 00 6E 64 2D", false, true),
    ROW (reconnectHwReply, "52 00 6E 64 2A", false, true),
    ROW (updaterDoneMessage, "52 00 6E 64 2F", false, true),
    ROW (advancedIrInfoRequest, "52 00 6E 64 42", false, true),
    ROW (advancedIrInfoReply, "52 00 6E 64 43", true, true),
};

#undef ROW

TEST (DeviceMessages, EveryTemplateHasItsDocumentedBytesPlaceholdersAndFlags)
{
    for (const auto& row : documentedTemplates)
    {
        SCOPED_TRACE (row.name);
        const Bytes expected = hexBytes (row.bytes);
        // The placeholder positions are derived from the text instead of being listed: 7E FF 06 01
        // gives position 1, and 52 00 6E 00 FF gives position 4. FF can serve as the mark because
        // MIDI data bytes stop at 7F, so no template needs it as a fixed value.
        std::vector<uint32_t> expectedPlaceholders;
        for (uint32_t i = 0; i < expected.size(); ++i)
            if (expected[i] == 0xFF)
                expectedPlaceholders.push_back (i);

        EXPECT_EQ (row.message->bytes, expected);
        // Before any match, the template length and the stored bytes agree. They part once a match
        // has captured trailing data, which is why the length is kept as a separate field.
        EXPECT_EQ (row.message->templateLength, expected.size());
        EXPECT_EQ (row.message->placeholders, expectedPlaceholders);
        EXPECT_EQ (row.message->hasTrailingData, row.hasTrailingData);
        EXPECT_EQ (row.message->isSysEx, row.isSysEx);
    }
}

TEST (DeviceMessages, SetHasNinetyFiveDistinctTemplates)
{
    // A set of addresses reveals a row entered twice, which the plain row count of 95 would miss.
    std::set<const SysExMessage*> objects;
    int sysExCount = 0, trailingCount = 0;
    for (const auto& row : documentedTemplates)
    {
        objects.insert (row.message);
        // The totals are taken from the messages and not from the rows. Of the 95, five are short
        // channel messages (two bank selects, one program change and two tuner readings), which
        // leaves 90 SysEx templates.
        sysExCount += row.message->isSysEx ? 1 : 0;
        trailingCount += row.message->hasTrailingData ? 1 : 0;
    }
    EXPECT_EQ (documentedTemplates.size(), 95u);
    EXPECT_EQ (objects.size(), 95u);
    EXPECT_EQ (sysExCount, 90);
    EXPECT_EQ (trailingCount, 22);
}

// Reply handlers tell a command's replies apart with operator==, so no two templates may compare equal.
TEST (DeviceMessages, NoTwoTemplatesCompareEqual)
{
    // Each pair is compared in both directions, since the inner loop runs over the whole table
    // again. Close relatives must differ too: 52 00 6E 60 05 00 and 52 FF 6E 60 05 FF fit the same
    // incoming acknowledgement, yet a handler has to be able to tell them apart.
    for (const auto& a : documentedTemplates)
    {
        EXPECT_TRUE (*a.message == *a.message) << a.name;
        for (const auto& b : documentedTemplates)
        {
            // The addresses decide whether two rows are the same template. Using operator== here
            // would skip exactly the pairs the test is meant to find.
            if (a.message != b.message)
            {
                EXPECT_FALSE (*a.message == *b.message) << a.name << " vs " << b.name;
            }
        }
    }
}

// One fill to try. The function picks the overload, for text, a byte vector or a raw array, and
// gets a copy of the template; the expected bytes are those of the finished MIDI message, framing
// included where the template is SysEx.
struct FillCase
{
    const char* what;
    const SysExMessage* message;
    std::function<juce::MidiMessage (SysExMessage&)> fill;
    const char* expectedMidi;
};

TEST (DeviceMessages, FilledCopiesGiveTheDeviceBytes)
{
    // The request has four placeholders and the first is the device number, so 01 lands in the
    // second byte of 52 FF 6E 64 02 FF FF FF and 02 03 04 fill the end. The lambda refers to this
    // array, which therefore has to outlive the loop below.
    const uint8_t displayArgs[] = { 0x01, 0x02, 0x03, 0x04 };
    const std::vector<FillCase> cases = {
        { "file name into the find request; the 13th character is zero", &fsFindRequest,
          [] (SysExMessage& m) { return m.fill (std::string ("FLST_SEQ.VN2")); },
          "F0 52 00 6E 60 25 00 00 46 4C 53 54 5F 53 45 51 2E 56 4E 32 00 F7" },
        { "file name into the unlink request", &fsUnlinkRequest,
          [] (SysExMessage& m) { return m.fill (std::string ("AB")); },
          "F0 52 00 6E 60 24 41 42 00 00 00 00 00 00 00 00 00 00 00 F7" },
        { "device number into the identity request", &identityRequest,
          [] (SysExMessage& m) { return m.fill (Bytes{ 0x7F }); }, "F0 7E 7F 06 01 F7" },
        { "device number and three arguments from raw bytes", &fxDisplayParamRequest,
          [&] (SysExMessage& m) { return m.fill (displayArgs); }, "F0 52 01 6E 64 02 02 03 04 F7" },
        { "response code; surplus data ignored without trailing data", &respondenceMessage,
          [] (SysExMessage& m) {
              // The template has a single placeholder, which takes the 00. It does not allow
              // trailing data, so 11 and 22 are dropped and not appended.
              return m.fill (Bytes{ 0x00, 0x11, 0x22 });
          },
          "F0 52 00 6E 00 00 F7" },
        { "patch data appended after the template", &patchDataMessage,
          [] (SysExMessage& m) {
              // Here there is no placeholder but trailing data is allowed, so all three bytes
              // follow the template.
              return m.fill (Bytes{ 0x01, 0x02, 0x03 });
          },
          "F0 52 00 6E 45 01 02 03 F7" },
        { "fixed zeros always go out as zeros", &emulationModelSendRequest,
          [] (SysExMessage& m) {
              // The thirteen zeros of this template are fixed bytes and not placeholders, and no
              // trailing data is allowed. The two bytes given therefore have nowhere to go and the
              // message leaves as it stands.
              return m.fill (Bytes{ 0x01, 0x02 });
          },
          "F0 52 00 6E 58 03 00 00 00 00 00 00 00 00 00 00 00 00 00 F7" },
        { "no placeholders: sent unchanged", &enterSyncModeRequest,
          [] (SysExMessage& m) { return m.fill (std::string ("xyz")); }, "F0 52 00 6E 50 F7" },
        { "bank select MSB as a controller message", &bankSelectMsbMessage,
          [] (SysExMessage& m) { return m.fill (Bytes{ 0x05 }); }, "B0 00 05" },
        { "bank select LSB as a controller message", &bankSelectLsbMessage,
          [] (SysExMessage& m) { return m.fill (Bytes{ 0x01 }); }, "B0 20 01" },
        { "program change as a two-byte message", &programChangeMessage,
          [] (SysExMessage& m) { return m.fill (Bytes{ 0x07 }); }, "C0 07" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The bytes are saved before the fill, so the last check of the loop compares the global
        // object with its own earlier state and would notice a copy that shares storage with it.
        const Bytes templateBefore = c.message->bytes;
        SysExMessage copy (*c.message);
        EXPECT_EQ (rawBytesOf (c.fill (copy)), hexBytes (c.expectedMidi));
        EXPECT_EQ (c.message->bytes, templateBefore) << "the template itself must stay untouched";
    }
}

// One incoming message tried against one template. For a message that must be refused, the
// captured bytes are null and are not read.
struct MatchCase
{
    const char* what;
    const SysExMessage* message;
    const char* incoming;
    bool matches;
    const char* capturedBytes; // the copy's bytes after a successful match
};

TEST (DeviceMessages, CopiesMatchOnlyTheirReplies)
{
    // Fixed bytes must be equal, while a placeholder takes any value. Without trailing data the
    // length must agree exactly, so an identity reply of 14 bytes is refused where 13 are
    // expected. With trailing data the template is a minimum: file data has 8 template bytes, so 7
    // are too few and 10 are accepted whole. The device number follows the same rule: it is fixed
    // at 00 in the respondence message, which refuses device 1, and a placeholder in the file data
    // reply, which takes device 5.
    const std::vector<MatchCase> cases = {
        { "identity reply of exactly 13 data bytes", &identityReply,
          "F0 7E 00 06 02 52 00 00 01 23 31 2E 30 30 F7", true, "7E 00 06 02 52 00 00 01 23 31 2E 30 30" },
        { "identity reply one byte too long", &identityReply,
          "F0 7E 00 06 02 52 00 00 01 23 31 2E 30 30 00 F7", false, nullptr },
        { "identity reply from device 1", &identityReply, "F0 7E 01 06 02 52 00 00 01 23 31 2E 30 30 F7",
          false, nullptr },
        { "response code from device 0", &respondenceMessage, "F0 52 00 6E 00 07 F7", true,
          "52 00 6E 00 07" },
        { "response code from device 1", &respondenceMessage, "F0 52 01 6E 00 07 F7", false, nullptr },
        { "file data from any device, trailing data kept", &fsDataReply,
          "F0 52 05 6E 60 04 01 02 03 0A 0B F7", true, "52 05 6E 60 04 01 02 03 0A 0B" },
        { "file data shorter than its template", &fsDataReply, "F0 52 00 6E 60 04 01 02 F7", false, nullptr },
        { "file acknowledge: device and status are placeholders", &fsAckReply, "F0 52 03 6E 60 05 02 F7",
          true, "52 03 6E 60 05 02" },
        { "file result: five-byte code", &fsResultMessage, "F0 52 00 6E 60 03 7F 7F 7F 7F 0F F7", true,
          "52 00 6E 60 03 7F 7F 7F 7F 0F" },
        { "file acknowledge message needs status 00", &fsAckMessage, "F0 52 00 6E 60 05 01 F7", false,
          nullptr },
        { "patch dump with no data after the command", &patchDataMessage, "F0 52 00 6E 45 F7", true,
          "52 00 6E 45" },
        { "patch dump with data", &patchDataMessage, "F0 52 00 6E 45 10 20 30 F7", true,
          "52 00 6E 45 10 20 30" },
        { "another command's reply", &editPatchDumpReply, "F0 52 00 6E 64 13 F7", false, nullptr },
        { "bank select MSB on channel 1", &bankSelectMsbMessage, "B0 00 05", true, "B0 00 05" },
        { "bank select MSB on channel 2", &bankSelectMsbMessage, "B1 00 05", false, nullptr },
        { "bank select LSB is not MSB", &bankSelectMsbMessage, "B0 20 05", false, nullptr },
        { "program change on channel 1", &programChangeMessage, "C0 03", true, "C0 03" },
        { "program change on channel 2", &programChangeMessage, "C1 03", false, nullptr },
        { "tuner data MSB", &tunerDataMsbReply, "B0 63 40", true, "B0 63 40" },
        { "tuner data LSB is not MSB", &tunerDataMsbReply, "B0 62 40", false, nullptr },
        { "a SysEx template never takes a short message", &respondenceMessage, "B0 00 05", false, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Bytes templateBefore = c.message->bytes;
        SysExMessage copy (*c.message);
        // A wrong result ends the test here, because the checks below depend on the outcome: after
        // an unexpected match there might be no captured text to compare with.
        ASSERT_EQ (copy.match (midiFromHex (c.incoming)), c.matches);
        if (c.matches)
        {
            // A successful match replaces the copy's bytes with the incoming ones, trailing data
            // included. A patch dump with 10 20 30 grows from four bytes to seven, while its
            // template length stays at four and so still marks where the data begins.
            EXPECT_EQ (copy.bytes, hexBytes (c.capturedBytes));
            EXPECT_EQ (copy.templateLength, c.message->templateLength);
            // Equality must ignore what was captured. After matching 52 00 6E 00 07 the copy no
            // longer has the bytes of its template, but it still has to compare equal to it.
            EXPECT_TRUE (copy == *c.message) << "handlers recognise the reply by its template";
        }
        else
        {
            // A refused message must leave nothing behind, not even the bytes that agreed before
            // the first difference, so that the same copy can be tried on the next message.
            EXPECT_EQ (copy.bytes, templateBefore);
        }
        EXPECT_EQ (c.message->bytes, templateBefore) << "the template itself must stay untouched";
    }
}

// Matching one copy must not show in a second copy or in the global template. Several commands may
// wait for the same kind of reply, and each needs its own captured bytes.
TEST (DeviceMessages, CopiesOfOneTemplateAreIndependent)
{
    SysExMessage first (respondenceMessage);
    SysExMessage second (respondenceMessage);
    ASSERT_TRUE (first.match (midiFromHex ("F0 52 00 6E 00 07 F7")));

    EXPECT_EQ (first.bytes, hexBytes ("52 00 6E 00 07"));
    EXPECT_EQ (second.bytes, hexBytes ("52 00 6E 00 FF"));
    EXPECT_EQ (respondenceMessage.bytes, hexBytes ("52 00 6E 00 FF"));
    // The captured 07 does not affect equality in either direction: the copy still equals its own
    // template and still differs from the file-system acknowledgement.
    EXPECT_TRUE (first == respondenceMessage);
    EXPECT_FALSE (first == fsAckReply);
}
} // namespace
