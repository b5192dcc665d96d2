/*
 * Reads the patch list in the two steps the controller needs. "Patch Info" fills in the bank's
 * counts, sizes and number format, and loading then works out a bank, page and number for each
 * slot from them and asks for one patch at a time. The order matters: with no layout, or one
 * without patches per page, nothing is requested. The requests run to their end before they
 * return, so the tests read the bank directly afterwards.
 */
#include "ControllerFixture.h"
#include "controller/PatchCommandIds.h"
#include "support/PatchBuilder.h"

#include <gtest/gtest.h>

// The patch list as the controller reads it from the device: its layout ("Patch Info") and the
// patches ("Patch Load" for each slot).

namespace
{
namespace Ids = PatchCommandIds;
using PatchLoadTest = ControllerTest;
} // namespace

TEST_F (PatchLoadTest, PatchInfoGivesTheLayoutAndTheLabelParts)
{
    struct Case
    {
        const char* what;
        uint8_t mode;
        std::array<uint8_t, 3> bases;
        std::array<std::array<uint8_t, 4>, 3> kinds;
        std::array<uint32_t, 3> styles;
        std::array<uint8_t, 3> widths;
        std::array<uint8_t, 3> expectedBases;
    };
    // The width is the count of kinds that are not zero, wherever they stand: 0 3 1 0 gives 2 and
    // 1 1 1 1 gives 4, while four zeros give style 0 and width 0. In mode 3 the first base goes
    // from 7 to 1 and the zero bases stay as they are.
    const Case cases[] = {
        { "kinds 0 3 1 0: style 2, width 2",
          0,
          { 1, 2, 3 },
          { { { 0, 3, 1, 0 }, { 0, 0, 0, 0 }, { 2, 2, 0, 0 } } },
          { 2, 0, 3 },
          { 2, 0, 2 },
          { 1, 2, 3 } },
        { "mode 3 forces base 1",
          3,
          { 7, 0, 0 },
          { { { 5, 0, 0, 0 }, { 1, 1, 1, 1 }, { 0, 0, 0, 0 } } },
          { 1, 1, 0 },
          { 1, 4, 0 },
          { 1, 0, 0 } },
    };
    connectDevice();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DevicePatchMemory::Layout layout;
        layout.count = 300;
        layout.dataSize = 512;
        layout.perBank = 100;
        layout.perPage = 10;
        layout.numberingMode = c.mode;
        layout.bases = c.bases;
        layout.digitKinds = c.kinds;
        model.patches().setLayout (layout);
        run (Ids::patchInfo);

        const auto bank = controller->withModel ([] (const ControllerModel& m) { return m.patchBank; });
        // The four numbers all differ, so two fields read in the wrong order would show.
        EXPECT_EQ (bank.patchCount, 300);
        EXPECT_EQ (bank.patchDataSize, 512);
        EXPECT_EQ (bank.patchesPerBank, 100);
        EXPECT_EQ (bank.patchesPerPage, 10);
        EXPECT_EQ (bank.numberingMode, c.mode);
        EXPECT_EQ (bank.numberStyles, c.styles);
        EXPECT_EQ (bank.numberWidths, c.widths);
        EXPECT_EQ (bank.numberBases, c.expectedBases);
    }
}

TEST_F (PatchLoadTest, LoadAllPatchesListsEverySlotInOrder)
{
    // Twelve slots in two banks of two pages with three patches each, so the addresses run over
    // both page and bank borders.
    DevicePatchMemory::Layout layout;
    layout.count = 12;
    layout.perBank = 6;
    layout.perPage = 3;
    model.patches().setLayout (layout);
    model.patches().putPatch (7, PatchBuilder().name ("Seventh").slot (0x01000020).bytes());
    connectDevice();
    run (Ids::patchInfo);
    // With the layout request out of the way, message i is the request for slot i.
    device.clearReceived();

    controller->loadAllPatches();
    // Returned by value, so the list can be checked without holding on to the model.
    const auto patches =
        controller->withModel ([] (const ControllerModel& m) { return m.patchBank.patches; });
    ASSERT_EQ (patches.size(), 12u);
    for (uint32_t i = 0; i < patches.size(); ++i)
        EXPECT_EQ (patches[i].index, i);
    EXPECT_EQ (patches[7].name, "Seventh");
    EXPECT_EQ (patches[3].name, "Patch 3");

    // Slot 7 is bank 1, page 0, number 1.
    const auto sent = received();
    ASSERT_EQ (sent.size(), 12u);
    EXPECT_EQ (sent[7], hexBytes ("F0 52 00 6E 46 01 00 00 00 01 00 F7"));
    EXPECT_TRUE (model.protocolErrors().empty());

    // A second load rebuilds the list rather than growing it.
    controller->loadAllPatches();
    EXPECT_EQ (controller->withModel ([] (const ControllerModel& m) { return m.patchBank.patches.size(); }),
               12u);
}

TEST_F (PatchLoadTest, LoadAllPatchesWithoutALayoutSendsNothing)
{
    DevicePatchMemory::Layout layout;
    layout.perPage = 0;
    model.patches().setLayout (layout);
    connectDevice();

    // First refusal: the device has a layout, but the controller has not read it yet.
    controller->loadAllPatches();
    EXPECT_TRUE (received().empty());

    // Second refusal: the layout is known now, but zero patches per page leaves nothing to divide
    // a slot number by.
    run (Ids::patchInfo);
    device.clearReceived();
    controller->loadAllPatches();
    EXPECT_TRUE (received().empty());
    EXPECT_TRUE (
        controller->withModel ([] (const ControllerModel& m) { return m.patchBank.patches.empty(); }));
}

TEST_F (PatchLoadTest, LoadingAListedSlotAgainReplacesItsRecord)
{
    DevicePatchMemory::Layout layout;
    layout.count = 3;
    model.patches().setLayout (layout);
    connectDevice();
    run (Ids::patchInfo);
    controller->loadAllPatches();

    model.patches().putPatch (1, PatchBuilder().name ("Renamed").bytes());
    CommandRequest request;
    request.commandId = Ids::patchLoad;
    // Bank, page and number in two bytes each, low byte first: bank 0, page 0, number 1, which is
    // slot 1.
    request.args = { 0, 0, 0, 0, 1, 0 };
    controller->executeCommand (request);

    const auto patches =
        controller->withModel ([] (const ControllerModel& m) { return m.patchBank.patches; });
    // Still three: the record took the place of the old one and was not added at the end.
    ASSERT_EQ (patches.size(), 3u);
    EXPECT_EQ (patches[1].index, 1u);
    EXPECT_EQ (patches[1].name, "Renamed");
}

TEST_F (PatchLoadTest, AShortPatchReplyFailsTheRunAndListsNothing)
{
    connectDevice();
    // The reply stops after three data bytes, inside the six-byte address, so there is no patch to
    // read.
    const auto rule = device.replyTo ("F0 52 00 6E 46 ...", { hexBytes ("F0 52 00 6E 45 00 00 00 F7") });
    // The failure must reach the caller as an exception, and the check below shows that no
    // half-read record was left in the list.
    EXPECT_THROW (run (Ids::patchLoad), std::runtime_error);
    device.removeRule (rule);
    EXPECT_TRUE (
        controller->withModel ([] (const ControllerModel& m) { return m.patchBank.patches.empty(); }));
}
