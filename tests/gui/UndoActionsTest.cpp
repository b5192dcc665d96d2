/*
 * Performs and undoes changes to device slots, pool files and pool trees, and compares what is
 * left behind. A test prepares a fake storage or a temporary pool, gives an action to the shared
 * history or calls it directly, and then checks the recorded storage calls, the files and whether
 * undo or redo is still offered. Taking the calls also empties the record, so a take before the
 * step under test drops the calls of the preparation. The history outlives a single test and its
 * actions refer to that test's storage, which is why it is cleared around them.
 */
#include "catalogue/formats/PatchData.h"
#include "libraries/undo/ChangeDevicePatchNameComment.h"
#include "libraries/undo/DeletePoolItemUndoAction.h"
#include "libraries/undo/DummyFileCreateUndoAction.h"
#include "libraries/undo/PoolTempFolder.h"
#include "libraries/undo/ReplaceAllDevicePatchesUndoAction.h"
#include "libraries/undo/SerializeAction.h"
#include "libraries/undo/UndoHistory.h"
#include "libraries/undo/WritePatchToDeviceUndoAction.h"
#include "libraries/undo/WritePatchToFileUndoAction.h"
#include "libraries/undo/WritePatchesToDeviceUndoAction.h"
#include "support/FakePatchStorage.h"
#include "support/FixtureBytes.h"
#include "support/MessageLoop.h"
#include "support/PatchBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The undoable actions against a fake patch storage and real pool folders, through the one history.

namespace
{
using Calls = std::vector<std::string>;

/** Records each index rewrite with what the tree and the pool folder held at that moment. */
class RecordingPool : public Serializable
{
public:
    // Counts first, then calls the hook, then reports the preset result, so the hook sees the
    // state exactly as it is when the index would be written.
    bool serialize() override
    {
        ++serializeCount;
        if (onSerialize)
            onSerialize();
        return serializeResult;
    }
    void deserialize() override {}

    int serializeCount = 0;
    bool serializeResult = true;
    std::function<void()> onSerialize;
};

// Gives each test an empty history, a data folder of its own with two pools, and a storage whose
// ten slots are named P0 to P9.
class UndoActionsTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        // The manager is shared by all tests of the process; operations left in it would make
        // canUndo true before the test has done anything.
        history().clearUndoHistory();
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("UndoActions", "");
        ASSERT_TRUE (root.createDirectory());
        // The two pool folders are created here, but not the folder for deleted files, which must
        // not exist until the first delete.
        patchPool = PoolTempFolder::forPool (root, "Patches");
        irPool = PoolTempFolder::forPool (root, "ImpulseResponses");
        ASSERT_TRUE (patchPool.getPoolFolder().createDirectory());
        ASSERT_TRUE (irPool.getPoolFolder().createDirectory());
        storage.fill (10);
    }

    void TearDown() override
    {
        // Comes first, so that the actions are destroyed while the storage they refer to and the
        // files they name still exist.
        history().clearUndoHistory();
        root.deleteRecursively();
        MessageThreadTest::TearDown();
    }

    static juce::UndoManager& history() { return *getUndoManager(); }

    /** A new operation of one action; whether the history took it. */
    static bool operation (juce::UndoableAction* action)
    {
        // Without a new transaction the action would join the preceding one, and a single undo
        // would revert both. The manager owns the action from the call to perform, also when it is
        // refused, so callers pass a fresh object and do not keep it.
        history().beginNewTransaction();
        return history().perform (action);
    }

    // The name may be a relative path such as sub/inner.vpch, provided that the sub-folder already
    // exists.
    juce::File poolFile (const PoolTempFolder& pool, const juce::String& name, const juce::String& text)
    {
        auto file = pool.getPoolFolder().getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    static juce::ValueTree item (const juce::String& fileName)
    {
        juce::ValueTree node ("PatchItem");
        node.setProperty ("filename", fileName, nullptr);
        return node;
    }

    // Patches built here differ just by name, so comparing bytes tells which patch a file holds.
    static Bytes patchBytes (const std::string& name)
    {
        return PatchBuilder().name (name).slot (0x01000020, 1, { 7, 8 }).bytes();
    }

    // A failed parse is reported as a test failure, but the patch is still returned and the test
    // goes on.
    static DevicePatch parsed (const Bytes& bytes)
    {
        DevicePatch patch;
        EXPECT_TRUE (parsePatchData (toBlock (bytes), patch));
        return patch;
    }

    // A missing file and an empty one both give an empty result, so a test that must tell them
    // apart also checks that the file exists.
    static Bytes contents (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        const auto* begin = static_cast<const uint8_t*> (data.getData());
        return Bytes (begin, begin + data.getSize());
    }

    juce::File root;
    // Placeholders until SetUp assigns the real folders.
    PoolTempFolder patchPool{ {}, {} };
    PoolTempFolder irPool{ {}, {} };
    FakePatchStorage storage;
};
} // namespace

