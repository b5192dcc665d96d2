/*
 * Builds ready-made device descriptions and loads them into a simulated device. The profile
 * functions only fill in plain values; apply is what writes them to the model's identity, patch
 * memory, effects and flash. It calls makeConnectable for every profile, then adds the extra
 * effect modules or second-generation data according to the kind and generation mask. Two rules
 * left on the device share a flag, through which a reset message leads to a new list file at a
 * later flush.
 */
#include "support/DeviceProfiles.h"

#include "support/FxListBuilder.h"
#include "support/VfxFileBuilder.h"

#include <atomic>
#include <memory>

namespace
{
using Bytes = SimulatedDevice::Bytes;

const char* const listFileName = "FLST_SEQ.VN2";
} // namespace

// The list entry, the flash file and the parameter record all use this one name, so they stay in
// step.
const char* const DeviceProfiles::moduleFileName = "PROFILE.VF2";

DeviceProfiles::Profile DeviceProfiles::plain()
{
    Profile p;
    p.kind = Kind::Plain;
    p.name = "plain";
    p.deviceId = plainId;
    return p;
}

// Mask 2 is what makes apply choose patch module 100 and add the song list and IR names; the kind
// is not checked for that.
DeviceProfiles::Profile DeviceProfiles::embedded()
{
    Profile p;
    p.kind = Kind::Embedded;
    p.name = "embedded";
    p.deviceId = embeddedId;
    p.generationMask = 2;
    return p;
}

DeviceProfiles::Profile DeviceProfiles::emulating()
{
    Profile p;
    p.kind = Kind::Emulating;
    p.name = "emulating";
    p.deviceId = emulatingId;
    p.emulatedModel = emulatedModelId;
    return p;
}

DeviceProfiles::Profile DeviceProfiles::large()
{
    Profile p;
    p.kind = Kind::Large;
    p.name = "large";
    p.deviceId = plainId;
    p.patchCount = 500;
    return p;
}

// Effect page ---------------------------------------------------------------------------------------

DeviceProfiles::Profile DeviceProfiles::effectPage()
{
    // Identity and mask stay those of the plain device; the kind alone makes apply add the extra
    // modules.
    Profile p = plain();
    p.kind = Kind::EffectPage;
    p.name = "effect page";
    return p;
}

// Entries with the same top id byte must stay next to each other, because putEffectPageModules
// opens a new section whenever that byte changes.
std::vector<DeviceProfiles::EffectPageModule> DeviceProfiles::effectPageModules()
{
    return {
        { "EPCOMP.VF2", 0x01000011, "EpComp", 1, 1, 30.0f },
        { "EPDRIVE.VF2", 0x02000012, "EpDrive", 0, 1, 12.0f },
        { "EPFUZZ.VF2", 0x02000013, "EpFuzz", 0, 0, 6.0f },
        { "EPHID26.VF2", 0x1A000001, "EpHid26", 0, 1, 1.0f },
        { "EPIR27.VF2", 0x1B000001, "EpIr27", 0, 1, 1.0f },
        { "EPSW30.VF2", 0x1E000001, "EpSw30", 0, 1, 1.0f },
        { "EPSW31.VF2", 0x1F000001, "EpSw31", 0, 1, 1.0f },
        { "EPZERO.VF2", 0, "EpZero", 0, 1, 1.0f },
    };
}

void DeviceProfiles::putEffectPageModules (DeviceModel& model)
{
    FxListBuilder list;
    list.raw (Bytes (8, 0));
    FxListBuilder::Entry profileEntry;
    profileEntry.fileName = moduleFileName;
    profileEntry.version = "1.00";
    profileEntry.effectId = moduleEffectId;
    // Section 1 is opened before the loop since the profile's own module belongs there, and the
    // table's first id, 0x01000011, joins it.
    list.beginSection (1).entry (profileEntry);
    uint32_t section = 1;
    for (const auto& m : effectPageModules())
    {
        // The top byte of the id is the section number: 0x02000012 gives 2, so section 1 is closed
        // and section 2 opened. The final id 0 gets section 0.
        if ((m.effectId >> 24) != section)
        {
            section = m.effectId >> 24;
            list.endSection().beginSection (section);
        }
        FxListBuilder::Entry e;
        e.fileName = m.fileName;
        e.version = "1.00";
        e.effectId = m.effectId;
        e.favourite = m.favourite;
        e.installed = m.installed;
        list.entry (e);
        model.flash().putFile (m.fileName, VfxFileBuilder()
                                               .effectId (m.effectId)
                                               .generationMask (1)
                                               .names (m.name, "EPCAT" + std::to_string (section))
                                               .info (0, m.dspLoad)
                                               .bytes());
    }
    list.endSection();
    model.flash().putFile (listFileName, list.bytes());
    model.flash().setReportedSpace (DeviceFlash::Space{ 1000, 250 });
    model.effects().setProductInfo (effectPageDspCapacity, 4, 0);
}

