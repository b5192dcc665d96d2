/*
 * Checks the device's command registry against a hand-written protocol table of 94 rows, then
 * checks a few matching rules on real MIDI messages. The tests walk the table and the output of
 * deviceCommands side by side by index, so row order is itself part of what is compared. Template
 * strings are parsed into bytes and flags before comparison, and handlers are identified by
 * calling them and reading a shared letter. Other tests load the same commands into a
 * CommandManager to look them up by id or to feed it a message. Adding, removing or moving a
 * command means changing the table and the literal counts together.
 */
#include "device/CommandRegistry.h"
#include "device/CommandManager.h"

#include "support/DebugLogCapture.h"
#include "support/FamilyHandlers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// R and L fill the list column of the table and also serve as the test for splitting commands into
// requests and listeners.
constexpr auto R = CommandList::Requests;
constexpr auto L = CommandList::Listeners;

/** How a command is constructed: single (one request, one reply), no response, multi-step. */
enum Kind
{
    // Expected flags for this kind: noResponse false and stepwise true, unless the row's settings
    // change them.
    Single,
    // Expected flags are the reverse of Single: noResponse true and stepwise false. The rows of
    // this kind have an empty reply list.
    NoResponse,
    // The flags depend on the replies: with replies it behaves like Single, without them like
    // NoResponse.
    MultiStep
};

/** The changes made after construction: repeatIndex, noResponse set, stepwise cleared. */
struct Settings
{
    // Compared directly with the command's repeatIndex, so -1 is the value expected when a row
    // names no repeat.
    int repeatIndex = -1;
    // Forces the expected noResponse to true even when the row has replies, as in row 20.
    bool setNoResponse = false;
    // Forces the expected stepwise to false; noResponse is left as the kind and the replies give
    // it.
    bool notStepwise = false;
};

/** One row of the device's protocol table. Templates are hex bytes without F0/F7, FF a placeholder;
    a trailing " +" means more data may follow. Handler letters: C, F, X, P, L, or '-' for none. */
struct Row
{
    // Position counted from 1. It must equal the row's index plus 1, which the table test asserts
    // before it compares anything else in the row.
    int order;
    CommandList list;
    // Must be unique across both lists, since commands are looked up by it alone. Several commands
    // send identical bytes under different ids: 0x6403, 0x6403A and 0x6403E all use PARAM.
    uint64_t id;
    const char* name;
    Kind kind;
    // Empty for the listeners, with one exception: row 88 stands in the listener list but has a
    // request and no replies.
    std::vector<const char*> requests;
    // An empty list matters beyond the template check, because it turns a MultiStep row into one
    // expected to have noResponse set.
    std::vector<const char*> replies;
    char handler;
    // Last member with a default, so a row that changes nothing after construction simply leaves
    // it out.
    Settings settings{};
};

// The values are positional, so a single number sets repeatIndex and leaves both flags false.
const Settings repeat1{ 1 };
const Settings repeat2{ 2 };
const Settings repeat3{ 3 };
// The leading -1 and false only repeat the defaults; they are needed to reach the third member.
const Settings notStepwise{ -1, false, true };
// Row 20 has four replies, so its kind alone would give noResponse false. The true here makes the
// expected result noResponse and stepwise both true, with repeatIndex 3.
const Settings rewriteEffects{ 3, true };

// Thirteen bytes, eight of them placeholders. The same template serves as a request in the
// parameter commands and as the reply of a listener, so an edit here changes the expectation of
// all those rows.
#define PARAM "52 00 6E 64 03 FF FF FF FF FF FF FF FF"
// Differs from PARAM only in the fifth byte, 20 instead of 03, which is what separates the second
// set of parameter commands from the first.
#define PARAM2 "52 00 6E 64 20 FF FF FF FF FF FF FF FF"
// Mostly a reply, but also something sent: it is the second request of row 24 and the only request
// of row 63.
#define ACK "52 00 6E 00 FF"
#define FS_DATA "52 FF 6E 60 04 FF FF FF +"
// Usually a reply that follows FS_DATA. In row 20 the direction is reversed and it is listed among
// the requests.
#define FS_RESULT "52 00 6E 60 03 FF FF FF FF FF"
// Sent as a request in the multi-step file commands, yet the reply to FFS Flush in row 19.
#define FS_ACK "52 00 6E 60 05 00"
#define FS_OPEN "52 00 6E 60 20 FF 00 00 00 00 00 00 00 00 00 +"
// The second byte is a placeholder, unlike the fixed 00 in PATCH_DATA.
#define DUMP "52 FF 6E 64 12 +"
#define PATCH_DATA "52 00 6E 45 +"

