/*
 * Runs whole effect writes through the controller against a simulated flash and checks them from
 * three sides: the file commands in order, the bytes left on the device, and the controller's own
 * records. The fixture gives controller and device the same list to start with, and the tests
 * derive the expected lists from that copy. A write handles the module and icon files first, then
 * replaces the list, flushes and asks for the free space. The list goes last so that it changes
 * only after the files it describes, and the failure tests depend on that order.
 */
#include "ControllerFixture.h"
#include "catalogue/effects/VfxEffectList.h"
#include "catalogue/formats/FxListFile.h"
#include "constants/ServerLocations.h"
#include "support/FakePatchContext.h"
#include "support/FxListBuilder.h"
#include "support/TestEnvironment.h"
#include "support/VfxFileBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// Effect modules installed, removed and marked on the device, against the device model's flash: the
// transfers in their order, the list bytes that reach the device, and the failures on the way.

namespace
{
constexpr uint32_t compId = 0x01000010;
constexpr uint32_t delayId = 0x01000020;
constexpr uint32_t reverbId = 0x01000030;

/** The device's file-system traffic in short: "unlink NAME", "open NAME", "flush", "space". */
std::vector<std::string> transfers (const std::vector<Bytes>& messages)
{
    // A name ends at its zero padding or, when it fills the field, at the closing F7.
    const auto nameAt = [] (const Bytes& m, size_t at)
    {
        std::string name;
        for (size_t i = at; i < m.size() && m[i] != 0 && m[i] != 0xF7; ++i)
            name += (char) m[i];
        return name;
    };

    std::vector<std::string> steps;
    for (const auto& m : messages)
    {
        // Seven bytes is the shortest file command, one with no arguments; anything shorter or
        // outside group 60 is other traffic.
        if (m.size() < 7 || m[4] != 0x60)
            continue;
        // The name follows an unlink directly, but in an open it comes after ten more bytes: one
        // flag byte and nine zeros, so it starts at 16.
        if (m[5] == 0x24)
            steps.push_back ("unlink " + nameAt (m, 6));
        else if (m[5] == 0x20)
            steps.push_back ("open " + nameAt (m, 16));
        else if (m[5] == 0x09)
            steps.push_back ("flush");
        else if (m[5] == 0x29)
            steps.push_back ("space");
    }
    return steps;
}

std::vector<std::string> listWriteAndAfter()
{
    // The list is replaced, not overwritten: the old file is unlinked before the new one is
    // opened. That is why a refused open leaves the device without a list.
    return { "unlink FLST_SEQ.VN2", "open FLST_SEQ.VN2", "flush", "space" };
}

std::vector<std::string> joined (std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

FxListBuilder::Entry listed (const std::string& name, uint32_t id, uint8_t installed = 1)
{
    return { name, "1.00", 0, installed, id, { 0, 0, 0 } };
}

class EffectInstallTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        connectDevice();

        // A device of the third generation with one model, and a list with one installed module.
        deviceRecord.generationMask = 4;
        deviceRecord.modelMask = 1;
        deviceRecord.version = 5;
        deviceRecord.modelLevels[0] = 3;
        setList (FxListBuilder().beginSection (1).entry (listed ("COMP.VF2", compId)).endSection().bytes());
    }

    /** The same list in the controller's copy and on the device. */
    void setList (const Bytes& bytes)
    {
        // Kept as the reference from which the tests build their expected bytes, so it must match
        // both copies.
        list = bytes;
        model.flash().putFile (fxListFileName, bytes);
        controller->withModel (
            [&] (ControllerModel& m)
            {
                m.effectListFile = toBlock (bytes);
                m.globals.effectCompatibility = deviceRecord;
            });
    }

