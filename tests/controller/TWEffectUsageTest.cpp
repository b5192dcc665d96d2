/*
 * Runs the controller's reading of installed effects against a simulated flash and then its count
 * of the effects used by patches. A test puts a list file, and where needed module files and
 * catalogue records, in place before it calls getFxParamInfo. That call matches list entries with
 * known records, fetches a module whose record is unknown, and starts an update when the catalogue
 * holds a newer version the device can run. The tests then look at the records, the files searched
 * for and the states passed through. The counting tests fill the catalogue from a server reply and
 * local files instead.
 */
#include "ControllerFixture.h"
#include "catalogue/server/ServerModelInfo.h"
#include "catalogue/server/VfxModuleFiles.h"
#include "constants/Utilities.h"
#include "support/FxListBuilder.h"
#include "support/VfxFileBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

// The installed effects read from the device's effect list and modules, against the flash model, and
// the effects' usage by the device's patches.

namespace
{
// Start of the message that looks up a file in the flash; the file name follows from byte 8 on.
const std::string findPrefix = "F0 52 00 6E 60 25 00 00";

/** A module name of the device, different in every test of the process. */
std::string uniqueBase (const std::string& stem)
{
    // The controller can find a record made through another list, so a name used twice could carry
    // one test's record into the next. A single counter serves all stems: "CAT" may give CAT0 and
    // the following "NEW" NEW1.
    static std::atomic<int> counter{ 0 };
    return stem + std::to_string (counter++);
}

uint64_t versionOf (const std::string& text)
{
    return versionStringToInt (juce::String (text));
}

class EffectUsageTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        connectDevice();
        // The device runs modules of generation 1 and model 0 at level 1 or below.
        controller->withModel (
            [] (ControllerModel& m)
            {
                // Set after the connect, so that nothing the connect fills in replaces these
                // limits. A record passes with generation bit 1, model bit 1 and a level for model
                // 0 no higher than 1.
                auto& device = m.globals.effectCompatibility;
                device.generationMask = 1;
                device.modelMask = 1;
                device.modelLevels[0] = 1;
                device.version = 0;
            });
    }

    static FxListBuilder::Entry entry (const std::string& fileName, const std::string& version, uint32_t id,
                                       uint8_t installed = 1, uint8_t favourite = 0)
    {
        FxListBuilder::Entry e;
        e.fileName = fileName;
        e.version = version;
        e.effectId = id;
        e.installed = installed;
        e.favourite = favourite;
        return e;
    }

    void putList (const std::vector<FxListBuilder::Entry>& entries, bool withFreeEntry = false)
    {
        FxListBuilder list;
        // Each call builds a complete list file with one section, so a test that calls twice does
        // not add to its first list. The free entry, when asked for, comes ahead of the modules.
        list.beginSection (1);
        if (withFreeEntry)
            list.freeEntry (0x01000099);
        for (const auto& e : entries)
            list.entry (e);
        list.endSection();
        model.flash().putFile ("FLST_SEQ.VN2", list.bytes());
    }

    /** A record of the catalogue, compatible with the device unless said otherwise. */
    VfxEffect* catalogueRecord (const std::string& base, const std::string& version, uint32_t id,
                                bool compatible = true)
    {
        // The record is created under a name ending in ".vf2" while the device's list says ".VF2";
        // the tests expect both to lead to the same record, so the lookup must not depend on case.
        // The version is part of the key.
        auto* r = catalogue.getOrCreate (base + ".vf2", versionOf (version));
        r->effectId = id;
        r->versionText = version;
        r->compatibility.generationMask = 1;
        r->compatibility.modelMask = 1;
        // Level 2 lies above the device's 1 and makes the record one the device cannot run.
        r->compatibility.modelLevels[0] = compatible ? 1 : 2;
        return r;
    }

    VfxEffect* installed (uint32_t id) const
    {
        for (auto* effect : controller->getInstalledEffects())
            if (effect->effectId == id)
                return effect;
        return nullptr;
    }

    VfxEffect* installedNamed (const std::string& fileName) const
    {
        for (auto* effect : controller->getInstalledEffects())
            if (effect->fileName == fileName)
                return effect;
        return nullptr;
    }

    /** The names the controller searched the flash for, in order. */
    std::vector<std::string> searches() const
    {
        // The prefix has 8 bytes, so the name is read from bytes 8 to 20 and stops early at a
        // zero. Messages under 22 bytes are passed over, which keeps the loop inside the message.
        const auto prefix = hexBytes (findPrefix);
        std::vector<std::string> names;
        for (const auto& message : received())
            if (message.size() > prefix.size() + 13 &&
                std::equal (prefix.begin(), prefix.end(), message.begin()))
            {
                std::string name;
                for (size_t i = prefix.size(); i < prefix.size() + 13 && message[i] != 0; ++i)
                    name += (char) message[i];
                names.push_back (name);
            }
        return names;
    }

    // In these tests the flag ends false when a listed module could not be read or its name was
    // refused, and true when the list held free entries alone.
    bool effectsRead() const
    {
        return controller->withModel ([] (const ControllerModel& m) { return m.globals.effectsRead; });
    }

    VfxEffectList catalogue;
};