// The large and effect page profiles reuse the plain id, so three ids cover all five kinds.
std::vector<uint32_t> DeviceProfiles::deviceIds()
{
    return { plainId, embeddedId, emulatingId };
}

Bytes DeviceProfiles::listFile()
{
    FxListBuilder list;
    FxListBuilder::Entry entry;
    entry.fileName = moduleFileName;
    entry.version = "1.00";
    entry.effectId = moduleEffectId;
    list.raw (Bytes (8, 0)).beginSection (moduleEffectId >> 24).entry (entry).endSection();
    return list.bytes();
}

Bytes DeviceProfiles::moduleFile()
{
    return VfxFileBuilder().effectId (moduleEffectId).names ("PROFILE", "PROFILE").bytes();
}

void DeviceProfiles::apply (const Profile& profile, DeviceModel& model, SimulatedDevice& device)
{
    auto& identity = model.identity();
    identity.setDeviceId (profile.deviceId);
    identity.setSystemVersion (profile.systemVersion);
    DeviceIdentityBlock::Support support;
    support.generationMask = profile.generationMask;
    identity.setSupportPatch (support);
    identity.setSupportVfx (support);
    // Zero means no emulation, and the model's setting is then left untouched.
    if (profile.emulatedModel != 0)
        identity.setEmulatedModel (profile.emulatedModel);

    DevicePatchMemory::Layout layout;
    layout.count = profile.patchCount;
    layout.perPage = profile.patchesPerPage;
    // Ten pages make a bank, so 10 patches per page give 100. The cast to 16 bits wraps for more
    // than 6553 per page.
    layout.perBank = (uint16_t) (profile.patchesPerPage * 10);
    model.patches().setLayout (layout);
    model.patches().setPatchModule ((profile.generationMask & 2u) != 0 ? 100 : 10);
    model.patches().setEditBuffer (DevicePatchMemory::defaultPatch (profile.selectedPatch));

    // This must come before putEffectPageModules, which puts its longer list under the same file
    // name.
    makeConnectable (model, device);
    if (profile.kind == Kind::EffectPage)
        putEffectPageModules (model);

    if ((profile.generationMask & 2u) != 0)
    {
        auto& engine = model.effects();
        engine.setSongList (true, 8, { { 0, "SONG 1" }, { 1, "SONG 2" } });
        DeviceEffectEngine::IrInfo ir;
        ir.slotCount = 2;
        ir.names = { "IR 1", "IR 2" };
        engine.setIrInfo (ir);
    }
}

void DeviceProfiles::makeConnectable (DeviceModel& model, SimulatedDevice& device)
{
    model.flash().putFile (listFileName, listFile());
    model.flash().putFile (moduleFileName, moduleFile());

    auto& engine = model.effects();
    DeviceEffectEngine::ParamRecord record;
    record.fileName = moduleFileName;
    engine.setParamRecords ({ record });
    // The short form: tempo 120, then ten setting bytes.
    Bytes globals{ 0x78, 0x00 };
    // The size includes the two tempo bytes: 2 + 10 = 12.
    globals.resize (12, 0);
    engine.setGlobalData (globals);

    // After a reset the unit makes its effect list anew, once the host has unlinked the old one.
    auto reset = std::make_shared<std::atomic<bool>> (false);
    // Both rules hold the flag through a shared pointer, so it outlives this function. The model
    // is captured by reference and must outlive the rules.
    device.respondTo ("F0 52 00 6E 59 F7",
                      [reset] (const Bytes&)
                      {
                          reset->store (true);
                          return std::vector<Bytes>{};
                      });
    device.respondTo ("F0 52 00 6E 60 09 F7",
                      [reset, &model] (const Bytes& request)
                      {
                          std::vector<Bytes> replies;
                          model.answer (request, replies);
                          // The model handles the flush first. The exchange clears the flag even
                          // if the list still exists, so that flush uses up the reset and a later
                          // one rebuilds nothing. The rebuilt list is always the one-module list,
                          // whatever the profile.
                          if (reset->exchange (false) && !model.flash().exists (listFileName))
                              model.flash().putFile (listFileName, listFile());
                          return replies;
                      });
}