    /** A catalogue record with its module file in the library. */
    VfxEffect* effect (const std::string& base, uint32_t id, const std::string& versionText = "1.10")
    {
        // The 110 here and in the file name below is the same version as the text "1.10".
        auto* record = catalogue.getOrCreate (base + ".vf2", 110);
        record->effectId = id;
        record->versionText = versionText;
        // Records outlive a test in the registry: each starts as the catalogue's.
        record->installState = VfxEffect::notOnDevice;
        record->favourite = 0;
        record->icon.svgPath.clear();
        // These masks match the ones the fixture gives to the device.
        record->compatibility.generationMask = 4;
        record->compatibility.modelMask = 1;
        record->compatibility.modelLevels[0] = 1;
        const auto file = TestEnvironment::home().getChildFile (base + "_110.vf2");
        // Remembered so that the flash contents can later be compared with what was in the
        // library.
        moduleBytes[base] = VfxFileBuilder().effectId (id).names (base, base).bytes();
        EXPECT_TRUE (writeBytesToFile (file, moduleBytes[base]));
        record->localPath = file.getFullPathName().toStdString();
        return record;
    }

    /** The module as listed and installed on the device already. */
    VfxEffect* installedEffect (const std::string& base, uint32_t id)
    {
        auto* record = effect (base, id);
        record->installState = VfxEffect::installed;
        // Only the record and the controller's installed effects are changed. The module file is
        // not put into the flash, so a test that needs it there must add it.
        controller->withModel ([&] (ControllerModel& m)
                               { m.engine.installedEffects.findById (id, 0, true); });
        return record;
    }

    /** Serves the model with icons of the extension ("svg" or "VKM"); the record gets its icon file,
        a colour icon of its own or the device icon of the model's record. */
    void useIcons (VfxEffect* record, const std::string& extension)
    {
        // The server's models can outlive a test, so the model is added only when it is not known
        // yet.
        if (server.findModelById (0x6E001000) == nullptr)
            server.processServerInfo (
                R"({"models":[{"modelId":"6E001000","modelName":"RKV-9","effects":[]}]})", false);
        server.findModelById (0x6E001000)->coloricon_extension = extension;
        const auto icon = TestEnvironment::home().getChildFile (record->getFileBaseName() + "." + extension);
        ASSERT_TRUE (writeBytesToFile (icon, Bytes (300, 's')));
        const auto path = icon.getFullPathName().toStdString();
        if (extension == "svg")
            record->icon.svgPath = path;
        else
        {
            // A device icon is looked up through the model's effects, so the effect has to be
            // listed there before its path is of use.
            server.findModelById (0x6E001000)->effects.findById (record->effectId, 0, true);
            record->icon.deviceIconPath = path;
        }
    }

    // A list missing from the flash reads as empty bytes, so a comparison fails cleanly instead of
    // reading an absent value.
    Bytes deviceList() { return model.flash().file (fxListFileName).value_or (Bytes{}); }

    std::vector<uint32_t> deviceIds()
    {
        std::vector<uint32_t> ids;
        for (const auto& e : parseFxListEntries (toBlock (deviceList())))
            ids.push_back (e.getEffectId());
        return ids;
    }

    /** The open request of a write of the file, as the device receives it. */
    static std::string openForWriting (const std::string& name)
    {
        // The name is padded to its full 13 bytes, because a prepared reply is matched against the
        // whole request.
        Bytes field;
        appendFixedText (field, name, 13);
        return "F0 52 00 6E 60 20 01 " + zeroHex (9) + " " + toHex (field) + " F7";
    }

    CompatRecord deviceRecord;
    Bytes list;
    VfxEffectList catalogue;
    std::map<std::string, Bytes> moduleBytes;
};
} // namespace