TEST_F (EffectUsageTest, AnEntryOfTheCataloguesVersionReadsNoModule)
{
    const auto base = uniqueBase ("CAT");
    auto* known = catalogueRecord (base, "1.00", 0x01000001);
    putList ({ entry (base + ".VF2", "1.00", 0x01000001, 1, 1) });

    controller->getFxParamInfo (false);

    EXPECT_EQ (searches(), std::vector<std::string> ({ "FLST_SEQ.VN2" }));
    // Compares pointers: the record made through the test's catalogue is the very one the
    // controller lists and marks, not a copy.
    EXPECT_EQ (installed (0x01000001), known);
    EXPECT_EQ (known->installState, (uint32_t) VfxEffect::installed);
    EXPECT_EQ (known->favourite, 1);
    EXPECT_TRUE (effectsRead());
    EXPECT_FALSE (
        controller->withModel ([] (const ControllerModel& m) { return m.effectListFile.isEmpty(); }));
}

TEST_F (EffectUsageTest, AnUnknownModuleIsReadAndKeptInTheLibraryFolder)
{
    const auto base = uniqueBase ("NEW");
    const auto module = VfxFileBuilder().effectId (0x01000002).names ("NewFx", "NEW").bytes();
    model.flash().putFile (base + ".VF2", module);
    putList ({ entry (base + ".VF2", "1.10", 0x01000002) });

    controller->getFxParamInfo (false);

    EXPECT_EQ (searches(), std::vector<std::string> ({ "FLST_SEQ.VN2", base + ".VF2" }));
    auto* record = installed (0x01000002);
    ASSERT_NE (record, nullptr);
    // The local path is made from the base name and the version in the device's list, here 1.10,
    // so two versions of a module get separate files.
    const auto path = getLocalVf2Path (base, versionOf ("1.10"));
    EXPECT_EQ (record->localPath, path);
    juce::MemoryBlock stored;
    ASSERT_TRUE (juce::File (path).loadFileAsData (stored));
    EXPECT_EQ (Bytes (static_cast<const uint8_t*> (stored.getData()),
                      static_cast<const uint8_t*> (stored.getData()) + stored.getSize()),
               module);
    EXPECT_EQ (record->loadState.load(), (uint32_t) VfxEffect::loaded);
    EXPECT_TRUE (effectsRead());
}

TEST_F (EffectUsageTest, AModuleThatCannotBeReadIsDroppedAndTheOthersGoOn)
{
    const auto missing = uniqueBase ("GONE"), present = uniqueBase ("HERE");
    model.flash().putFile (present + ".VF2", VfxFileBuilder().effectId (0x01000004).bytes());
    // The missing module is listed first, so the second is reached only if the failure does not
    // end the reading.
    putList ({ entry (missing + ".VF2", "1.00", 0x01000003), entry (present + ".VF2", "1.00", 0x01000004) });

    controller->getFxParamInfo (false);

    EXPECT_EQ (installed (0x01000003), nullptr);
    EXPECT_EQ (installedNamed (missing + ".VF2"), nullptr);
    EXPECT_NE (installed (0x01000004), nullptr);
    EXPECT_FALSE (effectsRead());
}

