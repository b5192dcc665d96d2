#include "PatchFixture.h"

#include <atomic>
#include <chrono>
#include <future>

// The multi-step patch writes: "Patch Write" of one or all changed patches, and the clipboard import.

namespace
{
namespace Ids = PatchCommandIds;
using PatchWriteTest = PatchTest;

/** Holds its patchListChanged until released, as a view that waits for the message thread would. */
class BlockingDelegate : public TonewrightDeviceDelegate
{
public:
    void patchListChanged() override
    {
        if (!hasEntered.exchange (true))
            entered.set_value();
        released.wait_for (std::chrono::seconds (5));
    }

    std::atomic<bool> hasEntered{ false };
    std::promise<void> entered;
    std::shared_future<void> released;
};

/** The data message of a patch as the device receives it: 45 and its address (bank, page, number). */
bool isDataFor (const Bytes& message, uint8_t bank, uint8_t page, uint8_t number)
{
    return message.size() > 13 && message[4] == 0x45 && message[5] == bank && message[7] == page &&
           message[9] == number;
}
} // namespace

TEST_F (PatchWriteTest, WritingAllSendsTheChangedPatchesInOrder)
{
    connectWithPatches();
    controller->withModel (
        [] (ControllerModel& m)
        {
            m.patchBank.patches[2].changed = 1;
            m.patchBank.patches[5].changed = 1;
        });

    CommandRequest request;
    request.commandId = Ids::patchWrite;
    request.workingFlag = true;
    request.workingCounter = 0;
    const auto* command = controller->executeCommand (request);
    ASSERT_NE (command, nullptr);
    EXPECT_EQ (command->workingCounter, 11);

    const auto sent = received();
    ASSERT_EQ (sent.size(), 4u);
    EXPECT_EQ (sent[0], hexBytes ("F0 52 00 6E 56 F7"));
    // Slot 5 is bank 0, page 1, number 0 at five per page.
    EXPECT_TRUE (isDataFor (sent[1], 0, 0, 2));
    EXPECT_TRUE (isDataFor (sent[2], 0, 1, 0));
    EXPECT_EQ (sent[3], hexBytes ("F0 52 00 6E 57 F7"));

    // The device took both: their sizes and CRCs hold.
    EXPECT_EQ (model.patches().writtenSlots(), std::vector<uint32_t> ({ 2, 5 }));
    EXPECT_TRUE (model.protocolErrors().empty());
    const auto patches =
        controller->withModel ([] (const ControllerModel& m) { return m.patchBank.patches; });
    EXPECT_EQ (patches[2].changed, 0);
    EXPECT_EQ (patches[5].changed, 0);
    EXPECT_TRUE (delegate.waitFor ("patchListChanged", 1));
}

TEST_F (PatchWriteTest, WritingOneUnchangedPatchSendsOnlyTheFrame)
{
    connectWithPatches();
    CommandRequest request;
    request.commandId = Ids::patchWrite;
    request.param = 3;
    controller->executeCommand (request);

    const auto sent = received();
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0], hexBytes ("F0 52 00 6E 56 F7"));
    EXPECT_EQ (sent[1], hexBytes ("F0 52 00 6E 57 F7"));
}

TEST_F (PatchWriteTest, TheImportTellsTheViewsWithoutHoldingUpTheReplies)
{
    connectWithPatches();
    controller->withModel ([] (ControllerModel& m) { m.patchBank.patches[4].changed = 1; });
    BlockingDelegate blocking;
    std::promise<void> release;
    blocking.released = release.get_future().share();
    controller->add (&blocking);

    CommandRequest request;
    request.commandId = Ids::patchImportClipboard;
    controller->executeCommand (request);
    ASSERT_EQ (blocking.entered.get_future().wait_for (std::chrono::seconds (5)), std::future_status::ready);

    // The view is still busy; the device's replies go on being read.
    EXPECT_NO_THROW (run (0x6));
    release.set_value();
    drainBroadcasts();
    controller->remove (&blocking);

    // An import goes into the device's edit buffer, not into the slot.
    EXPECT_TRUE (model.patches().writtenSlots().empty());
    EXPECT_EQ (model.patches().imports().size(), 1u);
    const auto sent = received();
    ASSERT_GE (sent.size(), 3u);
    EXPECT_EQ (sent[0], hexBytes ("F0 52 00 6E 64 0E F7"));
    EXPECT_TRUE (isDataFor (sent[1], 0, 0, 4));
    EXPECT_EQ (sent[2], hexBytes ("F0 52 00 6E 64 0F F7"));
}