TEST_F (EffectInstallTest, AnAddSendsIconModuleAndListThenFlushesAndAsksForSpace)
{
    for (const std::string extension : { "svg", "VKM" })
    {
        SCOPED_TRACE (extension);
        auto* delay = effect ("DELAY", delayId);
        useIcons (delay, extension);
        const auto icon = "DELAY." + extension;
        // The first round has added DELAY to the list. Putting the original back makes the second
        // round add it anew and not find it listed.
        setList (list);
        device.clearReceived();
        model.flash().removeFile ("DELAY.VF2");

        // The result counts the effects written, here 1.
        EXPECT_EQ (controller->writeVfxList ({ delay }, TW::FxCmd::add, true), 1u);

        // The icon goes before the module and the list follows both; each file is unlinked before
        // it is opened, even when the device does not have it.
        EXPECT_EQ (transfers (received()),
                   joined ({ "unlink " + icon, "open " + icon, "unlink DELAY.VF2", "open DELAY.VF2" },
                           listWriteAndAfter()));
        EXPECT_EQ (model.flash().file ("DELAY.VF2"), moduleBytes["DELAY"]);
        EXPECT_EQ (model.flash().file (icon), Bytes (300, 's'));
        EXPECT_EQ (deviceIds(), (std::vector<uint32_t>{ compId, delayId }));
        // The controller's copy must be byte for byte what the device got, since later changes
        // start from that copy.
        EXPECT_EQ (
            toBytes (controller->withModel ([] (const ControllerModel& m) { return m.effectListFile; })),
            deviceList());
        EXPECT_EQ (delay->installState, (uint32_t) VfxEffect::installed);
        EXPECT_NE (findEffectById (controller->getInstalledEffects(), delayId), nullptr);
        EXPECT_TRUE (model.protocolErrors().empty()) << model.protocolErrors().front();

        // Listed and installed now: a second add sends nothing and counts nothing.
        device.clearReceived();
        EXPECT_EQ (controller->writeVfxList ({ delay }, TW::FxCmd::add, true), 0u);
        EXPECT_EQ (transfers (received()), (std::vector<std::string>{ "flush", "space" }));
        // Undoes the install in the controller as well; otherwise the next round would start with
        // DELAY among the installed effects.
        controller->withModel (
            [] (ControllerModel& m) {
                m.engine.installedEffects.remove (
                    findEffectById (m.engine.installedEffects.snapshot(), delayId));
            });
    }
    ASSERT_TRUE (delegate.waitFor ("effectListChanged", 1));
}

TEST_F (EffectInstallTest, ADeleteUnlinksModuleAndIconThenWritesTheListAndAddingAgainRestoresTheEntry)
{
    auto* comp = installedEffect ("COMP", compId);
    // Both files are placed by hand, so that their removal can be seen in the flash and not only
    // in the traffic.
    model.flash().putFile ("COMP.VF2", moduleBytes["COMP"]);
    model.flash().putFile ("COMP.VKM", Bytes (10, 1));

    EXPECT_EQ (controller->writeVfxList ({ comp }, TW::FxCmd::remove, true), 1u);
    EXPECT_EQ (transfers (received()),
               joined ({ "unlink COMP.VF2", "unlink COMP.VKM" }, listWriteAndAfter()));
    EXPECT_FALSE (model.flash().exists ("COMP.VF2"));
    EXPECT_FALSE (model.flash().exists ("COMP.VKM"));
    EXPECT_EQ (comp->installState, (uint32_t) VfxEffect::deleted);
    auto removed = list;
    // The entry itself stays in the list; only its installed mark, at offset 44, goes from 1 to 0.
    removed[8 + 18 + 18] = 0; // the marker, the category and 18 zeros, then the entry's byte 18
    EXPECT_EQ (toHex (deviceList()), toHex (removed));

    device.clearReceived();
    EXPECT_EQ (controller->writeVfxList ({ comp }, TW::FxCmd::add, true), 1u);
    // No icon is sent, as this record was given no icon file.
    EXPECT_EQ (transfers (received()), joined ({ "unlink COMP.VF2", "open COMP.VF2" }, listWriteAndAfter()));
    // Equality with the starting list shows that the mark was set back to 1 and no second COMP
    // entry was appended.
    EXPECT_EQ (toHex (deviceList()), toHex (list)) << "the old entry is used again";
    EXPECT_EQ (model.flash().file ("COMP.VF2"), moduleBytes["COMP"]);
}

