/*
 * Lets the device model send patch messages unasked and checks what the controller stores, which
 * patchEvent codes it raises and what it asks for in return. In a parameter message byte 0 decides
 * between echo, quiet change and the device's own change. A selection arrives as three short MIDI
 * messages that only the layout can turn into a patch index, so "Patch Info" has to come before
 * it. Handling is asynchronous: the tests settle or wait for an event first, and drain the
 * broadcasts where they count events exactly.
 */
#include "PatchFixture.h"
#include "support/DebugLogCapture.h"

#include <future>

// What the controller makes of the device's own patch messages: parameter changes, selections and
// dumps, and the selection it sends itself.

namespace
{
namespace Ids = PatchCommandIds;
using PatchMessagesTest = PatchTest;

// Finds the first line that contains the fragment. When there is none it returns the number of
// lines, so a result below that number means found.
size_t indexOfLine (const std::vector<std::string>& lines, const std::string& fragment)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find (fragment) != std::string::npos)
            return i;
    return lines.size();
}
} // namespace

TEST_F (PatchMessagesTest, TheTempoIsStoredAndToldByByteZero)
{
    connectWithPatches();
    struct Case
    {
        uint8_t byte0;
        uint16_t stored;
    };
    // Byte 0 = 1 is the device's echo of our own change; 2 is stored quietly; 0 is the device's own.
    const Case cases[] = { { 1, 0 }, { 2, 102 }, { 0, 100 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.byte0);
        model.patches().sendParameter (false, c.byte0, 10, 2, 100 + c.byte0);
        settle();
        EXPECT_EQ (controller->getGlobalParams().tempo, c.stored);
    }
    ASSERT_TRUE (delegate.waitFor ("patchEvent", 1));
    // Lets late events through before they are counted. Only the row with byte 0 = 0 may have
    // raised one.
    drainBroadcasts();
    const auto events = delegate.events ("patchEvent");
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].code, 4);
}

TEST_F (PatchMessagesTest, AUnitParameterEchoIsNotStoredButItsSlotIsRefreshed)
{
    connectWithPatches();
    DebugLogCapture log;
    // An echo for unit 2, number 2, which is params[0]. The 77 must not replace the stored 1, yet
    // the slot's display parameters are asked for again.
    model.patches().sendParameter (false, 1, 2, 2, 77);
    settle();
    drainBroadcasts();

    EXPECT_EQ (editingPatch().units[2].params[0], 1u);
    EXPECT_TRUE (log.contains ("Display parameters of slot 2 requested (async 1"));
    EXPECT_EQ (delegate.count ("patchEvent"), 0u);
}

TEST_F (PatchMessagesTest, NameCharactersAndTheWindow)
{
    connectWithPatches();
    // Number 12 is the character at index 10, just past the ten letters the name starts with, so
    // the name grows by one.
    model.patches().sendParameter (false, 0, 9, 12, 'K');
    // The window's five unit numbers count on from the first and wrap at 256: 254, 255, 0, 1, 2.
    model.patches().sendParameter (false, 0, 10, 1, 254);
    settle();

    const auto patch = editingPatch();
    EXPECT_EQ (patch.name, "ABCDEFGHIJK");
    const uint32_t window[] = { 254, 255, 0, 1, 2 };
    for (size_t k = 0; k < 5; ++k)
        EXPECT_EQ (patch.params[8 + k], window[k]) << k;
    EXPECT_TRUE (delegate.waitFor ("patchListChanged", 1));
    ASSERT_TRUE (delegate.waitFor ("patchEvent", 2));
    std::vector<int> codes;
    for (const auto& e : delegate.events ("patchEvent"))
        codes.push_back (e.code);
    // Sorted, so that the order in which the two events arrive does not matter.
    std::sort (codes.begin(), codes.end());
    EXPECT_EQ (codes, std::vector<int> ({ 8, 10 }));
}

TEST_F (PatchMessagesTest, ADeviceSelectionFollowsTheLayout)
{
    DevicePatchMemory::Layout layout;
    layout.count = 20;
    layout.perBank = 20;
    layout.perPage = 10;
    model.patches().setLayout (layout);
    connectWithPatches();

    // The second message gives the page and the third the number within it: 1 * 10 + 5 = 15.
    for (const auto* message : { "B0 00 00", "B0 20 01", "C0 05" })
        device.sendUnsolicited (hexBytes (message));
    ASSERT_TRUE (delegate.waitFor ("patchEvent", 1));
    EXPECT_EQ (controller->withModel ([] (const ControllerModel& m) { return m.patchBank.editingIndex; }),
               15);
    // Kept apart from the editing index; a selection made on the device sets both.
    EXPECT_EQ (controller->withModel ([] (const ControllerModel& m) { return m.lastHardwarePatchIndex; }),
               15);
    EXPECT_EQ (delegate.events ("patchEvent")[0].code, 7);

    // The device's dump was asked for and acknowledged; the acknowledgement may follow the event.
    ASSERT_TRUE (
        pumpUntil ([this] { return received().size() >= 2 && model.patches().editDumpAcks() >= 1; }));
    ASSERT_TRUE (device.waitForIdle());
    const auto sent = received();
    ASSERT_GE (sent.size(), 2u);
    EXPECT_EQ (sent[0], hexBytes ("F0 52 00 6E 64 13 F7"));
    // Exactly one, so the dump was not acknowledged twice.
    EXPECT_EQ (model.patches().editDumpAcks(), 1u);
}