TEST_F (EffectUsageTest, AnOlderCompatibleModuleIsUpdatedWhileTheStateIsUpgradingFx)
{
    const auto base = uniqueBase ("OLD"), other = uniqueBase ("NOPE");
    catalogueRecord (base, "1.20", 0x01000005);
    catalogueRecord (other, "1.20", 0x01000006, false);
    // Both entries are at 1.00 against 1.20 in the catalogue. Only the first may be updated, since
    // the second record needs level 2 and the device offers 1.
    putList ({ entry (base + ".VF2", "1.00", 0x01000005), entry (other + ".VF2", "1.00", 0x01000006) });

    controller->getFxParamInfo (false);

    // The first two states come from the connect in SetUp; the update adds UpgradingFx and the
    // return to Connected.
    EXPECT_EQ (controller->statesSet(),
               std::vector<DeviceState> ({ DeviceState::Loading, DeviceState::Connected,
                                           DeviceState::UpgradingFx, DeviceState::Connected }));
    ASSERT_TRUE (delegate.waitFor ("effectsUpdated", 1));
    EXPECT_TRUE (delegate.events ("effectsUpdated")[0].updates.empty()) << "the restoring write wrote none";
    EXPECT_EQ (searches(), std::vector<std::string> ({ "FLST_SEQ.VN2" }));
    EXPECT_EQ (installed (0x01000005)->version, versionOf ("1.20")) << "the catalogue's version stays";
}

TEST_F (EffectUsageTest, AModuleDeletedOnTheDeviceIsMarkedAndNotUpdated)
{
    const auto base = uniqueBase ("DEL");
    auto* known = catalogueRecord (base, "1.20", 0x01000007);
    // The entry's installed byte is 0. The catalogue has a newer version the device could run, so
    // this byte alone keeps the update from starting.
    putList ({ entry (base + ".VF2", "1.00", 0x01000007, 0) });

    controller->getFxParamInfo (false);

    EXPECT_EQ (known->installState, (uint32_t) VfxEffect::deleted);
    drainBroadcasts();
    EXPECT_EQ (delegate.count ("effectsUpdated"), 0u);
}

TEST_F (EffectUsageTest, FreeEntriesAndNamesThatLeaveTheLibraryAreNeverRead)
{
    // A free entry is no module: nothing is asked and the effects still count as read.
    putList ({}, true);
    controller->getFxParamInfo (false);
    EXPECT_EQ (searches(), std::vector<std::string> ({ "FLST_SEQ.VN2" }));
    EXPECT_TRUE (effectsRead());
    EXPECT_TRUE (controller->getInstalledEffects().empty());

    // A name with a separator cannot become a local file name.
    const auto base = uniqueBase ("ESC");
    // Leaves the first reading's search out of the list compared below.
    device.clearReceived();
    putList ({ entry ("../" + base + ".VF2", "1.00", 0x01000008) });
    controller->getFxParamInfo (false);
    EXPECT_EQ (searches(), std::vector<std::string> ({ "FLST_SEQ.VN2" }));
    EXPECT_FALSE (juce::File (getLocalVf2Path ("../" + base, versionOf ("1.00"))).exists());
    EXPECT_EQ (installed (0x01000008), nullptr);
    EXPECT_FALSE (effectsRead());
}

