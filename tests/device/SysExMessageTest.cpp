/*
 * Pins down a message template in which 0xFF marks a placeholder, from construction to decoding. A
 * SysEx template is held without F0 and F7, a short one with its status byte. Matching copies
 * received bytes into the message, filling writes values into the placeholders and returns the
 * MIDI message to send, and the readers decode fields at a cursor they move forward. Most tests
 * are tables whose rows carry a small function to run, and expected failures are compared by their
 * exact error text.
 */
#include "device/SysExMessage.h"

#include "device/DeviceMessages.h"
#include "support/MidiBytes.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Takes the data without F0 and F7, as createSysExMessage adds both.
juce::MidiMessage sysEx (const Bytes& data)
{
    return juce::MidiMessage::createSysExMessage (data.data(), (int) data.size());
}

// With trailing set, the message may carry further bytes after the template's own length.
SysExMessage sysExTemplate (const std::string& text, bool trailing = false)
{
    return SysExMessage (hexBytes (text), trailing, true);
}

// Turns an expected failure into text, so a missing exception shows up as an ordinary mismatch
// against the text returned at the end. Exceptions of types other than runtime_error are not
// caught here.
std::string whatOf (const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "(nothing thrown)";
}

// Five fixed bytes and eight placeholders, so a matching message has exactly thirteen bytes.
const char* const paramChange = "52 00 6E 64 03 FF FF FF FF FF FF FF FF";
} // namespace

TEST (SysExMessage, ConstructionRecordsPlaceholdersAndLength)
{
    const SysExMessage m (hexBytes ("52 FF 6E 60 04 FF FF FF"), true, true);
    EXPECT_EQ (m.templateLength, 8u);
    // Positions are indexes into the template, counted from 0 at its first byte, and listed in
    // ascending order.
    EXPECT_EQ (m.placeholders, (std::vector<uint32_t>{ 1, 5, 6, 7 }));
    EXPECT_EQ (m.placeholderPosition (0), 1u);
    EXPECT_EQ (m.placeholderPosition (3), 7u);
    // The argument is an index into the list of placeholders. One outside it, below or above,
    // gives 0 and does not throw.
    EXPECT_EQ (m.placeholderPosition (-1), 0u);
    EXPECT_EQ (m.placeholderPosition (4), 0u);

    const SysExMessage empty (Bytes{}, false, true);
    EXPECT_EQ (empty.templateLength, 0u);
    EXPECT_TRUE (empty.placeholders.empty());
}

TEST (SysExMessage, DataStartFollowsTheTemplateKind)
{
    // Three cases: with trailing data and no placeholder, data starts right after the 4 template
    // bytes; with placeholders, at the first of them, here 5; with neither there is no data and
    // the answer is 0.
    EXPECT_EQ (sysExTemplate ("52 00 6E 45", true).dataStart(), 4u);
    EXPECT_EQ (sysExTemplate ("52 00 6E 60 03 FF FF FF FF FF").dataStart(), 5u);
    EXPECT_EQ (sysExTemplate ("52 00 6E 50").dataStart(), 0u);
}

// One row gives a template with its two flags, the raw message offered to it and the outcome.
// Where no match is expected, after is null and must not be parsed.
struct MatchCase
{
    const char* what;
    const char* templateBytes;
    bool trailing;
    bool isSysEx;
    const char* incoming; // raw MIDI bytes
    bool matches;
    const char* after; // bytes held after a match
};