TEST_F (EffectInstallTest, AFavouriteWritesOnlyTheList)
{
    installedEffect ("COMP", compId);
    controller->setEffectFavorite (compId, true);
    // The call does not wait for its write, so the traffic may be read only once no write is
    // pending.
    ASSERT_TRUE (pumpUntil ([this] { return controller->getPendingEffectListWrites() == 0; }));

    EXPECT_EQ (transfers (received()), listWriteAndAfter());
    auto marked = list;
    // Offset 43 is the entry's favourite mark, the byte just before the installed mark.
    marked[8 + 18 + 17] = 1;
    EXPECT_EQ (toHex (deviceList()), toHex (marked));
}

TEST_F (EffectInstallTest, AFullDeviceLeavesNoModuleAndNoListChangeAndCountsNothing)
{
    auto* delay = effect ("DELAY", delayId);
    auto& flash = model.flash();
    // Leaves room for 100 bytes, less than the module needs, so the transfer starts and then fails
    // part way.
    flash.setCapacity (flash.used() + 100);

    EXPECT_EQ (controller->writeVfxList ({ delay }, TW::FxCmd::add, true), 0u);

    EXPECT_FALSE (flash.exists ("DELAY.VF2")) << "the part written is unlinked";
    EXPECT_EQ (toHex (deviceList()), toHex (list));
    const auto steps = transfers (received());
    // The list must not be opened at all: replacing it would risk the old list on a full device
    // and would name a module that is not there.
    EXPECT_EQ (std::count (steps.begin(), steps.end(), "open FLST_SEQ.VN2"), 0);
    EXPECT_EQ (std::count (steps.begin(), steps.end(), "unlink DELAY.VF2"), 2)
        << "before and after the write";
    EXPECT_NE (delay->installState, (uint32_t) VfxEffect::installed);

    ASSERT_TRUE (delegate.waitFor ("effectStorageStatus", 1));
    ASSERT_TRUE (delegate.waitFor ("effectListChanged", 1));
    // Lets notices still on their way arrive, so that a second storage notice would show up in the
    // count.
    drainBroadcasts();
    EXPECT_EQ (delegate.count ("effectStorageStatus"), 1u);
}

TEST_F (EffectInstallTest, WritesOneAtATimeWhetherQueuedOrWaited)
{
    auto* delay = effect ("DELAY", delayId);
    auto* reverb = effect ("REVERB", reverbId);
    auto* comp = installedEffect ("COMP", compId);

    // The two queued writes and the waited one compete, so their order is open; what is tested is
    // that their steps do not mix.
    controller->writeVfxList ({ delay }, TW::FxCmd::add, false);
    controller->writeVfxList ({ reverb }, TW::FxCmd::add, false);
    EXPECT_EQ (controller->writeVfxList ({ comp }, TW::FxCmd::modify, true), 1u);
    // The waited write may finish before the queued ones, so its return does not mean that all
    // traffic is in.
    ASSERT_TRUE (pumpUntil ([this] { return controller->getPendingEffectListWrites() == 0; }));

    // Each write runs whole before the next begins, in whatever order they took the flag.
    const auto steps = transfers (received());
    const auto add = [] (const std::string& base) {
        return joined ({ "unlink " + base + ".VF2", "open " + base + ".VF2" }, listWriteAndAfter());
    };
    // The full traffic is 16 steps: six for each add and four for the modify. Each run begins with
    // a different unlink, so at most one of them can match at a given position.
    std::vector<std::vector<std::string>> runs{ add ("DELAY"), add ("REVERB"), listWriteAndAfter() };
    size_t at = 0;
    while (at < steps.size())
    {
        const auto run = std::find_if (runs.begin(), runs.end(),
                                       [&] (const std::vector<std::string>& r) {
                                           // The length is checked first, so that the comparison
                                           // cannot run past the last step.
                                           return at + r.size() <= steps.size() &&
                                                  std::equal (r.begin(), r.end(), steps.begin() + (long) at);
                                       });
        ASSERT_NE (run, runs.end()) << "interleaved at step " << at << ": " << steps[at];
        at += run->size();
        // Each run may be matched once, so a repeated write is reported as a failure.
        runs.erase (run);
    }
    // A run left over would be a write that did not happen.
    EXPECT_TRUE (runs.empty());
    EXPECT_EQ (deviceIds(), (std::vector<uint32_t>{ compId, delayId, reverbId }));
    EXPECT_EQ (parseFxListEntries (toBlock (deviceList()))[0].favourite, 0)
        << "modify writes the mark it has";
}