// clang-format off
const std::vector<Row> protocolTable {
    { 1, R, 0x6, "Identity", Single, { "7E FF 06 01" }, { "7E 00 06 02 52 FF FF FF FF FF FF FF FF" }, 'C' },
    { 2, R, 0x52, "Enter Async mode", Single, { "52 00 6E 52" }, { ACK }, '-' },
    { 3, R, 0x50, "Enter Sync mode", Single, { "52 00 6E 50" }, { ACK }, '-' },
    { 4, R, 0x53, "Exit Async mode", Single, { "52 00 6E 53" }, { ACK }, '-' },
    { 5, R, 0x51, "Exit Sync mode", Single, { "52 00 6E 51" }, { ACK }, '-' },
    { 6, R, 0x57, "Enable Audio", Single, { "52 00 6E 57" }, { ACK }, '-' },
    { 7, R, 0x56, "Disable Audio", Single, { "52 00 6E 56" }, { ACK }, '-' },
    { 8, R, 0x55, "Support VFX", Single, { "52 00 6E 55" }, { "52 00 6E 54 +" }, 'C' },
    { 9, R, 0x48, "Support Patch", Single, { "52 00 6E 48" }, { "52 00 6E 47 +" }, 'C' },
    { 10, R, 0x640F, "Enable UI", Single, { "52 00 6E 64 0F" }, { ACK }, '-' },
    { 11, R, 0x640E, "Disable UI", Single, { "52 00 6E 64 0E" }, { ACK }, '-' },
    { 12, R, 0x6011, "FFS InfoRead", MultiStep, { "52 00 6E 60 11", FS_ACK }, { FS_DATA, FS_RESULT }, 'F' },
    { 13, R, 0x6002, "FFS GetDescriptor", MultiStep, { "52 00 6E 60 02", FS_ACK }, { FS_DATA, FS_RESULT }, 'F' },
    { 14, R, 0x6025, "FFS Find", MultiStep,
      { "52 00 6E 60 25 00 00 FF FF FF FF FF FF FF FF FF FF FF FF FF +", FS_ACK, "52 00 6E 60 27" },
      { FS_DATA, FS_RESULT, FS_RESULT }, 'F', repeat1 },
    { 15, R, 0x6022, "FFS Read", MultiStep,
      { FS_OPEN, FS_ACK, "52 00 6E 60 22 FF FF FF FF FF FF FF FF FF FF", FS_ACK, "52 00 6E 60 21 FF FF FF FF FF" },
      { FS_DATA, FS_RESULT, FS_DATA, FS_RESULT, FS_RESULT }, 'F', repeat3 },
    { 16, R, 0x6029, "FFS Space", MultiStep, { "52 00 6E 60 29", FS_ACK }, { FS_DATA, FS_RESULT }, 'F' },
    { 17, R, 0x6024, "FFS Unlink", Single, { "52 00 6E 60 24 FF FF FF FF FF FF FF FF FF FF FF FF FF" }, { FS_RESULT }, '-' },
    { 18, R, 0x6023, "FFS Write", MultiStep,
      { FS_OPEN, FS_ACK, "52 00 6E 60 23 +", FS_ACK, "52 00 6E 60 21 FF FF FF FF FF" },
      { FS_DATA, FS_RESULT, FS_DATA, FS_RESULT, FS_RESULT }, 'F', repeat1 },
    { 19, R, 0x6009, "FFS Flush", Single, { "52 00 6E 60 09" }, { FS_ACK }, '-' },
    { 20, R, 0x6004, "Rewrite Effects", MultiStep,
      { "52 00 6E 60 04 +", FS_RESULT, "52 00 6E 60 04 +", FS_RESULT, FS_RESULT },
      { "52 FF 6E 60 05 FF", "52 00 6E 60 23 +", "52 FF 6E 60 05 FF", "52 00 6E 60 21 FF FF FF FF FF" }, 'F',
      rewriteEffects },
    { 21, R, 0x6411, "FX Product Info", Single, { "52 00 6E 64 11" }, { "52 FF 6E 64 10 +" }, 'X' },
    { 22, R, 0x6404, "FX Param Info", MultiStep, { "52 00 6E 64 04", "52 00 6E 64 05" },
      { ACK, "52 FF 6E 64 06 +", "52 FF 6E 64 07" }, 'X', repeat2 },
    { 23, R, 0x640A, "FX Global Data", Single, { "52 00 6E 64 0A" }, { "52 FF 6E 64 09 +" }, 'X' },
    { 24, R, 0x6413, "FX Edit Patch Dump", MultiStep, { "52 00 6E 64 13", ACK }, { DUMP }, 'X' },
    { 25, R, 0x6402, "FX Display Param", Single, { "52 FF 6E 64 02 FF FF FF" }, { "52 FF 6E 64 01 +" }, 'X' },
    { 26, R, 0x44, "Patch Info", Single, { "52 00 6E 44" }, { "52 FF 6E 43 +" }, 'P' },
    { 27, R, 0x46, "Patch Load", Single, { "52 00 6E 46 FF FF FF FF FF FF" }, { PATCH_DATA }, 'P' },
    { 28, R, 0x45, "Patch Write", MultiStep, { "52 00 6E 56", PATCH_DATA, "52 00 6E 57" }, { ACK, ACK, ACK }, 'P',
      repeat2 },
    { 29, R, 0x45B, "Patch Write Only", Single, { PATCH_DATA }, { ACK }, 'P' },
    { 30, R, 0x45A, "Patch Import Clipboard", MultiStep, { "52 00 6E 64 0E", PATCH_DATA, "52 00 6E 64 0F" },
      { ACK, ACK, ACK }, 'P' },
    { 31, R, 0x28, "Patch Select", NoResponse, { "52 00 6E 28 +" }, {}, '-' },
    { 32, R, 0x33, "Patch Get Selected", MultiStep, { "52 00 6E 33" }, { "B0 00 FF", "B0 20 FF", "C0 FF" }, 'P' },
    { 33, R, 0xB0C0, "Patch Select Editor", MultiStep, { "B0 00 FF", "B0 20 FF", "C0 FF" },
      { "B0 00 FF", "B0 20 FF", "C0 FF" }, 'P', notStepwise },
    { 34, R, 0x6403, "Patch Param Change", Single, { PARAM }, { DUMP }, 'P' },
    { 35, R, 0x26403, "Patch Param Change 2", Single, { PARAM2 }, { DUMP }, 'P' },
    { 36, L, 0x6403D, "Patch Param Change Listen", MultiStep, {}, { PARAM }, 'P' },
    { 37, L, 0x26403D, "Patch Param Change 2 Listen", MultiStep, {}, { PARAM2 }, 'P' },
    { 38, R, 0x6403C, "Patch Param Type Change", MultiStep, { PARAM, PARAM }, { DUMP }, 'P', notStepwise },
    { 39, R, 0x26403C, "Patch Param Type Change 2", MultiStep, { PARAM2, PARAM2 }, { DUMP }, 'P', notStepwise },
    { 40, R, 0x6403A, "Patch Param Scroll", Single, { PARAM }, { PARAM }, 'P' },
    { 41, R, 0x26403A, "Patch Param Scroll 2", Single, { PARAM2 }, { PARAM2 }, 'P' },
    { 42, R, 0x6403E, "Patch Param FSW", NoResponse, { PARAM }, {}, '-' },
    { 43, R, 0x26403E, "Patch Param FSW 2", NoResponse, { PARAM2 }, {}, '-' },
    { 44, R, 0x6403B, "Patch Param Edit", MultiStep, { PARAM, PARAM }, {}, 'P' },
    { 45, R, 0x26403B, "Patch Param Edit 2", MultiStep, { PARAM2, PARAM2 }, {}, 'P' },
    { 46, L, 0x6412, "Patch Change Listen", MultiStep, {}, { DUMP }, 'P' },
    { 47, L, 0xB0C0A, "Patch Selection Listen", MultiStep, {}, { "B0 00 FF", "B0 20 FF", "C0 FF" }, 'P' },
    { 48, R, 0x640D, "Patch Save", MultiStep, { "52 00 6E 64 0D FF FF FF FF FF FF" },
      { PATCH_DATA, "B0 00 FF", "B0 20 FF", "C0 FF" }, 'P' },
    { 49, L, 0x45C, "Patch Dump", MultiStep, {}, { PATCH_DATA }, 'P' },
    { 50, R, 0x640B, "Enter Tuner", NoResponse, { "52 00 6E 64 0B" }, {}, '-' },
    { 51, R, 0x640C, "Leave Tuner", NoResponse, { "52 00 6E 64 0C" }, {}, '-' },
    { 52, L, 0x640BA, "Enter Tuner Listener", MultiStep, {}, { "52 00 6E 64 0B" }, 'C' },
    { 53, L, 0x640CA, "Leave Tuner Listener", MultiStep, {}, { "52 00 6E 64 0C" }, 'C' },
    { 54, L, 0x6200, "Tuner Data LSB", MultiStep, {}, { "B0 62 FF" }, 'C' },
    { 55, L, 0x6300, "Tuner Data MSB", MultiStep, {}, { "B0 63 FF" }, 'C' },
    { 56, R, 0x58, "Emulation Model", Single, { "52 00 6E 58 02" }, { "52 FF 6E 58 01 FF FF FF FF" }, 'C' },
    { 57, R, 0x583, "Emulation Model Send", NoResponse,
      { "52 00 6E 58 03 00 00 00 00 00 00 00 00 00 00 00 00 00" }, {}, '-' },
    { 58, R, 0x584, "Emulation Model Sub Ready", Single, { "52 00 6E 58 04" }, { ACK }, '-' },
    { 59, R, 0x585, "Emulation Model Sub Check", Single, { "52 00 6E 58 05" }, { "52 00 6E 58 06 FF" }, 'C' },
    { 60, R, 0x59, "Reset Maschine", NoResponse, { "52 00 6E 59" }, {}, '-' },
    { 61, R, 0x5A, "All Initialize", NoResponse, { "52 00 6E 5A" }, {}, '-' },
    { 62, L, 0x0, "Respondence", MultiStep, {}, { ACK }, 'C' },
    { 63, R, 0xF00032, "Respondence Send", NoResponse, { ACK }, {}, '-' },
    { 64, R, 0xF00006, "Version Request", Single, { "52 00 6E 64 14" }, { "52 00 6E 64 15 +" }, 'C' },
    { 65, R, 0xF00016, "Enter Startup Mode", Single, { "52 00 6E 64 16" }, { ACK }, '-' },
    { 66, R, 0xF00017, "Exit Startup Mode", Single, { "52 00 6E 64 17" }, { ACK }, '-' },
    { 67, R, 0xF00022, "App Screen Change", Single, { "52 00 6E 64 22 FF" }, { ACK }, '-' },
    { 68, R, 0xF00018, "Songlist Name Request", Single, { "52 00 6E 64 18 FF FF FF FF" }, { "52 00 6E 64 19 +" }, 'L' },
    { 69, R, 0xF0001A, "IR Info Request", Single, { "52 00 6E 64 1A" }, { "52 00 6E 64 1B +" }, 'L' },
    { 70, L, 0xF1001A, "IR Info Listener", MultiStep, {}, { "52 00 6E 64 1B +" }, 'L' },
    { 71, R, 0xF00042, "AdvancedIR Info Request", Single, { "52 00 6E 64 42" }, { "52 00 6E 64 43 +" }, 'L' },
    { 72, L, 0xF10043, "AdvancedIR Info Listener", MultiStep, {}, { "52 00 6E 64 43 +" }, 'L' },
    { 73, L, 0xF00030, "Preselect Patch", MultiStep, {}, { "52 00 6E 64 26 FF FF FF FF FF FF" }, 'L' },
    { 74, L, 0xF00034, "Enter Async mode Listener", MultiStep, {}, { "52 00 6E 52" }, 'L' },
    { 75, L, 0xF00035, "Exit Async mode Listener", MultiStep, {}, { "52 00 6E 53" }, 'L' },
    { 76, L, 0xF00033, "Scan All Efx Prm Info Listener", MultiStep, {}, { "52 00 6E 64 1C" }, 'L' },
    { 77, R, 0xF00036, "Songlist Name Set", Single, { "52 00 6E 64 19 +" }, { ACK }, 'L' },
    { 78, R, 0xF00023, "Pedal Calibration", Single, { "52 00 6E 64 23 FF FF FF FF" }, { ACK }, '-' },
    { 79, R, 0xF0001F, "Patch Delete", Single, { "52 00 6E 64 1F FF FF FF FF FF FF" }, { PATCH_DATA }, 'P' },
    { 80, R, 0xF0001E, "Bank Delete", Single, { "52 00 6E 64 1E FF FF FF FF" }, { "52 00 6E 64 28" }, '-' },
    { 81, R, 0xF00021, "Start IR Load", Single, { "52 00 6E 64 21" }, { ACK }, '-' },
    { 82, R, 0xF00027, "Analyze IR", Single, { "52 00 6E 64 27 +" }, { ACK }, '-' },
    { 83, L, 0xF0002B, "Rhythm Looper Info", MultiStep, {}, { "52 00 6E 64 2B +" }, 'L' },
    { 84, R, 0xF00029, "All Init Done", Single, { "52 00 6E 64 29" }, { ACK }, '-' },
    { 85, L, 0xF00024, "Enter Tap Mode", MultiStep, {}, { "52 00 6E 64 24" }, 'L' },
    { 86, L, 0xF00025, "Exit Tap Mode", MultiStep, {}, { "52 00 6E 64 25" }, 'L' },
    { 87, L, 0xF0002C, "HW Powerdown Listener", MultiStep, {}, { "52 00 6E 64 2C" }, 'L' },
    { 88, L, 0xF0002D, "HW Powerdown Done", NoResponse, { "52 00 6E 64 2D" }, {}, '-' },
    { 89, L, 0xF06020, "f_open", MultiStep, {}, { "52 FF 6E 60 20 FF FF +" }, 'L' },
    { 90, L, 0xF0002A, "Reconnect Hw", MultiStep, {}, { "52 00 6E 64 2A" }, 'L' },
    { 91, L, 0x640F1, "Enable UI Listener", MultiStep, {}, { "52 00 6E 64 0F" }, 'L' },
    { 92, L, 0x640E1, "Disable UI Listener", MultiStep, {}, { "52 00 6E 64 0E" }, 'L' },
    { 93, R, 0xF0642F, "Updater Done", NoResponse, { "52 00 6E 64 2F" }, {}, '-' },
    { 94, L, 0x2F0642F, "Updater Done Listener", MultiStep, {}, { "52 00 6E 64 2F" }, 'L' },
};
// clang-format on