TEST_F (PatchMessagesTest, ChoosingAPatchOnTheDeviceDumpsItThenTells)
{
    connectWithPatches();
    model.patches().choosePatch (3);
    // Choosing a patch raises more than one event, so the test waits for two and then only
    // requires that the selection, code 7, is among them.
    ASSERT_TRUE (delegate.waitFor ("patchEvent", 2));
    EXPECT_EQ (controller->withModel ([] (const ControllerModel& m) { return m.patchBank.editingIndex; }), 3);
    EXPECT_EQ (controller->getEditingPatch()->name, "Patch 3");
    std::vector<int> codes;
    for (const auto& e : delegate.events ("patchEvent"))
        codes.push_back (e.code);
    EXPECT_NE (std::find (codes.begin(), codes.end(), 7), codes.end());
}

TEST_F (PatchMessagesTest, AKnobTurnedOnTheDeviceChangesTheEditingPatchThenTells)
{
    connectWithPatches();
    DebugLogCapture log;
    // Number 3 is params[1], as a unit's parameters start at number 2. With byte 0 = 0 the value
    // is stored and told with code 1.
    model.patches().sendParameter (false, 0, 2, 3, 99);
    ASSERT_TRUE (delegate.waitFor ("patchEvent", 1));

    EXPECT_EQ (editingPatch().units[2].params[1], 99u);
    EXPECT_EQ (delegate.events ("patchEvent")[0].code, 1);
    const auto lines = log.lines();
    const auto asked = indexOfLine (lines, "Display parameters of slot 2 requested");
    // True only if the line was logged, because a missing one gives lines.size().
    EXPECT_LT (asked, lines.size());
}

TEST_F (PatchMessagesTest, SelectEditorSendsTheAddressAndRefusesWithoutALayout)
{
    connectDevice();
    CommandRequest request;
    request.commandId = Ids::patchSelectEditor;
    request.param = 300;

    // Before "Patch Info" there are no patches per page to divide by.
    EXPECT_THROW (controller->executeCommand (request), std::runtime_error);
    // The refusal must come before the first of the three messages, or the device would be left
    // with half a selection.
    EXPECT_TRUE (received().empty());

    DevicePatchMemory::Layout layout;
    layout.count = 400;
    layout.perBank = 100;
    layout.perPage = 10;
    model.patches().setLayout (layout);
    run (Ids::patchInfo);
    device.clearReceived();

    // Only the selection: the dump that follows it is asked for on a thread of its own.
    const auto selection = [this]
    {
        std::vector<Bytes> found;
        for (const auto& message : received())
            if (message[0] == 0xB0 || message[0] == 0xC0)
                found.push_back (message);
        return found;
    };
    controller->executeCommand (request);
    const auto sent = selection();
    ASSERT_EQ (sent.size(), 3u);
    // The page is counted over the whole list and not within its bank: 300 / 10 = 30, hex 1E, with
    // number 0 left over.
    EXPECT_EQ (sent[0], hexBytes ("B0 00 00"));
    EXPECT_EQ (sent[1], hexBytes ("B0 20 1E"));
    EXPECT_EQ (sent[2], hexBytes ("C0 00"));
    EXPECT_EQ (controller->withModel ([] (const ControllerModel& m) { return m.patchBank.editingIndex; }),
               300);

    // A number past 127 within its page still goes out as a data byte.
    layout.perPage = 200;
    model.patches().setLayout (layout);
    run (Ids::patchInfo);
    device.clearReceived();
    request.param = 150;
    controller->executeCommand (request);
    const auto wide = selection();
    ASSERT_EQ (wide.size(), 3u);
    // With 200 patches per page, 150 is a number on page 0. A MIDI data byte holds seven bits, so
    // 150 - 128 = 22, hex 16, goes out; the full value, hex 96, would be taken for a status byte.
    EXPECT_EQ (wide[2], hexBytes ("C0 16"));
}

TEST_F (PatchMessagesTest, ADeviceSelectionBeforeTheLayoutIsRefusedAndTheNextOneStillCounts)
{
    connectDevice();
    DebugLogCapture log;
    for (const auto* message : { "B0 00 00", "B0 20 00", "C0 02" })
        device.sendUnsolicited (hexBytes (message));
    // Used as a marker: the identity request follows the three messages, so once it has been
    // answered they have been handled.
    run (0x6);
    EXPECT_TRUE (log.contains ("the patch layout is not known yet"));
    // -1 stands for no editing patch, so the refused selection chose nothing.
    EXPECT_EQ (controller->withModel ([] (const ControllerModel& m) { return m.patchBank.editingIndex; }),
               -1);

    run (Ids::patchInfo);
    for (const auto* message : { "B0 00 00", "B0 20 00", "C0 02" })
        device.sendUnsolicited (hexBytes (message));
    run (0x6);
    // The same three messages now give patch 2, which shows that the refused attempt left nothing
    // behind to disturb them.
    EXPECT_EQ (controller->withModel ([] (const ControllerModel& m) { return m.patchBank.editingIndex; }), 2);
}