TEST_F (EffectInstallTest, ARefusedListWriteIsRetriedAndKeptForTheNextWrite)
{
    auto* delay = effect ("DELAY", delayId);

    // Refused once: the second attempt succeeds.
    device.replyTo (openForWriting (fxListFileName), { DeviceModel::fsStatus (DeviceFlash::diskAccessError) },
                    1);
    EXPECT_EQ (controller->writeVfxList ({ delay }, TW::FxCmd::add, true), 1u);
    EXPECT_EQ (deviceIds(), (std::vector<uint32_t>{ compId, delayId }));
    // The two opens are the refused attempt and the one that succeeded.
    const auto steps = transfers (received());
    EXPECT_EQ (std::count (steps.begin(), steps.end(), "open FLST_SEQ.VN2"), 2);

    // Refused twice: the list is gone from the device, the count says so, and the next list write
    // sends the kept list before its own change.
    auto* reverb = effect ("REVERB", reverbId);
    // Two refusals use up both attempts of one write, so this write fails for good.
    device.replyTo (openForWriting (fxListFileName), { DeviceModel::fsStatus (DeviceFlash::diskAccessError) },
                    2);
    // The module itself was transferred, but without its list entry the effect does not count as
    // installed.
    EXPECT_EQ (controller->writeVfxList ({ reverb }, TW::FxCmd::add, true), 0u);
    EXPECT_FALSE (model.flash().exists (fxListFileName));
    // A result of 0 from rfind with start 0 means that the message begins with this text; the
    // reason after it is left open.
    EXPECT_EQ (controller->getLastError().rfind ("ERROR writing the effect list : ", 0), 0u)
        << controller->getLastError();

    device.clearReceived();
    installedEffect ("COMP", compId);
    controller->writeVfxList ({ findEffectById (controller->getInstalledEffects(), compId) },
                              TW::FxCmd::modify, true);
    // The kept list is sent first, and the modified one after it. Flush and the space request come
    // once, at the end of the whole call.
    EXPECT_EQ (transfers (received()),
               joined ({ "unlink FLST_SEQ.VN2", "open FLST_SEQ.VN2" }, listWriteAndAfter()));
    // REVERB appears although its own write was counted as failed, because its entry was in the
    // list that was kept.
    EXPECT_EQ (deviceIds(), (std::vector<uint32_t>{ compId, delayId, reverbId }));
}

TEST_F (EffectInstallTest, MissingEffectsAreThePatchsModelEffectsNotInstalledAndAreKept)
{
    auto* comp = installedEffect ("COMP", compId);
    auto* delay = effect ("DELAY", delayId);
    auto* reverb = effect ("REVERB", reverbId);
    // DELAY is not on the device and REVERB was deleted from it; both states must count as
    // missing.
    reverb->installState = VfxEffect::deleted;
    const FakePatchContext context (
        [&] (FakePatchContext::Answers& a) {
            a.model = { { compId, comp }, { delayId, delay }, { reverbId, reverb } };
        });

    DevicePatch patch;
    // The 0 is an empty slot and must not turn up among the missing effects.
    patch.effectIds = { compId, 0, delayId, reverbId };
    EXPECT_TRUE (controller->collectMissingEffects (patch));
    EXPECT_EQ (patch.missingEffectIds, (std::vector<uint32_t>{ delayId, reverbId }));

    // A filled list is kept as it is.
    delay->installState = VfxEffect::installed;
    // DELAY is installed by now, yet the result is still true and the list still names it: a list
    // that is not empty is not worked out again.
    EXPECT_TRUE (controller->collectMissingEffects (patch));
    EXPECT_EQ (patch.missingEffectIds, (std::vector<uint32_t>{ delayId, reverbId }));

    DevicePatch installedOnly;
    installedOnly.effectIds = { compId };
    // With every effect installed nothing is collected, and the result says so.
    EXPECT_FALSE (controller->collectMissingEffects (installedOnly));
}