struct Template
{
    // Placeholders are kept as plain 0xFF values, so they are compared like the other bytes.
    std::vector<uint8_t> bytes;
    // Set by the "+" token, which adds no byte of its own.
    bool trailing = false;
    bool sysEx = true;
};

// Splits the text at whitespace and reads each token as a hex byte. "52 FF 6E 64 12 +" becomes
// five bytes with trailing and sysEx true; "B0 62 FF" becomes three bytes with both false. A token
// that does not start with a hex number makes std::stoul throw, which fails the running test.
Template parseTemplate (const std::string& text)
{
    Template t;
    std::istringstream in (text);
    std::string token;
    while (in >> token)
    {
        if (token == "+")
            t.trailing = true;
        else
            t.bytes.push_back ((uint8_t) std::stoul (token, nullptr, 16));
    }
    // The kind of message is derived from the first byte, since the table has no column for it: B0
    // and C0 are channel messages, other first bytes count as SysEx. The empty check must come
    // first because t.bytes[0] is not valid on an empty vector.
    t.sysEx = !t.bytes.empty() && t.bytes[0] != 0xB0 && t.bytes[0] != 0xC0;
    return t;
}

// Compares a command's templates with the table's strings in order, one by one. The argument what
// names the command and the side, and the index is added so a failure points to one template.
void expectTemplates (const std::vector<SysExMessage>& actual, const std::vector<const char*>& expected,
                      const std::string& what)
{
    // Protects the indexing below when the counts differ. ASSERT_EQ returns from this helper only,
    // so the calling test goes on with its remaining checks.
    ASSERT_EQ (actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto t = parseTemplate (expected[i]);
        EXPECT_EQ (actual[i].bytes, t.bytes) << what << " (" << i << ")";
        EXPECT_EQ (actual[i].templateLength, t.bytes.size()) << what << " (" << i << ")";
        EXPECT_EQ (actual[i].hasTrailingData, t.trailing) << what << " (" << i << ")";
        EXPECT_EQ (actual[i].isSysEx, t.sysEx) << what << " (" << i << ")";
    }
}