TEST_F (UndoActionsTest, OnlyTheLatestOperationUndoesAndThenUndoIsDisabled)
{
    ASSERT_TRUE (operation (new ChangeDevicePatchNameComment (storage, 3, "Renamed", "", false)));

    poolFile (patchPool, "a.vpch", "a");
    juce::ValueTree tree ("PatchPool");
    auto node = item ("a.vpch");
    tree.appendChild (node, nullptr);
    // The tree removal and the file move share one transaction, so one undo has to bring back the
    // node as well as the file.
    history().beginNewTransaction();
    tree.removeChild (node, &history());
    ASSERT_TRUE (history().perform (new DeletePoolItemUndoAction (node, patchPool)));
    // Drops the write made by the rename, so the last check sees just what the undos wrote.
    storage.takeCalls();

    ASSERT_TRUE (history().canUndo());
    EXPECT_TRUE (history().undo());
    EXPECT_EQ (tree.getNumChildren(), 1);
    EXPECT_TRUE (patchPool.getPoolFolder().getChildFile ("a.vpch").existsAsFile());
    // Two operations were performed, yet after one undo nothing more is offered: the delete
    // replaced the rename as the operation that can be undone.
    EXPECT_FALSE (history().canUndo());

    // The rename stays: nothing of the first operation is written back.
    EXPECT_FALSE (history().undo());
    EXPECT_EQ (storage.names()[3], "Renamed");
    EXPECT_TRUE (storage.takeCalls().empty());
}

// Crosses four device actions with seven things that may happen between perform and undo. The
// unchanged connection is the control case: there the undo must write, in the other six it must
// not touch the device.
TEST_F (UndoActionsTest, AnotherConnectionRefusesTheUndoOfEveryDeviceActionAndClearsTheHistory)
{
    struct Change
    {
        const char* what;
        std::function<void (FakePatchStorage&)> apply;
        bool undoWrites;
    };
    const Change changes[] = {
        { "the same connection", [] (FakePatchStorage&) {}, true },
        { "the same device reconnected", [] (FakePatchStorage& s) { s.reconnect(); }, false },
        { "another device", [] (FakePatchStorage& s) { s.deviceId = 0x6E000900; }, false },
        { "All Initialize under way", [] (FakePatchStorage& s) { s.state = DeviceState::AllInitializing; },
          false },
        { "All Initialize ended",
          [] (FakePatchStorage& s)
          {
              // The state ends as Connected again, so the state alone does not show that anything
              // happened in between; the reconnect does.
              s.state = DeviceState::AllInitializing;
              s.state = DeviceState::Connected;
              s.reconnect();
          },
          false },
        { "an emulation change",
          [] (FakePatchStorage& s)
          {
              s.state = DeviceState::Loading;
              s.state = DeviceState::Connected;
              s.reconnect();
          },
          false },
        { "disconnected",
          [] (FakePatchStorage& s)
          {
              s.state = DeviceState::Disconnected;
              s.deviceId = 0;
          },
          false },
    };

    struct Action
    {
        const char* what;
        // A factory instead of an object, because the history takes ownership and every
        // combination needs an action bound to its own fake.
        std::function<juce::UndoableAction*(FakePatchStorage&)> make;
    };
    // Nothing is created at this path: the fake accepts the write without a file being there.
    const juce::File file = root.getChildFile ("x.vpch");
    const Action actions[] = {
        { "one file into a slot",
          [&] (FakePatchStorage& s) { return new WritePatchToDeviceUndoAction (s, file, 2); } },
        { "files into slots",
          [&] (FakePatchStorage& s) {
              return new WritePatchesToDeviceUndoAction (s, { file, file }, 4);
          } },
        { "a new name",
          [] (FakePatchStorage& s) { return new ChangeDevicePatchNameComment (s, 1, "N", "C", false); } },
        { "a reorder",
          [] (FakePatchStorage& s)
          {
              auto list = s.getDevicePatches();
              // Any list of the same length would do; the swap makes it differ from the installed
              // one.
              std::swap (list[0], list[1]);
              return new ReplaceAllDevicePatchesUndoAction (s, list);
          } },
    };

    for (const auto& action : actions)
        for (const auto& change : changes)
        {
            SCOPED_TRACE (std::string (action.what) + ", " + change.what);
            FakePatchStorage fake;
            fake.fill (10);
            ASSERT_TRUE (operation (action.make (fake)));
            // Removes the calls of the perform, so whatever is recorded next comes from the undo.
            fake.takeCalls();

            change.apply (fake);
            // The outcome is judged by the recorded calls and by canRedo, not by the return value.
            history().undo();
            EXPECT_EQ (!fake.takeCalls().empty(), change.undoWrites);
            // A refused undo clears the history; an undone one is kept for a redo.
            EXPECT_FALSE (history().canUndo());
            EXPECT_EQ (history().canRedo(), change.undoWrites);
            // The fake ends with this round, so the action that refers to it has to leave the
            // history first.
            history().clearUndoHistory();
        }
}