TEST_F (PatchMessagesTest, AShortPatchDumpIsLoggedAndChangesNothing)
{
    connectWithPatches();
    DebugLogCapture log;
    // The address and size are there, the CRC is not.
    device.sendUnsolicited (hexBytes ("F0 52 00 6E 45 00 00 00 00 00 00 00 02 01 F7"));
    settle();
    // Nobody is waiting for a message the device sent by itself, so the failure is seen in the log
    // and not as an exception.
    EXPECT_TRUE (log.contains ("Error processing command Patch Dump"));
    EXPECT_EQ (editingPatch().name, "ABCDEFGHIJ");
}

TEST_F (PatchMessagesTest, RestoringAnUneditedCopyOutsideTheListLeavesTheListAlone)
{
    connectWithPatches();
    controller->withModel (
        [] (ControllerModel& m)
        {
            // The list has ten patches, so index 50 is well past its end and must be neither
            // written to nor added.
            m.unedited.index = 50;
            m.unedited.slotCount = 1;
            m.unedited.name = "Gone";
        });
    controller->ResetCurrentPatchToUnedited();
    const auto patches =
        controller->withModel ([] (const ControllerModel& m) { return m.patchBank.patches; });
    ASSERT_EQ (patches.size(), 10u);
    for (const auto& patch : patches)
        EXPECT_NE (patch.name, "Gone");
    // The callback comes even though no listed patch was changed.
    EXPECT_TRUE (delegate.waitFor ("editingPatchRestored", 1));
}

TEST_F (PatchMessagesTest, APatchDumpReplacesItsListedPatch)
{
    struct Case
    {
        const char* what;
        bool editorPage;
        // In rising order, because the codes received are sorted before the comparison.
        std::vector<int> events;
    };
    const Case cases[] = {
        { "editor page closed", false, {} },
        { "editor page open, the editing patch", true, { 9, 11 } },
    };
    connectWithPatches();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each row counts its events from zero; those of the row before would otherwise satisfy
        // the waits.
        delegate.clear();
        controller->withModel (
            [&c] (ControllerModel& m)
            {
                m.editorPageActive = c.editorPage;
                // The patch being edited is the one about to be dumped. With the editor page open
                // this raises two events, with it closed none.
                m.patchBank.editingIndex = 6;
            });
        model.patches().putPatch (6, PatchBuilder().name (c.what).bytes());
        model.patches().sendPatch (6);
        ASSERT_TRUE (delegate.waitFor ("patchListChanged", 1));
        if (!c.events.empty())
        {
            ASSERT_TRUE (delegate.waitFor ("patchEvent", c.events.size()));
        }

        const auto patches =
            controller->withModel ([] (const ControllerModel& m) { return m.patchBank.patches; });
        ASSERT_EQ (patches.size(), 10u);
        // Ten characters of the name come back from the dump, so the expected text is cut to the
        // same length.
        EXPECT_EQ (patches[6].name, std::string (c.what).substr (0, 10));
        std::vector<int> codes;
        for (const auto& e : delegate.events ("patchEvent"))
            codes.push_back (e.code);
        std::sort (codes.begin(), codes.end());
        EXPECT_EQ (codes, c.events);
        // The dumped patch is the one editing starts from; the copy is taken just after the
        // list is told, so it is waited for.
        const auto expected = std::string (c.what).substr (0, 10);
        EXPECT_TRUE (pumpUntil (
            [&] {
                return controller->withModel ([] (const ControllerModel& m) { return m.unedited.name; }) ==
                       expected;
            }));
    }
}

TEST_F (PatchMessagesTest, TheDevicesCurrentPatchIsFollowedOnRequest)
{
    connectWithPatches();
    model.patches().choosePatch (7);
    // The events of the choice must be in before the index is reset, or a late one could pass for
    // the result of the request.
    ASSERT_TRUE (delegate.waitFor ("patchEvent", 2));
    // Index and events are put back, so only the request below can bring patch 7 and its event
    // again.
    controller->withModel ([] (ControllerModel& m) { m.patchBank.editingIndex = 0; });
    delegate.clear();

    run (Ids::patchGetSelected);
    EXPECT_EQ (controller->withModel ([] (const ControllerModel& m) { return m.patchBank.editingIndex; }), 7);
    ASSERT_TRUE (delegate.waitFor ("patchEvent", 1));
    EXPECT_EQ (delegate.events ("patchEvent")[0].code, 7);
}