// Each family handler answers with its own letter, so a bound handler can be told apart.
char calledLetter = 0;

// Builds a handler that leaves its command untouched and records the letter it captured by value.
// That lets the table test call handlers without disturbing the flags and state it checks
// afterwards.
Command::Handler letterHandler (char letter)
{
    return [letter] (Command&, bool)
    {
        calledLetter = letter;
        return true;
    };
}

// Passes letterHandler itself as the factory, so the handlers in the result are made by it from
// their letters.
CommandHandlers letterHandlers()
{
    return familyHandlers (letterHandler);
}

// Finds out which handler a command is bound to by calling it, as function objects cannot be
// compared with each other. The command is taken by non-const reference because the handler's
// signature asks for one.
char handlerLetter (Command& command)
{
    if (!command.handler)
        return '-';
    // Clears the letter left by the previous command. Without it, a handler that recorded nothing
    // would appear to be the last one called; now it yields '?', which is no letter of the table.
    calledLetter = '?';
    command.handler (command, true);
    return calledLetter;
}

// JUCE adds the F0 and F7 around the body, so callers give the bytes in the same form as the table
// does.
juce::MidiMessage sysExOf (const std::vector<uint8_t>& body)
{
    return juce::MidiMessage::createSysExMessage (body.data(), (int) body.size());
}
} // namespace