// Fixture for counting uses, with a server catalogue for the connected model in place of the flash
// list.
class EffectCountTest : public EffectUsageTest
{
protected:
    /** The server's catalogue of the connected model, with these effects, as local module files. */
    void catalogueOf (const std::vector<std::pair<std::string, uint32_t>>& effects)
    {
        std::string list;
        for (const auto& [base, id] : effects)
        {
            // The module file must exist before the server reply is processed, so that the
            // catalogue finds it locally. Path and reply have to name the same version, 1.0, or
            // the file would not be matched.
            const juce::File file (getLocalVf2Path (base, versionOf ("1.0")));
            const auto bytes = VfxFileBuilder().effectId (id).generationMask (1).bytes();
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
            // Entries after the first get a leading comma. The type is the id in hex without
            // leading zeros, so 0x01000011 is written as 1000011.
            list += (list.empty() ? "" : ",") + std::string (R"({"fileName":")") + base +
                    R"(.zip","version":"1.0","type":")" + juce::String::toHexString ((int) id).toStdString() +
                    R"("})";
        }
        server.processServerInfo (
            R"({"models":[{"modelId":"6E001000","modelName":"M","effects":[)" + list + "]}]}", false);
        // Waits for the workers that load the modules, so that the records are complete when a
        // test reads them.
        VfxEffect::joinWorkers();
    }

    static DevicePatch patchWith (uint32_t index, std::vector<uint32_t> ids)
    {
        DevicePatch patch;
        patch.index = index;
        patch.effectIds = std::move (ids);
        // Counted from the patch's own list, since ids has been moved from by now.
        patch.slotCount = (uint32_t) patch.effectIds.size();
        return patch;
    }
};

TEST_F (EffectCountTest, UsesAreCountedPerSlotAndMissingEffectsListed)
{
    const auto a = uniqueBase ("UA"), b = uniqueBase ("UB"), c = uniqueBase ("UC");
    catalogueOf ({ { a, 0x01000011 }, { b, 0x01000012 }, { c, 0x01000013 } });
    auto* currentModel = server.findModelById (0x6E001000);
    ASSERT_NE (currentModel, nullptr);
    ASSERT_EQ (currentModel->effects.snapshot().size(), 3u);

    controller->withModel (
        [] (ControllerModel& m)
        {
            // Marks a and b as installed and leaves c out, which makes c the missing effect. An id
            // that is not found is skipped here and caught by the assertions after the block.
            for (const uint32_t id : { 0x01000011u, 0x01000012u })
                if (auto* effect = m.engine.installedEffects.findById (id, 0, true))
                    effect->installState = VfxEffect::installed;
            // Patch 0 uses a twice and c once, patch 1 uses b once. That gives counts of 2 and 1,
            // with c listed as missing for patch 0 alone.
            m.patchBank.patches = { patchWith (0, { 0x01000011, 0x01000011, 0x01000013 }),
                                    patchWith (1, { 0x01000012 }) };
        });

    ASSERT_NE (installed (0x01000011), nullptr);
    ASSERT_NE (installed (0x01000012), nullptr);
    controller->countFxUsage (false);
    EXPECT_EQ (installed (0x01000011)->usageCount, 2u) << "one effect in two slots";
    EXPECT_EQ (installed (0x01000012)->usageCount, 1u);
    auto patches = controller->withModel ([] (const ControllerModel& m) { return m.patchBank.patches; });
    EXPECT_EQ (patches[0].missingEffectIds, std::vector<uint32_t> ({ 0x01000013 }));
    EXPECT_TRUE (patches[1].missingEffectIds.empty());
    EXPECT_TRUE (delegate.waitFor ("effectListChanged", 1));

    // Marking: an effect the device cannot run counts as missing too.
    installed (0x01000012)->compatibility.modelLevels[0] = 2;
    controller->countFxUsage (true);
    EXPECT_EQ (installed (0x01000012)->installState, (uint32_t) VfxEffect::incompatible);
    // The earlier patches are a copy from before the second count, so they are fetched again.
    patches = controller->withModel ([] (const ControllerModel& m) { return m.patchBank.patches; });
    EXPECT_EQ (patches[1].missingEffectIds, std::vector<uint32_t> ({ 0x01000012 }));
}
} // namespace