TEST (SysExMessage, MatchComparesFixedBytesAndCapturesTheRest)
{
    // Without trailing data the lengths must be equal, so 14 or 12 bytes fail against the 13 of
    // the parameter change. With trailing data the template's length is a minimum: 4 bytes pass
    // and 3 fail. Short messages are compared from their status byte on, so B0 20 05 fails against
    // B0 00 FF at its second byte. The SysEx flag must agree with the kind of message as well.
    const std::vector<MatchCase> cases = {
        { "parameter change of eight data bytes", paramChange, false, true,
          "F0 52 00 6E 64 03 00 01 02 03 04 05 06 07 F7", true, "52 00 6E 64 03 00 01 02 03 04 05 06 07" },
        { "one data byte too many", paramChange, false, true,
          "F0 52 00 6E 64 03 00 01 02 03 04 05 06 07 08 F7", false, nullptr },
        { "one data byte too few", paramChange, false, true, "F0 52 00 6E 64 03 00 01 02 03 04 05 06 F7",
          false, nullptr },
        { "another command byte", paramChange, false, true, "F0 52 00 6E 64 04 00 01 02 03 04 05 06 07 F7",
          false, nullptr },
        { "trailing data kept", "52 00 6E 45", true, true, "F0 52 00 6E 45 01 02 03 F7", true,
          "52 00 6E 45 01 02 03" },
        { "trailing template with nothing after it", "52 00 6E 45", true, true, "F0 52 00 6E 45 F7", true,
          "52 00 6E 45" },
        { "trailing template needs its own length", "52 00 6E 45", true, true, "F0 52 00 6E F7", false,
          nullptr },
        { "bank select MSB", "B0 00 FF", false, false, "B0 00 05", true, "B0 00 05" },
        { "bank select LSB is not MSB", "B0 00 FF", false, false, "B0 20 05", false, nullptr },
        { "program change", "C0 FF", false, false, "C0 07", true, "C0 07" },
        { "a SysEx template never takes a short message", "52 00 FF", false, true, "B0 00 05", false,
          nullptr },
        { "an empty template takes an empty SysEx", "", false, true, "F0 F7", true, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SysExMessage m (hexBytes (c.templateBytes), c.trailing, c.isSysEx);
        // Kept so that a failed match can be shown to leave the message as it was, even where the
        // first bytes agreed.
        const Bytes before = m.bytes;
        EXPECT_EQ (m.match (midiFromHex (c.incoming)), c.matches);
        EXPECT_EQ (m.bytes, c.matches ? hexBytes (c.after) : before);
        // Captured trailing bytes lengthen the message but not its template, which later matches
        // are still measured against.
        EXPECT_EQ (m.templateLength, hexBytes (c.templateBytes).size());
    }
}

TEST (SysExMessage, TrailingDataFollowsEachMatch)
{
    SysExMessage m = sysExTemplate ("52 00 6E 45", true);

    Bytes big = hexBytes ("52 00 6E 45");
    // Adds 300 data bytes to the 4 fixed ones, a length that does not fit in eight bits. The mask
    // restarts the values at 0 after 127, because SysEx data may not use the top bit.
    for (int i = 0; big.size() < 304; ++i)
        big.push_back ((uint8_t) (i & 0x7F));
    ASSERT_TRUE (m.match (sysEx (big)));
    EXPECT_EQ (m.bytes, big);
    // The start of the data depends on the template, not on the 304 bytes now held.
    EXPECT_EQ (m.dataStart(), 4u);

    const Bytes small = hexBytes ("52 00 6E 45 01 02 03 04 05 06");
    // The shorter reply replaces the longer one completely; none of the 294 surplus bytes may
    // remain.
    ASSERT_TRUE (m.match (sysEx (small)));
    EXPECT_EQ (m.bytes, small);

    // A failed match keeps the last reply.
    EXPECT_FALSE (m.match (sysEx (hexBytes ("52 00 6E 46 01"))));
    EXPECT_EQ (m.bytes, small);
}

TEST (SysExMessage, MatchBytesNeverReadsPastWhatItIsGiven)
{
    SysExMessage m = sysExTemplate (paramChange);
    const Bytes shortData = hexBytes ("52 00 6E 64 03 00");
    // Six bytes against a template of thirteen: the length has to be checked before the bytes are
    // compared.
    EXPECT_FALSE (m.matchBytes (shortData.data(), shortData.size()));
    // The stated length would be right here, so the null pointer has to be refused on its own
    // account.
    EXPECT_FALSE (m.matchBytes (nullptr, 13));
}

TEST (SysExMessage, CopiesAreIndependent)
{
    const SysExMessage original = sysExTemplate (paramChange);
    // Matching overwrites bytes, so a copy needs storage of its own: its eight placeholders are
    // filled while the original still holds 0xFF.
    SysExMessage copy (original);
    ASSERT_TRUE (copy.match (midiFromHex ("F0 52 00 6E 64 03 00 01 02 03 04 05 06 07 F7")));
    EXPECT_EQ (original.bytes, hexBytes (paramChange));
}

// The fill function returns the message to send. For SysEx templates the expected bytes include F0
// and F7, for short ones they begin with the status byte.
struct FillCase
{
    const char* what;
    const char* templateBytes;
    bool trailing;
    bool isSysEx;
    std::function<juce::MidiMessage (SysExMessage&)> fill;
    const char* expectedMidi;
};

TEST (SysExMessage, FillWritesPlaceholdersInOrder)
{
    // Static, so the lambdas below can use the array without capturing it.
    static const uint8_t args[10] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    // Values go into the placeholders in order of position. Placeholders left over become 0, and
    // surplus values are dropped unless they are data bytes for a template with trailing data. For
    // the program change, C0 FF filled with 09 gives C0 09.
    const std::vector<FillCase> cases = {
        { "text shorter than the placeholders", "52 00 6E 24 FF FF FF", false, true,
          [] (SysExMessage& m) { return m.fill (std::string ("AB")); }, "F0 52 00 6E 24 41 42 00 F7" },
        { "surplus characters ignored", "52 00 6E 24 FF FF", false, true,
          [] (SysExMessage& m) { return m.fill (std::string ("ABCD")); }, "F0 52 00 6E 24 41 42 F7" },
        { "data into placeholders and trailing data", "52 00 6E 45 FF", true, true,
          [] (SysExMessage& m) {
              // The one placeholder takes 01; the other three bytes are appended after it.
              return m.fill (Bytes{ 0x01, 0x02, 0x03, 0x04 });
          },
          "F0 52 00 6E 45 01 02 03 04 F7" },
        { "data beyond placeholders ignored without trailing data", "52 00 6E 00 FF", false, true,
          [] (SysExMessage& m) {
              // The same surplus without trailing data: 05 is placed and 06 is dropped.
              return m.fill (Bytes{ 0x05, 0x06 });
          },
          "F0 52 00 6E 00 05 F7" },
        { "short data leaves zeros", "52 00 6E 00 FF FF", false, true,
          [] (SysExMessage& m) { return m.fill (Bytes{ 0x05 }); }, "F0 52 00 6E 00 05 00 F7" },
        { "raw bytes up to the count, zeros after", "52 FF 6E 64 02 FF FF FF", false, true,
          [] (SysExMessage& m)
          {
              // Exactly two bytes on the heap, so a read beyond them is caught by the address sanitiser.
              const Bytes two = { 0x01, 0x02 };
              // The placeholders lie at 1, 5, 6 and 7. The first two take 01 and 02, and the other
              // two become 0.
              return m.fill (two.data(), two.size());
          },
          "F0 52 01 6E 64 02 02 00 00 F7" },
        { "a null raw pointer gives zeros", "52 FF 6E 64 02 FF", false, true,
          [] (SysExMessage& m) { return m.fill (nullptr, 4); }, "F0 52 00 6E 64 02 00 F7" },
        { "the ten argument bytes of a request", "52 00 6E 58 FF FF FF", false, true,
          [] (SysExMessage& m) { return m.fill (args); }, "F0 52 00 6E 58 01 02 03 F7" },
        { "no placeholders: unchanged", "52 00 6E 50", false, true,
          [] (SysExMessage& m) { return m.fill (std::string ("xyz")); }, "F0 52 00 6E 50 F7" },
        { "controller of three bytes", "B0 20 FF", false, false,
          [] (SysExMessage& m) { return m.fill (Bytes{ 0x03 }); }, "B0 20 03" },
        { "program change of two bytes", "C0 FF", false, false,
          [] (SysExMessage& m) { return m.fill (Bytes{ 0x09 }); }, "C0 09" },
        { "a short message's data byte may be 0x7F", "B0 00 FF", false, false,
          [] (SysExMessage& m) { return m.fill (Bytes{ 0x7F }); }, "B0 00 7F" },
        { "any other short length sends the first byte", "F8", false, false,
          [] (SysExMessage& m) { return m.fill (Bytes{}); }, "F8" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SysExMessage m (hexBytes (c.templateBytes), c.trailing, c.isSysEx);
        EXPECT_EQ (rawBytesOf (c.fill (m)), hexBytes (c.expectedMidi));
        EXPECT_EQ (m.templateLength, hexBytes (c.templateBytes).size());
    }
}

TEST (SysExMessage, DataFillReplacesEarlierTrailingData)
{
    SysExMessage m = sysExTemplate ("52 00 6E 45 FF", true);
    // Leaves eight bytes behind, the five of the template and three trailing ones. The next fill
    // has to cut the message back to five before it sends.
    m.fill (Bytes{ 0x01, 0x02, 0x03, 0x04 });
    EXPECT_EQ (rawBytesOf (m.fill (Bytes{ 0x05 })), hexBytes ("F0 52 00 6E 45 05 F7"));
    EXPECT_EQ (m.bytes, hexBytes ("52 00 6E 45 05"));
}

TEST (SysExMessage, EveryFillStartsFromTheTemplate)
{
    // What a first fill leaves must not depend on what was filled or matched before it.
    struct Case
    {
        const char* what;
        std::function<void (SysExMessage&)> before;
        std::function<juce::MidiMessage (SysExMessage&)> fill;
        const char* expected;
    };
    // Seven fixed bytes and three placeholders, so a text of one character must leave two zeros
    // after it.
    const char* const nameField = "52 00 6E 60 25 00 00 FF FF FF"; // with trailing data
    // The first three bytes go into the placeholders and the last three become trailing data, so
    // both kinds of leftover are present before the second fill.
    const Bytes earlier = hexBytes ("41 42 43 01 02 03");
    static const uint8_t one[1] = { 0x05 };
    const std::vector<Case> cases = {
        { "a shorter text after a longer one", [] (SysExMessage& m) { m.fill (std::string ("ABC")); },
          [] (SysExMessage& m) { return m.fill (std::string ("A")); }, "52 00 6E 60 25 00 00 41 00 00" },
        { "a text after data with trailing bytes", [&] (SysExMessage& m) { m.fill (earlier); },
          [] (SysExMessage& m) { return m.fill (std::string ("A")); }, "52 00 6E 60 25 00 00 41 00 00" },
        { "raw bytes after data with trailing bytes", [&] (SysExMessage& m) { m.fill (earlier); },
          [] (SysExMessage& m) { return m.fill (one); }, "52 00 6E 60 25 00 00 05 00 00" },
        { "fewer raw bytes after more", [] (SysExMessage& m) { m.fill (std::string ("ABC")); },
          [] (SysExMessage& m) { return m.fill (one); }, "52 00 6E 60 25 00 00 05 00 00" },
        { "a text after a matched reply with trailing bytes",
          [] (SysExMessage& m)
          { ASSERT_TRUE (m.match (midiFromHex ("F0 52 00 6E 60 25 00 00 11 12 13 14 15 F7"))); },
          [] (SysExMessage& m) { return m.fill (std::string ("AB")); }, "52 00 6E 60 25 00 00 41 42 00" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Two messages from the same template: one is used beforehand and the other is filled for
        // the first time. Comparing what both send shows that nothing of the earlier use survives.
        SysExMessage fresh = sysExTemplate (nameField, true);
        SysExMessage reused = sysExTemplate (nameField, true);
        c.before (reused);
        const auto sent = rawBytesOf (c.fill (reused));
        EXPECT_EQ (reused.bytes, hexBytes (c.expected));
        EXPECT_EQ (sent, rawBytesOf (c.fill (fresh))) << "the same as a first fill sends";
    }
}

TEST (SysExMessage, DeviceFileNamesAlwaysEndInAZeroWithinTheirField)
{
    // Both requests that carry a name take it as text into thirteen placeholders.
    for (const auto* request : { &fsFindRequest, &fsUnlinkRequest })
    {
        SCOPED_TRACE (request == &fsFindRequest ? "FFS Find" : "FFS Unlink");
        // Room for twelve characters and the closing zero.
        ASSERT_EQ (request->placeholders.size(), 13u);
        const auto last = request->placeholders.back();

        // The requests are shared constants, and filling changes the message, so the test works on
        // a copy.
        SysExMessage m (*request);
        m.fill (std::string ("FLST_SEQ.VN2"));
        // A variable of its own, because reading the string moves the cursor.
        uint32_t pos = request->placeholders.front();
        EXPECT_EQ (m.fetchString (pos, 13), "FLST_SEQ.VN2");
        EXPECT_EQ (m.byteAt (last), 0) << "twelve characters still end in a 0";

        const Bytes before = m.bytes;
        // The first name has 13 characters and would fill the field exactly, leaving no room for
        // the zero; the second has 18. Elsewhere surplus characters are dropped, but these two
        // requests refuse the text, since a shortened name would be a different file name.
        for (const std::string name : { "ABCDEFGHI.VF2", "ABCDEFGHIJKLMN.VF2" })
        {
            SCOPED_TRACE (name);
            EXPECT_EQ (whatOf ([&] { m.fill (name); }),
                       "ERROR: Building SysEx message, text too long for its field, length: " +
                           std::to_string (name.size()) + ", most: 12");
            EXPECT_EQ (m.bytes, before) << "a refused name changes nothing";
        }
    }

    // The same rule for a name that goes into request data.
    EXPECT_EQ (SysExMessage::terminatedTextField ("AB", 4), hexBytes ("41 42 00 00"));
    EXPECT_EQ (SysExMessage::terminatedTextField ("FLST_SEQ.VN2", 13),
               hexBytes ("46 4C 53 54 5F 53 45 51 2E 56 4E 32 00"));
    EXPECT_EQ (SysExMessage::terminatedTextField ("", 13), Bytes (13, 0));
    EXPECT_EQ (whatOf ([] { SysExMessage::terminatedTextField ("ABCDEFGHI.VF2", 13); }),
               "ERROR: Building SysEx message, text too long for its field, length: 13, most: 12");
}

TEST (SysExMessage, AShortMessageWithAnEightBitDataByteIsRefused)
{
    struct RefuseCase
    {
        const char* what;
        std::function<void()> send;
        const char* error;
    };
    const auto shortTemplate = [] (const char* text) { return SysExMessage (hexBytes (text), false, false); };
    // A MIDI data byte has seven bits, and a byte with the top bit set would be taken for a status
    // byte. The reported position counts from the status byte at 0, so the value in B0 00 FF is at
    // 2 and the one in C0 FF at 1. A placeholder that was never filled still holds 0xFF and is
    // caught by the same check.
    const std::vector<RefuseCase> cases = {
        { "a controller value of 0x80", [&] { shortTemplate ("B0 00 FF").fill (Bytes{ 0x80 }); },
          "ERROR: Building short message, data byte above 0x7F at pos: 2, value: 128" },
        { "a program number of 0xC8", [&] { shortTemplate ("C0 FF").fill (Bytes{ 0xC8 }); },
          "ERROR: Building short message, data byte above 0x7F at pos: 1, value: 200" },
        { "raw bytes",
          [&]
          {
              static const uint8_t raw[1] = { 0x90 };
              shortTemplate ("B0 20 FF").fill (raw);
          },
          "ERROR: Building short message, data byte above 0x7F at pos: 2, value: 144" },
        { "an unfilled placeholder", [&] { shortTemplate ("B0 20 FF").toMidiMessage(); },
          "ERROR: Building short message, data byte above 0x7F at pos: 2, value: 255" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (whatOf (c.send), c.error);
    }
}

TEST (SysExMessage, AnOutgoingSysExWithAnEightBitByteIsRefused)
{
    struct RefuseCase
    {
        const char* what;
        std::function<void()> send;
        const char* error;
    };
    // Positions count from 0 in the template, without the F0. The two-byte UTF-8 character puts
    // 0xC3 at position 4, and the error names that first offending byte, 195, and not the 0xA9
    // after it.
    const std::vector<RefuseCase> cases = {
        { "UTF-8 text in a name", [] { sysExTemplate ("52 00 6E 24 FF FF").fill (std::string ("\xC3\xA9")); },
          "ERROR: Building SysEx message, data byte above 0x7F at pos: 4, value: 195" },
        { "a data byte of 0x80", [] { sysExTemplate ("52 00 6E 00 FF").fill (Bytes{ 0x80 }); },
          "ERROR: Building SysEx message, data byte above 0x7F at pos: 4, value: 128" },
        { "trailing data of 0xF7 would end the message early",
          [] {
              // The 01 at position 4 passes; the 0xF7 that follows it is reported at 5.
              sysExTemplate ("52 00 6E 45", true).fill (Bytes{ 0x01, 0xF7, 0x02 });
          },
          "ERROR: Building SysEx message, data byte above 0x7F at pos: 5, value: 247" },
        { "an unfilled placeholder", [] { sysExTemplate ("52 00 6E 00 FF").toMidiMessage(); },
          "ERROR: Building SysEx message, data byte above 0x7F at pos: 4, value: 255" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (whatOf (c.send), c.error);
    }
}

TEST (SysExMessage, EqualityLooksAtTheTemplateOnly)
{
    const SysExMessage reply = sysExTemplate ("52 FF 6E 64 06", true);

    SysExMessage matched (reply);
    // The copy now holds 05 at its placeholder and two trailing bytes. Equality still sees the
    // template behind it, so a received reply can be compared with the template it matched.
    ASSERT_TRUE (matched.match (midiFromHex ("F0 52 05 6E 64 06 11 22 F7")));
    EXPECT_TRUE (matched == reply) << "placeholder and trailing bytes are not compared";

    EXPECT_FALSE (sysExTemplate ("52 FF 6E 64 07", true) == reply) << "a fixed byte differs";
    EXPECT_FALSE (sysExTemplate ("52 00 6E 64 06", true) == reply) << "placeholders differ";
    EXPECT_FALSE (sysExTemplate ("52 FF 6E 64 06 00", true) == reply) << "lengths differ";
    // This one differs in both flags, yet its length, placeholders and fixed bytes agree.
    EXPECT_TRUE (SysExMessage (hexBytes ("52 FF 6E 64 06"), false, false) == reply)
        << "flags are not compared";
}

// The values are widened to 64 bits, so one table can hold readers of different widths. The end is
// the cursor position expected after the read.
struct ReadCase
{
    const char* what;
    const char* data;
    uint32_t start;
    std::function<uint64_t (const SysExMessage&, uint32_t&)> read;
    uint64_t value;
    uint32_t end;
};

TEST (SysExMessage, ReadersDecodeTheirFieldsAndAdvanceTheCursor)
{
    // Groups carry seven bits each, lowest first. Four groups give 28 bits, so a 32-bit value
    // takes just four from the fifth: 7F there counts as 0F and gives 0xF0000000. Nine groups give
    // 63 bits, so a 64-bit value takes one from the tenth, and 7E adds nothing. In AC 82 the top
    // bits are masked off, leaving 0x2C + 2 * 128 = 300. The plain 32-bit reader differs: it takes
    // whole bytes, highest first.
    const std::vector<ReadCase> cases = {
        { "32-bit in five groups, all ones", "7F 7F 7F 7F 0F", 0,
          [] (const SysExMessage& m, uint32_t& p) { return m.fetchUint32L7 (p); }, 0xFFFFFFFFu, 5 },
        { "32-bit keeps the low four bits of the fifth group", "00 00 00 00 7F", 0,
          [] (const SysExMessage& m, uint32_t& p) { return m.fetchUint32L7 (p); }, 0xF0000000u, 5 },
        { "32-bit in five groups", "00 78 2C 51 11 01", 1,
          [] (const SysExMessage& m, uint32_t& p) { return m.fetchUint32L7 (p); }, 0x12345678u, 6 },
        { "14-bit in two groups", "7F 7F", 0,
          [] (const SysExMessage& m, uint32_t& p) { return m.fetchUint16L7 (p); }, 16383, 2 },
        { "14-bit ignores the top bits", "AC 82", 0,
          [] (const SysExMessage& m, uint32_t& p) { return m.fetchUint16L7 (p); }, 300, 2 },
        { "64-bit in ten groups, all ones", "7F 7F 7F 7F 7F 7F 7F 7F 7F 01", 0,
          [] (const SysExMessage& m, uint32_t& p) { return m.fetchUint64L7 (p); }, ~0ull, 10 },
        { "64-bit takes only bit 0 of the tenth group", "01 00 00 00 00 00 00 00 00 7E", 0,
          [] (const SysExMessage& m, uint32_t& p) { return m.fetchUint64L7 (p); }, 1, 10 },
        { "big-endian 32-bit", "12 34 56 78", 0,
          [] (const SysExMessage& m, uint32_t& p) { return m.fetchUint32 (p); }, 0x12345678u, 4 },
        { "a byte masked to seven bits", "00 FF", 1,
          [] (const SysExMessage& m, uint32_t& p) { return m.readUint7 (p); }, 0x7F, 2 },
        { "a whole byte", "00 FF", 1, [] (const SysExMessage& m, uint32_t& p) { return m.readUint8 (p); },
          0xFF, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const SysExMessage m (hexBytes (c.data), false, true);
        uint32_t pos = c.start;
        EXPECT_EQ (c.read (m, pos), c.value);
        EXPECT_EQ (pos, c.end);
    }
}

TEST (SysExMessage, StringAndDataReaders)
{
    const SysExMessage m (hexBytes ("61 62 00 63 64 65 66 67"), false, true);

    uint32_t pos = 0;
    // The text stops at the zero, but the 63 behind it still belongs to the field and is skipped,
    // so the next read starts at 64.
    EXPECT_EQ (m.fetchString (pos, 4), "ab");
    EXPECT_EQ (pos, 4u) << "the cursor passes the whole field";
    EXPECT_EQ (m.fetchString (pos, 3), "def") << "a field without a zero byte";
    EXPECT_EQ (pos, 7u);

    // The third element is a marker: a read of two bytes must leave its 0xEE alone.
    uint8_t out[3] = { 0, 0, 0xEE };
    pos = 5;
    m.fetchData (pos, 2, out);
    EXPECT_EQ (out[0], 0x65);
    EXPECT_EQ (out[1], 0x66);
    EXPECT_EQ (out[2], 0xEE);
    EXPECT_EQ (pos, 7u);

    // Takes an index and no cursor, so it can look at a byte without disturbing a sequence of
    // reads.
    EXPECT_EQ (m.byteAt (3), 0x63);
}

// The start is where the cursor stands before the read, and where it must still stand after the
// failure.
struct ReadErrorCase
{
    const char* what;
    uint32_t start;
    std::function<void (const SysExMessage&, uint32_t&)> read;
    const char* error;
};

TEST (SysExMessage, EveryReaderFailsPastTheEndAndKeepsItsCursor)
{
    // Twelve bytes.
    const SysExMessage m (hexBytes ("00 01 02 03 04 05 06 07 08 09 0A 0B"), false, true);
    // Larger than the five bytes asked for below, so the refusal comes from the message's length
    // and not from the target's.
    uint8_t sink[16];
    // The reported position is where the read would have ended, start plus field size: 10 + 4 = 14
    // for the big-endian row, or index 12 + 1 = 13 for a single byte. The last row needs that sum
    // in more than 32 bits: 0xFFFFFFFE + 4 is 4294967298, but cut to 32 bits it would be 2 and
    // pass as within the 12 bytes.
    const std::vector<ReadErrorCase> cases = {
        { "big-endian 32-bit", 10, [] (const SysExMessage& s, uint32_t& p) { s.fetchUint32 (p); },
          "ERROR: Fetching uint32_t from message at pos: 14, data size: 12" },
        { "data", 8, [&] (const SysExMessage& s, uint32_t& p) { s.fetchData (p, 5, sink); },
          "ERROR: Fetching DATA from message at pos: 13, data size: 12" },
        { "string", 0, [] (const SysExMessage& s, uint32_t& p) { s.fetchString (p, 13); },
          "ERROR: Fetching STRING from message at pos: 13, data size: 12" },
        { "14-bit", 11, [] (const SysExMessage& s, uint32_t& p) { s.fetchUint16L7 (p); },
          "ERROR: Fetching UINT16_L7 from message at pos: 13, data size: 12" },
        { "32-bit in groups", 8, [] (const SysExMessage& s, uint32_t& p) { s.fetchUint32L7 (p); },
          "ERROR: Fetching UINT32_L7 from message at pos: 13, data size: 12" },
        { "64-bit in groups", 3, [] (const SysExMessage& s, uint32_t& p) { s.fetchUint64L7 (p); },
          "ERROR: Fetching UINT64_L7 from message at pos: 13, data size: 12" },
        { "7-bit byte", 12, [] (const SysExMessage& s, uint32_t& p) { s.readUint7 (p); },
          "ERROR: Fetching UINT7 from message at pos: 13, data size: 12" },
        { "8-bit byte", 12, [] (const SysExMessage& s, uint32_t& p) { s.readUint8 (p); },
          "ERROR: Fetching uint8_t from message at pos: 13, data size: 12" },
        { "byte by index", 0, [] (const SysExMessage& s, uint32_t&) { s.byteAt (12); },
          "ERROR: Fetching BYTE from message at pos: 13, data size: 12" },
        { "a cursor near its top does not wrap round", 0xFFFFFFFEu,
          [] (const SysExMessage& s, uint32_t& p) { s.fetchUint32 (p); },
          "ERROR: Fetching uint32_t from message at pos: 4294967298, data size: 12" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        uint32_t pos = c.start;
        EXPECT_EQ (whatOf ([&] { c.read (m, pos); }), c.error);
        // The bound is checked before the cursor moves, so after a failed read the caller still
        // knows where the field began.
        EXPECT_EQ (pos, c.start);
    }

    // Exactly at the end is fine.
    uint32_t pos = 8;
    // The read ends at 8 + 4 = 12, equal to the size, so the limit itself is allowed.
    EXPECT_EQ (m.fetchUint32 (pos), 0x08090A0Bu);
    EXPECT_EQ (pos, 12u);
}

TEST (SysExMessage, ReadersAreBoundedByTheLastMatchedReply)
{
    SysExMessage m = sysExTemplate ("52 00 6E 45", true);
    ASSERT_TRUE (m.match (sysEx (hexBytes ("52 00 6E 45 7F 7F 7F 7F 0F 01 02"))));
    // Taken from the message, as the cursor must start behind the four fixed bytes. The five
    // groups there fill all 32 bits.
    uint32_t pos = m.dataStart();
    EXPECT_EQ (m.fetchUint32L7 (pos), 0xFFFFFFFFu);

    // A shorter reply shrinks what may be read.
    ASSERT_TRUE (m.match (sysEx (hexBytes ("52 00 6E 45 01"))));
    pos = m.dataStart();
    // The limit is the length of the latest reply: 4 + 5 = 9 lies beyond its 5 bytes. The longer
    // reply's groups must not be readable any more, or old data would be decoded as if it were
    // new.
    EXPECT_EQ (whatOf ([&] { m.fetchUint32L7 (pos); }),
               "ERROR: Fetching UINT32_L7 from message at pos: 9, data size: 5");
}