// Counts the lists separately, 68 + 26 = 94, so a command moved from one list to the other is
// noticed although the total stays the same.
TEST (CommandRegistryTest, HoldsSixtyEightRequestsAndTwentySixListenersWithDistinctIds)
{
    const auto commands = deviceCommands ({});
    EXPECT_EQ (commands.size(), 94u);
    EXPECT_EQ (std::count_if (commands.begin(), commands.end(), [] (const auto& c) { return c.list == R; }),
               68);
    EXPECT_EQ (std::count_if (commands.begin(), commands.end(), [] (const auto& c) { return c.list == L; }),
               26);

    // A set drops duplicates, so two commands sharing an id would leave fewer than 94 entries.
    std::set<uint64_t> ids;
    for (const auto& c : commands)
        ids.insert (c.command.id);
    EXPECT_EQ (ids.size(), 94u);
    ASSERT_EQ (protocolTable.size(), 94u);
}

// The main comparison: each command is checked against the row at the same index for list, id,
// name, templates, handler, flags and starting state.
TEST (CommandRegistryTest, EveryCommandIsTheProtocolTablesRowInRegistrationOrder)
{
    auto commands = deviceCommands (letterHandlers());
    // Must stop the test on a mismatch, because the loop uses the table's index on commands as
    // well.
    ASSERT_EQ (commands.size(), protocolTable.size());

    for (size_t i = 0; i < protocolTable.size(); ++i)
    {
        const auto& row = protocolTable[i];
        auto& entry = commands[i];
        auto& command = entry.command;
        const std::string what = "#" + std::to_string (row.order) + " " + row.name;
        // Checks the table rather than the registry. A row dropped or inserted here would shift
        // the later rows against the commands, so the test stops at the first wrong number.
        ASSERT_EQ (row.order, (int) i + 1) << "the test table is out of order at " << what;

        EXPECT_EQ (entry.list, row.list) << what;
        EXPECT_EQ (command.id, row.id) << what;
        EXPECT_EQ (command.name, row.name) << what;
        expectTemplates (command.requests, row.requests, what + " requests");
        expectTemplates (command.responses, row.replies, what + " replies");
        EXPECT_EQ (handlerLetter (command), row.handler) << what;

        // The constructor's flags, then the changes the table lists.
        const bool noReplies = row.replies.empty();
        // Row 44 is MultiStep with no replies, so it gives true here and false for stepwise. Row
        // 33 is MultiStep with replies and notStepwise, so both come out false.
        const bool noResponse =
            row.kind == NoResponse || (row.kind == MultiStep && noReplies) || row.settings.setNoResponse;
        const bool stepwise =
            (row.kind == Single || (row.kind == MultiStep && !noReplies)) && !row.settings.notStepwise;
        EXPECT_EQ (command.noResponse, noResponse) << what;
        EXPECT_EQ (command.stepwise, stepwise) << what;
        EXPECT_EQ (command.repeatIndex, row.settings.repeatIndex) << what;
        EXPECT_EQ (command.getState(), CommandState::Idle) << what;
    }
}

