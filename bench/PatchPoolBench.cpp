/*
 * Builds a pool on disk, then times four operations on it, each followed by plain file work of
 * similar volume as its baseline. The rig writes the patches, the index and the import files once;
 * every iteration then opens a new component on that same folder. The steps depend on each other:
 * the import and the delete are undone so that the next step and the next iteration find the
 * original groups and files. Medians of the paired samples, and their ratio, become the counters.
 */
#include "Percentile.h"
#include "catalogue/formats/PatchData.h"
#include "libraries/patchpool/PatchPoolComponent.h"
#include "libraries/patchpool/PatchPoolItem.h"
#include "libraries/undo/UndoHistory.h"
#include "support/FakeDeviceController.h"
#include "support/FakePatchCompatibility.h"
#include "support/FakePatchStorage.h"
#include "support/PatchBuilder.h"
#include "support/ScopedUserFolders.h"
#include "support/TestEnvironment.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <memory>
#include <vector>

// The Patch Pool with thousands of patches: opening it (index read, checks, tree built), one
// serialize, an import of 1,000 files, and a delete of one group with its undo, each against reading
// and writing the same bytes plainly in the same run.

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** A pool of `patches` files in groups of 100 under user folders of its own, written before any
    timing; made on the main thread, which serves as the message thread. */
class PoolRig
{
public:
    explicit PoolRig (int patches)
    {
        // Static, so the first rig creates it and later rigs share it. The user folders are held
        // by pointer so that they can be created after it, and the patches directory is asked for
        // only once they exist.
        static TestEnvironment environment;
        folders = std::make_unique<ScopedUserFolders>();
        status.state = DeviceState::Connected;
        storage.fill (100);

        const auto folder = PatchPoolComponent::getPatchesDirectory();
        folder.createDirectory();
        juce::ValueTree root ("PoolRoot");
        root.setProperty ("name", "root", nullptr);
        root.setProperty ("GroupCount", 1, nullptr);
        juce::ValueTree group;
        for (int i = 0; i < patches; ++i)
        {
            // Starts a group at every hundredth patch, so patch 250 lands in "Group 2" and 1000
            // patches make 10 groups. A ValueTree is a shared handle, so patches appended to the
            // group after it joined the root still end up in the root.
            if (i % 100 == 0)
            {
                group = juce::ValueTree ("PatchGroup");
                group.setProperty ("name", "Group " + juce::String (i / 100), nullptr);
                root.appendChild (group, nullptr);
            }
            const auto name = "P" + juce::String (i);
            // The running number makes each file name unique, for example P7-1700000000007.vpch.
            const auto fileName = name + "-" + juce::String (1700000000000 + i) + ".vpch";
            PatchBuilder()
                .name (name.toStdString())
                .slot (0x01000010, 1, { 5, 6 })
                .writeTo (folder.getChildFile (fileName));
            // The filename property ties the index entry to its file; the benchmark reads it again
            // to move a group's files.
            juce::ValueTree node ("Patch");
            node.setProperty ("name", name, nullptr);
            node.setProperty ("filename", fileName, nullptr);
            group.appendChild (node, nullptr);
        }
        juce::FileOutputStream out (folder.getChildFile ("PatchPool.db"));
        root.writeToStream (out);
        // The stream stays open until the constructor ends, so the flush makes sure the index is
        // handed to the file before that.
        out.flush();

        // The import sources lie outside the patches directory and are written once, to be read
        // again in each iteration.
        importFolder = folders->root().getChildFile ("import");
        importFolder.createDirectory();
        for (int i = 0; i < 1000; ++i)
        {
            const auto file = importFolder.getChildFile ("In" + juce::String (i) + ".vpch");
            PatchBuilder().name ("In" + std::to_string (i)).slot (0x01000010, 1, { 5, 6 }).writeTo (file);
            importPaths.add (file.getFullPathName());
        }
        plainFolder = folders->root().getChildFile ("plain");
        plainFolder.createDirectory();
    }

    std::unique_ptr<PatchPoolComponent> open()
    {
        // One fake fills both compatibility parameters; the component refers to the rig's parts,
        // so the rig should outlive it.
        return std::make_unique<PatchPoolComponent> (status, storage, compatibility, compatibility);
    }

    static juce::File index()
    {
        return PatchPoolComponent::getPatchesDirectory().getChildFile ("PatchPool.db");
    }

    std::unique_ptr<ScopedUserFolders> folders;
    FakeDeviceController status;
    FakePatchStorage storage;
    FakePatchCompatibility compatibility;
    juce::File importFolder, plainFolder;
    juce::StringArray importPaths;
};