TEST_F (UndoActionsTest, ADeleteMovesOnlyAPlainNameOfAFileInThePoolFolder)
{
    // The file really exists, so a name that reached it would move it and the check after the loop
    // would fail. The file in the sub-folder serves the same purpose.
    const auto outside = root.getChildFile ("outside.vpch");
    ASSERT_TRUE (outside.replaceWithText ("outside"));
    ASSERT_TRUE (patchPool.getPoolFolder().getChildFile ("sub").createDirectory());
    poolFile (patchPool, "sub/inner.vpch", "inner");

    struct Case
    {
        const char* what;
        juce::String fileName;
    };
    const Case cases[] = {
        { "a parent step", "../outside.vpch" },
        { "an absolute path", outside.getFullPathName() },
        { "the home folder", "~" },
        { "a name under the home folder", "~/outside.vpch" },
        { "an empty name", "" },
        { "the pool folder itself", "." },
        { "the data root", ".." },
        { "a path into a sub-folder", "sub/inner.vpch" },
        { "a folder of the pool", "sub" },
        { "a file already gone", "gone.vpch" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Performed directly instead of through the history, to be able to ask the action which
        // files it moved.
        DeletePoolItemUndoAction action (item (c.fileName), patchPool);
        // An unusable name is no failure: the action succeeds and moves nothing, so an entry with
        // a bad name can still be deleted from the tree.
        EXPECT_TRUE (action.perform());
        EXPECT_TRUE (action.getMovedFileNames().empty());
        // A temp folder that was not created and one that is empty are equally fine.
        EXPECT_FALSE (patchPool.getTempFolder().exists() && patchPool.getTempFolder().getNumberOfChildFiles (
                                                                juce::File::findFilesAndDirectories) > 0);
    }
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (patchPool.getPoolFolder().getChildFile ("sub").getChildFile ("inner.vpch").existsAsFile());

    // Of a group, only its children with plain names of pool files move.
    poolFile (patchPool, "good.vpch", "good");
    juce::ValueTree group ("PatchGroup");
    group.appendChild (item ("good.vpch"), nullptr);
    group.appendChild (item ("../outside.vpch"), nullptr);
    DeletePoolItemUndoAction action (group, patchPool);
    EXPECT_TRUE (action.perform());
    // The list holds the one name that moved; the child with the parent step is skipped without
    // stopping the rest of the group.
    EXPECT_EQ (action.getMovedFileNames(), std::vector<juce::String> ({ "good.vpch" }));
    EXPECT_TRUE (patchPool.getTempFolder().getChildFile ("good.vpch").existsAsFile());
    EXPECT_TRUE (outside.existsAsFile());
}

TEST_F (UndoActionsTest, AGroupDeleteAndItsUndoBringBackFilesThenTreeThenIndex)
{
    juce::ValueTree tree ("PatchPool");
    juce::ValueTree group ("PatchGroup");
    group.setProperty ("name", "Live", nullptr);
    for (const auto* name : { "one.vpch", "two.vpch", "three.vpch" })
    {
        poolFile (patchPool, name, name);
        group.appendChild (item (name), nullptr);
    }
    tree.appendChild (group, nullptr);
    // A deep copy taken before the delete, since the tree itself is about to change.
    const auto original = tree.createCopy();
    // The folder for deleted files is created by the first delete, not when the pool is set up.
    ASSERT_FALSE (root.getChildFile ("Temp").exists());

    RecordingPool pool;
    bool backAtRewrite = false;
    // Looks at the tree and the folder from inside the rewrite. Checking after the undo would not
    // show whether the index was written too early.
    pool.onSerialize = [&]
    {
        backAtRewrite = tree.isEquivalentTo (original);
        for (const auto* name : { "one.vpch", "two.vpch", "three.vpch" })
            backAtRewrite = backAtRewrite && patchPool.getPoolFolder().getChildFile (name).existsAsFile();
    };

    // Undo runs a transaction backwards. The rewrite is put in first so that it is undone last:
    // files return, then the group is put back in the tree, then the index is written from the
    // complete tree.
    history().beginNewTransaction();
    ASSERT_TRUE (history().perform (new SerializeAction (pool)));
    tree.removeChild (group, &history());
    ASSERT_TRUE (history().perform (new DeletePoolItemUndoAction (group, patchPool)));

    EXPECT_EQ (tree.getNumChildren(), 0);
    // Performing the rewrite action writes nothing; its work is done in the undo.
    EXPECT_EQ (pool.serializeCount, 0);
    for (const auto* name : { "one.vpch", "two.vpch", "three.vpch" })
    {
        EXPECT_FALSE (patchPool.getPoolFolder().getChildFile (name).exists());
        // Each file's text is its own name, so a mix-up between files would show here.
        EXPECT_EQ (patchPool.getTempFolder().getChildFile (name).loadFileAsString(), name);
    }

    ASSERT_TRUE (history().undo());
    EXPECT_TRUE (tree.isEquivalentTo (original));
    EXPECT_EQ (pool.serializeCount, 1);
    EXPECT_TRUE (backAtRewrite);
    for (const auto* name : { "one.vpch", "two.vpch", "three.vpch" })
        EXPECT_EQ (patchPool.getPoolFolder().getChildFile (name).loadFileAsString(), name);
}

TEST_F (UndoActionsTest, EachPoolKeepsItsDeletedFilesInATempFolderOfItsOwn)
{
    poolFile (patchPool, "same", "patch");
    poolFile (irPool, "same", "ir");

    // Both deletes go into one transaction, so the single undo below restores both pools. With a
    // shared temp folder the two files called "same" would collide.
    history().beginNewTransaction();
    ASSERT_TRUE (history().perform (new DeletePoolItemUndoAction (item ("same"), patchPool)));
    ASSERT_TRUE (history().perform (new DeletePoolItemUndoAction (item ("same"), irPool)));
    EXPECT_NE (patchPool.getTempFolder(), irPool.getTempFolder());
    EXPECT_EQ (patchPool.getTempFolder().getParentDirectory(), root.getChildFile ("Temp"));
    EXPECT_EQ (patchPool.getTempFolder().getChildFile ("same").loadFileAsString(), "patch");
    EXPECT_EQ (irPool.getTempFolder().getChildFile ("same").loadFileAsString(), "ir");

    ASSERT_TRUE (history().undo());
    EXPECT_EQ (patchPool.getPoolFolder().getChildFile ("same").loadFileAsString(), "patch");
    EXPECT_EQ (irPool.getPoolFolder().getChildFile ("same").loadFileAsString(), "ir");

    // Closing one pool deletes its own folder of deleted files only.
    poolFile (irPool, "other", "ir");
    // Moves a file without any action or history, to have something waiting in the second pool
    // when the first one is closed.
    ASSERT_TRUE (irPool.moveIntoTemp ("other"));
    ASSERT_TRUE (patchPool.deleteTempFolder());
    EXPECT_FALSE (patchPool.getTempFolder().exists());
    EXPECT_TRUE (irPool.getTempFolder().getChildFile ("other").existsAsFile());
}

TEST_F (UndoActionsTest, AnUndoWhoseFileCannotMoveBackFailsAndClearsTheHistory)
{
    struct Case
    {
        const char* what;
        std::function<void()> spoil;
        juce::String poolFileAfter; // what the pool folder then holds under the name
    };
    // The undo needs the waiting file and a free name in the pool. The first case takes away the
    // free name, and the newer file must survive with its own text; the second takes away the
    // waiting file.
    const Case cases[] = {
        { "a pool file of that name again", [this] { poolFile (patchPool, "a.vpch", "new"); }, "new" },
        { "the waiting file gone", [this] { patchPool.getTempFolder().getChildFile ("a.vpch").deleteFile(); },
          "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        poolFile (patchPool, "a.vpch", "old");
        juce::ValueTree tree ("PatchPool");
        auto node = item ("a.vpch");
        tree.appendChild (node, nullptr);
        history().beginNewTransaction();
        tree.removeChild (node, &history());
        ASSERT_TRUE (history().perform (new DeletePoolItemUndoAction (node, patchPool)));

        c.spoil();
        history().undo();
        // A failed undo leaves neither an undo nor a redo, so a half-reverted operation cannot be
        // replayed.
        EXPECT_FALSE (history().canUndo());
        EXPECT_FALSE (history().canRedo());
        EXPECT_EQ (patchPool.getPoolFolder().getChildFile ("a.vpch").loadFileAsString(), c.poolFileAfter);
        // Both folders are emptied so that the next case does not meet an a.vpch left by this one.
        patchPool.getPoolFolder().getChildFile ("a.vpch").deleteFile();
        patchPool.deleteTempFolder();
    }
}

TEST_F (UndoActionsTest, APoolFileSwapsItsContentsAtEachPerformAndUndo)
{
    const auto a = patchBytes ("Alpha");
    const auto b = patchBytes ("Bravo");
    const auto file = poolFile (patchPool, "p.vpch", "");
    // The helper writes text; the patch bytes are put in afterwards as binary data.
    ASSERT_TRUE (file.replaceWithData (a.data(), a.size()));

    // Called directly to repeat the steps: the file goes from Alpha to Bravo, back, and to Bravo
    // again. The second perform shows that undo keeps what it replaced, just as perform does.
    WritePatchToFileUndoAction action (file, parsed (b));
    ASSERT_TRUE (action.perform());
    EXPECT_EQ (contents (file), b);
    ASSERT_TRUE (action.undo());
    EXPECT_EQ (contents (file), a);
    ASSERT_TRUE (action.perform());
    EXPECT_EQ (contents (file), b);

    // Written through a staged copy: nothing is left beside the file.
    EXPECT_EQ (patchPool.getPoolFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (UndoActionsTest, APoolFileThatDoesNotReadOrAPatchWithoutDataIsNotWritten)
{
    const auto good = patchBytes ("Good");
    DevicePatch withoutData = parsed (good);
    // A null block and a block of size zero are separate ways of having no data, and both have to
    // be refused.
    withoutData.rawData = nullptr;
    DevicePatch emptyData = parsed (good);
    emptyData.rawData = std::make_shared<juce::MemoryBlock>();

    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> prepare; // null: no file
        DevicePatch patch;
    };
    const Case cases[] = {
        { "no file", nullptr, parsed (good) },
        { "an empty file", [] (const juce::File& f) { f.replaceWithText (""); }, parsed (good) },
        { "a file that is no patch", [] (const juce::File& f) { f.replaceWithText ("not a patch"); },
          parsed (good) },
        { "a patch without data", [&] (const juce::File& f) { f.replaceWithData (good.data(), good.size()); },
          withoutData },
        { "a patch with empty data",
          [&] (const juce::File& f) { f.replaceWithData (good.data(), good.size()); }, emptyData },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = patchPool.getPoolFolder().getChildFile ("p.vpch");
        // Every case starts without the file, so one without a prepare step really has none.
        file.deleteFile();
        if (c.prepare)
            c.prepare (file);
        const auto before = contents (file);

        EXPECT_FALSE (operation (new WritePatchToFileUndoAction (file, c.patch)));
        // The contents of a missing and an empty file compare equal, so this makes sure that a
        // refused write did not create the file.
        EXPECT_EQ (file.existsAsFile(), (bool) c.prepare);
        EXPECT_EQ (contents (file), before);
        // An action whose perform fails does not enter the history, so no undo is offered for it.
        EXPECT_FALSE (history().canUndo());
    }
}

TEST_F (UndoActionsTest, OneFileIntoASlotKeepsThePatchItReplacedOnlyWhenTheWriteWasTaken)
{
    const auto file = root.getChildFile ("Lead.vpch");
    struct Case
    {
        const char* what;
        int slot;
        // Puts the fake into its state before the action is built and performed.
        std::function<void (FakePatchStorage&)> device;
        Calls performCalls;
        bool taken;
        Calls undoCalls;
    };
    const auto none = [] (FakePatchStorage&) {};
    // With ten slots, 9 is the last valid one and 10 is stopped before any call. A refused and a
    // failed write do reach the storage but count as not taken, so their undo has nothing to
    // write. Slot -1 is treated as 0, and the undo accordingly writes P0 back to slot 0.
    const Case cases[] = {
        { "slot -1 is slot 0",
          -1,
          none,
          { "writePatchFileToSlot 0 Lead.vpch" },
          true,
          { "WritePatch 0 P0" } },
        { "the last slot", 9, none, { "writePatchFileToSlot 9 Lead.vpch" }, true, { "WritePatch 9 P9" } },
        { "a slot past the list", 10, none, {}, false, {} },
        { "a refused write",
          2,
          [] (FakePatchStorage& s) { s.refuseWrites = true; },
          { "writePatchFileToSlot 2 Lead.vpch" },
          false,
          {} },
        { "a failed write",
          2,
          [] (FakePatchStorage& s) { s.failWrites = true; },
          { "writePatchFileToSlot 2 Lead.vpch" },
          false,
          {} },
        { "no device", 2, [] (FakePatchStorage& s) { s.state = DeviceState::Offline; }, {}, false, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakePatchStorage fake;
        fake.fill (10);
        c.device (fake);
        // Drops the action of the previous round, whose fake no longer exists.
        history().clearUndoHistory();
        EXPECT_EQ (operation (new WritePatchToDeviceUndoAction (fake, file, c.slot)), c.taken);
        EXPECT_EQ (fake.takeCalls(), c.performCalls);
        EXPECT_EQ (history().canUndo(), c.taken);

        // Writes are let through again, so an undo without calls shows that nothing was kept, not
        // that the storage turned it down.
        fake.refuseWrites = false;
        fake.failWrites = false;
        history().undo();
        EXPECT_EQ (fake.takeCalls(), c.undoCalls);
    }
}

TEST_F (UndoActionsTest, FilesIntoSlotsCheckTheirRangeAndWriteTheReplacedPatchesBack)
{
    const auto a = root.getChildFile ("A.vpch");
    const auto b = root.getChildFile ("B.vpch");
    struct Case
    {
        const char* what;
        std::vector<juce::File> files;
        uint32_t startSlot;
        bool connected;
        Calls performCalls;
        Calls undoCalls;
    };
    // Start slot plus number of files must not exceed ten: 8 + 2 fits, 9 + 2 does not. For
    // 0xFFFFFFFF a 32-bit sum with one file would wrap to 0 and seem to fit, so this case guards
    // the range check itself. An empty list passes and still counts as an operation.
    const Case cases[] = {
        { "an empty list still runs the pass", {}, 0, true, { "WritePatch files" }, { "WritePatch list" } },
        { "the last two slots", { a, b }, 8, true, { "WritePatch files 8 9" }, { "WritePatch list 8 9" } },
        { "one past the list", { a, b }, 9, true, {}, {} },
        { "a start far past the list", { a }, 0xFFFFFFFF, true, {}, {} },
        { "no device", { a }, 0, false, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakePatchStorage fake;
        fake.fill (10);
        if (!c.connected)
            fake.state = DeviceState::Disconnected;
        history().clearUndoHistory();
        // An empty call list in the case doubles as the expectation that the action is refused.
        EXPECT_EQ (operation (new WritePatchesToDeviceUndoAction (fake, c.files, c.startSlot)),
                   !c.performCalls.empty());
        EXPECT_EQ (fake.takeCalls(), c.performCalls);

        history().undo();
        EXPECT_EQ (fake.takeCalls(), c.undoCalls);
        // Holds for every case: the slots were either written and restored or not touched at all.
        EXPECT_EQ (fake.names()[8], "P8");
        EXPECT_EQ (fake.names()[9], "P9");
    }
}

TEST_F (UndoActionsTest, ANewNameAndCommentSwapWithTheSlotsAndARefusedWriteKeepsNothing)
{
    struct Case
    {
        const char* what;
        bool nameOnly;
        bool refused;
        Calls performCalls;
        Calls undoCalls;
    };
    // The refused case still records its write, because the storage is asked before it refuses;
    // after that there is no undo call. The name-only variant must use its own kind of write in
    // both directions.
    const Case cases[] = {
        { "whole patch", false, false, { "WritePatch 3 Clean" }, { "WritePatch 3 P3" } },
        { "name only", true, false, { "WritePatch name 3 Clean" }, { "WritePatch name 3 P3" } },
        { "refused", false, true, { "WritePatch 3 Clean" }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakePatchStorage fake;
        fake.fill (10);
        fake.refuseWrites = c.refused;
        history().clearUndoHistory();
        EXPECT_EQ (operation (new ChangeDevicePatchNameComment (fake, 3, "Clean", "Bright", c.nameOnly)),
                   !c.refused);
        EXPECT_EQ (fake.takeCalls(), c.performCalls);
        EXPECT_EQ (history().canUndo(), !c.refused);
        // The comment is checked just for the whole-patch write that was taken.
        if (!c.nameOnly && !c.refused)
        {
            EXPECT_EQ (fake.getDevicePatch (3)->comment, "Bright");
        }

        history().undo();
        EXPECT_EQ (fake.takeCalls(), c.undoCalls);
        EXPECT_EQ (fake.names()[3], "P3");
        EXPECT_EQ (fake.getDevicePatch (3)->comment, "");
    }

    // A name the device gave in bytes that are no UTF-8 comes back exactly.
    const std::string deviceName ("\x83\x65\x83\x58\xFF", 5);
    storage.setName (4, deviceName);
    ASSERT_TRUE (operation (new ChangeDevicePatchNameComment (storage, 4, "Clean", "", false)));
    ASSERT_TRUE (history().undo());
    EXPECT_EQ (storage.names()[4], deviceName);
    storage.takeCalls();

    // A slot past the list writes nothing.
    EXPECT_FALSE (operation (new ChangeDevicePatchNameComment (storage, 10, "Clean", "", false)));
    EXPECT_TRUE (storage.takeCalls().empty());
}

TEST_F (UndoActionsTest, AReorderInstallsItsOwnCopyOfTheListAndItsUndoTheOldOne)
{
    auto reordered = storage.getDevicePatches();
    // Copied before the erase, which would invalidate a reference. Taking P5 out and inserting it
    // at 2 gives P0, P1, P5, P2, P3, P4 and then P6 onwards as before.
    const auto moved = reordered[5];
    reordered.erase (reordered.begin() + 5);
    reordered.insert (reordered.begin() + 2, moved);

    ASSERT_TRUE (operation (new ReplaceAllDevicePatchesUndoAction (storage, reordered)));
    // The caller's list changes afterwards; what was installed does not.
    reordered[2].rawData->fillWith (0xEE);
    EXPECT_EQ (storage.takeCalls(), Calls ({ "replaceDevicePatches", "WritePatch all" }));
    EXPECT_EQ (storage.names(),
               std::vector<std::string> ({ "P0", "P1", "P5", "P2", "P3", "P4", "P6", "P7", "P8", "P9" }));
    // The block of P5 begins with the byte 5, so this shows that the data moved along with the
    // name and was not overwritten.
    EXPECT_EQ (static_cast<const uint8_t*> (storage.getDevicePatch (2)->rawData->getData())[0], 5);
    EXPECT_NE (storage.replacedBlocks[2], reordered[2].rawData.get());

    ASSERT_TRUE (history().undo());
    // The undo takes the same route as the perform: install the list, then write all slots.
    EXPECT_EQ (storage.takeCalls(), Calls ({ "replaceDevicePatches", "WritePatch all" }));
    EXPECT_EQ (storage.names()[2], "P2");
    EXPECT_EQ (storage.names()[5], "P5");

    // A list of another length than the device's changes nothing.
    reordered.pop_back();
    EXPECT_FALSE (operation (new ReplaceAllDevicePatchesUndoAction (storage, reordered)));
    EXPECT_TRUE (storage.takeCalls().empty());
}

TEST_F (UndoActionsTest, TheUndoOfAnAddedFileDeletesIt)
{
    // The file exists before the action is made. Performing leaves it as it is, and the action's
    // one effect comes with the undo.
    const auto file = poolFile (patchPool, "new.vpch", "new");
    ASSERT_TRUE (operation (new DummyFileCreateUndoAction (file)));
    EXPECT_TRUE (file.existsAsFile());
    ASSERT_TRUE (history().undo());
    EXPECT_FALSE (file.exists());
}