// Looks commands up in the manager by id, and compares the order of the two lists on what
// deviceCommands returns.
TEST (CommandRegistryTest, BothListsKeepTheirOrderInTheQueue)
{
    CommandManager manager;
    registerDeviceCommands (manager, {});

    for (const auto& row : protocolTable)
    {
        auto* command = manager.findCommand (row.id);
        // Stops before the name is read through a null pointer.
        ASSERT_NE (command, nullptr) << row.name;
        EXPECT_EQ (command->name, row.name);
    }
    EXPECT_EQ (manager.findCommand (0x28)->name, "Patch Select");
    // Zero is a real id here, so it cannot be used to mean that there is no command.
    EXPECT_EQ (manager.findCommand (0x0)->name, "Respondence");
    // An id that is not in the table gives a null pointer.
    EXPECT_EQ (manager.findCommand (0x123456), nullptr);

    // The registry's own orders, the request list's and the listener list's.
    std::vector<std::string> requestOrder, listenerOrder, expectedRequests, expectedListeners;
    // Both branches name a vector of the same type, so the expression picks the vector itself and
    // push_back goes into it. Each list thus keeps its relative order although the two are
    // interleaved in the source.
    for (const auto& entry : deviceCommands ({}))
        (entry.list == R ? requestOrder : listenerOrder).push_back (entry.command.name);
    for (const auto& row : protocolTable)
        (row.list == R ? expectedRequests : expectedListeners).push_back (row.name);
    EXPECT_EQ (requestOrder, expectedRequests);
    EXPECT_EQ (listenerOrder, expectedListeners);
}