void BM_PatchPoolStore (benchmark::State& state)
{
    const auto patches = (int) state.range (0);
    PoolRig rig (patches);
    // The history is reached through a global accessor rather than the pool, and undoing here is
    // what reverses the pool's own import and delete.
    auto& history = *getUndoManager();

    std::vector<double> open, openPlain, save, savePlain, import, importPlain, remove, removePlain;
    for (auto _ : state)
    {
        // Opening against reading the index's bytes.
        auto start = Clock::now();
        auto pool = rig.open();
        open.push_back (millisecondsSince (start));
        // Checked after the clock is read, so it costs no measured time: 1000 patches must give 10
        // groups. It also catches an earlier iteration that left the index with a different number
        // of groups.
        if (pool->getRootNode().getNumChildren() != patches / 100)
            return state.SkipWithError ("the pool did not read its index");

        start = Clock::now();
        juce::MemoryBlock bytes;
        // These bytes are kept as the payload of the later plain writes, so the baselines write as
        // much as the index held on opening.
        PoolRig::index().loadFileAsData (bytes);
        openPlain.push_back (millisecondsSince (start));

        // One serialize against writing the same bytes.
        start = Clock::now();
        if (!pool->serialize())
            return state.SkipWithError ("the index was not written");
        save.push_back (millisecondsSince (start));

        start = Clock::now();
        rig.plainFolder.getChildFile ("index.copy").replaceWithData (bytes.getData(), bytes.getSize());
        savePlain.push_back (millisecondsSince (start));

        // An import of 1,000 files against reading them and writing copies.
        pool->getTreeView().clearSelectedItems();
        start = Clock::now();
        pool->importPatchFiles (rig.importPaths, "Imported", false);
        import.push_back (millisecondsSince (start));
        if (pool->getRootNode().getNumChildren() != patches / 100 + 1)
            return state.SkipWithError ("the import added no group");
        // Outside the timed span: takes the imported group away again before the delete is
        // measured.
        history.undo();

        start = Clock::now();
        for (int i = 0; i < rig.importPaths.size(); ++i)
        {
            juce::MemoryBlock patch;
            juce::File (rig.importPaths[i]).loadFileAsData (patch);
            rig.plainFolder.getChildFile ("copy" + juce::String (i) + ".vpch")
                .replaceWithData (patch.getData(), patch.getSize());
        }
        importPlain.push_back (millisecondsSince (start));

        // A delete of one group and its undo against moving its files out and back.
        auto* groupItem = pool->getRootItem()->getSubItem (0);
        pool->getTreeView().clearSelectedItems();
        // The second argument leaves other selected items alone, so the selection must be cleared
        // first or the delete could take more than this group.
        groupItem->setSelected (true, false);
        // A deep copy taken before the delete, so the file names stay at hand for the plain moves
        // whatever happens to the live tree.
        const auto group = pool->getRootNode().getChild (0).createCopy();
        start = Clock::now();
        pool->deleteSelectedItems();
        // The undo is part of the measured time, and it must bring the files back before the plain
        // moves below look for them.
        history.undo();
        remove.push_back (millisecondsSince (start));

        start = Clock::now();
        const auto patchesFolder = PatchPoolComponent::getPatchesDirectory();
        const auto aside = rig.plainFolder.getChildFile ("aside");
        aside.createDirectory();
        for (const auto& node : group)
            patchesFolder.getChildFile (node["filename"].toString())
                .moveFileTo (aside.getChildFile (node["filename"].toString()));
        for (const auto& node : group)
            aside.getChildFile (node["filename"].toString())
                .moveFileTo (patchesFolder.getChildFile (node["filename"].toString()));
        // Two index writes, one for the delete and one for its undo, beside the 100 files moved
        // out and back.
        for (int i = 0; i < 2; ++i)
            rig.plainFolder.getChildFile ("index.copy").replaceWithData (bytes.getData(), bytes.getSize());
        removePlain.push_back (millisecondsSince (start));

        // Cleared while the pool still exists, so no recorded action outlives it or carries over
        // into the next iteration.
        history.clearUndoHistory();
        pool.reset();
    }

    // Turns one pair of sample lists into three counters; a baseline of zero gives a ratio of 0
    // instead of a division by zero.
    const auto report =
        [&state] (const char* name, const std::vector<double>& measured, const std::vector<double>& plain)
    {
        const auto median = percentile (measured, 0.5), baseline = percentile (plain, 0.5);
        state.counters[std::string (name) + "_ms"] = median;
        state.counters[std::string (name) + "_plain_ms"] = baseline;
        state.counters[std::string (name) + "_ratio"] = baseline > 0 ? median / baseline : 0;
    };
    report ("open", open, openPlain);
    report ("serialize", save, savePlain);
    report ("import1000", import, importPlain);
    report ("deleteGroupAndUndo", remove, removePlain);
    // Milliseconds times 1000 are microseconds: a median of 50 ms for 1000 patches gives 50 per
    // patch. A similar figure at 10000 patches means the opening grows linearly.
    state.counters["open_us_per_patch"] = percentile (open, 0.5) * 1000.0 / patches;
}
// Two sizes, so that the opening's growth with the patch count shows beside its time.
BENCHMARK (BM_PatchPoolStore)
    ->Arg (1000)
    ->Arg (10000)
    ->Iterations (5)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
} // namespace