// Expects valueArgs of first 3 and count 5 on exactly the ten listed commands, and 0 and 0 on the
// others.
TEST (CommandRegistryTest, ParameterCommandsLetTheQueueKeepOnlyTheLatestValue)
{
    // These are the requests built on PARAM or PARAM2. The two listeners with the same templates,
    // 0x6403D and 0x26403D, are left out and must have zeros.
    const std::set<uint64_t> parameterCommands{ 0x6403,   0x26403, 0x6403C,  0x26403C, 0x6403A,
                                                0x26403A, 0x6403E, 0x26403E, 0x6403B,  0x26403B };
    for (const auto& entry : deviceCommands ({}))
    {
        const auto& command = entry.command;
        const bool parameter = entry.list == R && parameterCommands.count (command.id) > 0;
        EXPECT_EQ (command.valueArgs.first, parameter ? 3 : 0) << command.name;
        EXPECT_EQ (command.valueArgs.count, parameter ? 5 : 0) << command.name;
    }
}

TEST (CommandRegistryTest, IdentityTakesOnlyTheRepliesOfDeviceNumberZero)
{
    CommandManager manager;
    registerDeviceCommands (manager, {});
    // A copy, because match writes the received bytes into the template it is called on.
    auto reply = manager.findCommand (0x6)->responses[0];

    // Thirteen bytes, as many as the Identity reply template: the first five equal its fixed bytes
    // and the other eight fall on placeholders.
    const std::vector<uint8_t> fromDevice0{ 0x7E, 0x00, 0x06, 0x02, 0x52, 0x6E, 0x00,
                                            0x10, 0x00, 0x31, 0x2E, 0x30, 0x30 };
    auto fromDevice1 = fromDevice0;
    // Only the second byte changes, from the template's fixed 00 to 01, so a refusal can have no
    // other cause.
    fromDevice1[1] = 0x01;

    // The refused message comes first, which also shows that a failed match leaves the template
    // able to accept the right one.
    EXPECT_FALSE (reply.match (sysExOf (fromDevice1)));
    EXPECT_TRUE (reply.match (sysExOf (fromDevice0)));
    // After the match the placeholders hold the received values, so the template now equals the
    // whole message body.
    EXPECT_EQ (reply.bytes, fromDevice0);
}

TEST (CommandRegistryTest, PowerdownDoneIsSentButNeverTakesAMessage)
{
    CommandManager manager;
    registerDeviceCommands (manager, {});
    auto* command = manager.findCommand (0xF0002D);
    ASSERT_NE (command, nullptr);

    bool done = false;
    // The message carries the very bytes of the command's own request. With no reply templates the
    // command still does not take it.
    EXPECT_FALSE (command->processResponse (sysExOf ({ 0x52, 0x00, 0x6E, 0x64, 0x2D }), done));
    EXPECT_EQ (command->requests.size(), 1u);
}

// Tries the three-byte header first on each reply template alone and then through the manager,
// where the handlers would show which command took it.
TEST (CommandRegistryTest, TheBareMakerHeaderBelongsToNoCommand)
{
    // F0 52 00 6E F7: the maker's header and nothing else, which no exchange of the device consists of.
    const auto bare = sysExOf ({ 0x52, 0x00, 0x6E });

    for (const auto& entry : deviceCommands ({}))
    {
        // Taken by value, since the entry is const and match changes the template's bytes.
        for (auto reply : entry.command.responses)
            EXPECT_FALSE (reply.match (bare)) << entry.command.name;
    }

    // Through the queue, with no run under way: nobody takes it, and it is logged as unknown.
    std::vector<std::string> taken;
    CommandManager manager;
    // The factory ignores the letter it is given: these handlers record the command's name, so a
    // failure prints who took the message.
    registerDeviceCommands (manager, familyHandlers (
                                         [&taken] (char) -> Command::Handler
                                         {
                                             return [&taken] (Command& command, bool)
                                             {
                                                 taken.push_back (command.name);
                                                 return true;
                                             };
                                         }));
    // Created before the message is handed over, so that the line logged during the call can be
    // found afterwards.
    DebugLogCapture log;
    manager.handleIncomingMidiMessage (nullptr, bare);
    EXPECT_EQ (taken, std::vector<std::string>{});
    EXPECT_TRUE (log.contains ("Undefined sysEx MIDI message processing cmd <>: " +
                               bare.getDescription().toStdString()));
}
