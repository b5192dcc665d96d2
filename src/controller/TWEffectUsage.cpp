/*
 * Reads the effect list from the device, brings the registry of installed effects in line with it,
 * and counts which effects the patches use. For each entry that is not free, getFxParamInfo looks
 * for a record; a module without one is read from the device and stored as a local file. Installed
 * entries older than a compatible record are gathered and sent back through writeVfxList once the
 * loop is done. readVfxFromDevice reads a single module, and countFxUsage rebuilds the usage
 * counts and missing-effect lists from the model's patches.
 */
#include "controller/TW.h"

#include "catalogue/effects/VfxFileParser.h"
#include "catalogue/formats/FxListFile.h"
#include "catalogue/server/ServerConnection.h"
#include "catalogue/server/ServerModelInfo.h"
#include "catalogue/server/VfxModuleFiles.h"
#include "constants/PlainName.h"
#include "constants/Utilities.h"
#include "controller/TWCommandIds.h"
#include "platform/StagedFile.h"

#include <stdexcept>

namespace
{
const char* const effectListFileName = "FLST_SEQ.VN2";

constexpr uint32_t findTimeoutMs = 5000;
constexpr uint32_t listReadTimeoutMs = 60000;
constexpr uint32_t moduleReadTimeoutMs = 5000;

/** Opens a file for reading: mode 2, then the name's 13-byte field. */
std::vector<uint8_t> readRequestData (const std::string& name)
{
    // One element of value 2, not two elements.
    std::vector<uint8_t> data (1, 2);
    const auto field = SysExMessage::terminatedTextField (name, TW::deviceFileNameField);
    data.insert (data.end(), field.begin(), field.end());
    return data;
}

/** A device name that may become one local file name: plain itself and as a base name. */
bool isPlainModuleName (const std::string& fileName)
{
    // The last dot counts: "A.B.VN2" is checked as a whole and as "A.B". Without a dot the base
    // name is the name itself.
    const auto dot = fileName.rfind ('.');
    return isPlainName (fileName) &&
           isPlainName (dot == std::string::npos ? fileName : fileName.substr (0, dot));
}
} // namespace

void TW::getFxParamInfo (bool disableUi)
{
    // Set at the start and taken back by clearEffectsRead as soon as one entry cannot be read,
    // while the loop goes on with the rest.
    withModel ([] (ControllerModel& m) { m.globals.effectsRead = true; });
    const auto clearEffectsRead = [this]
    { withModel ([] (ControllerModel& m) { m.globals.effectsRead = false; }); };
    if (disableUi)
        disableHwUi (true);

    CommandRequest find;
    find.commandId = TWCommandIds::fsFind;
    find.text = effectListFileName;
    find.timeoutMs = findTimeoutMs;
    // The name and value that this find returns feed the read below, so it has to come first.
    const auto* found = executeCommand (find);
    const auto foundName = found->context.text;
    const auto foundSize = found->context.value;

    CommandRequest read;
    read.commandId = TWCommandIds::fsRead;
    read.timeoutMs = listReadTimeoutMs;
    read.param = foundSize;
    read.data = readRequestData (foundName);
    const auto* listRead = executeCommand (read);
    const auto file = listRead->context.data;

    const auto entries = parseFxListEntries (file);
    // Kept once the parse has returned; syncVfxListOnDevice starts its edits from this copy.
    withModel ([&] (ControllerModel& m) { m.effectListFile = file; });

    const auto deviceRecord =
        withModel ([] (const ControllerModel& m) { return m.globals.effectCompatibility; });
    std::vector<VfxEffect*> updates;
    std::vector<std::string> oldVersions;

    for (const auto& entry : entries)
    {
        // A free entry holds no module.
        if (entry.isFree())
            continue;

        const auto versionText = entry.getVersionText();
        const auto v = versionStringToInt (juce::String (versionText));
        const auto id = entry.getEffectId();

        auto* r =
            withModel ([&] (ControllerModel& m) { return m.engine.installedEffects.findById (id, v, true); });
        if (r != nullptr)
        {
            withModel (
                [&] (ControllerModel&)
                {
                    r->version = v;
                    r->versionText = versionText;
                });
        }
        else
        {
            // No record for that version: the lookup is repeated with version 0, and the answer
            // counts only if its ID matches.
            r = withModel ([&] (ControllerModel& m)
                           { return m.engine.installedEffects.findById (id, 0, true); });
            if (r != nullptr && r->effectId == id)
            {
                // Only an installed entry with a lower version than a compatible record is
                // upgraded. With the entry at 2 and the record at 3 it is queued; with 3 against
                // 2, or an entry not marked installed, it is not.
                if (entry.installed != 0 && v < r->version &&
                    isVersionCompatible (r->compatibility, deviceRecord))
                {
                    updates.push_back (r);
                    // Pushed together with the record, so one index fits both vectors.
                    oldVersions.push_back (versionText);
                }
            }
            else
            {
                const auto fileName = entry.getFileName();
                // The name becomes a local path: one plain name, or the entry cannot be read.
                if (!isPlainModuleName (fileName))
                {
                    debugLog ("Effect list entry with an unusable name skipped: %s", fileName.c_str());
                    clearEffectsRead();
                    continue;
                }

                // The record is needed before the read, since readVfxFromDevice takes the file
                // name from it and the parser is given it to work on. It is removed again if the
                // read or the store fails.
                r = withModel ([&] (ControllerModel& m)
                               { return m.engine.installedEffects.getOrCreate (fileName, v); });

                bool stored = false;
                if (const auto* moduleRead = readVfxFromDevice (r))
                {
                    const auto& bytes = moduleRead->context.data;
                    const auto path = getLocalVf2Path (r->getFileBaseName(), r->version);
                    StagedFile staged{ juce::File (path) };
                    if (auto* out = staged.open (32768))
                    {
                        out->write (bytes.getData(), bytes.getSize());
                        // True only when both finish, given the expected byte count, and commit
                        // succeed. localPath is set after that, so it does not name a file that
                        // was not completed.
                        stored = staged.finish ((juce::int64) bytes.getSize()) && staged.commit();
                    }
                    if (stored)
                        withModel ([&] (ControllerModel&) { r->localPath = path; });
                }

                if (!stored)
                {
                    debugLog ("Effect module %s could not be read from the device", fileName.c_str());
                    clearEffectsRead();
                    withModel ([&] (ControllerModel& m) { m.engine.installedEffects.remove (r); });
                    continue;
                }
            }
        }

        withModel (
            [&] (ControllerModel&)
            {
                r->favourite = entry.favourite != 0 ? 1 : 0;
                r->installState = entry.installed != 0 ? VfxEffect::installed : VfxEffect::deleted;
            });
    }

    if (updates.empty())
        return;

    const auto previous = getState();
    setState (DeviceState::UpgradingFx);
    // Waits, because the count is needed below. The restore command also passes by the check that
    // makes add skip installed effects.
    const auto written = writeVfxList (updates, FxCmd::restore, true);

    std::vector<UpdatedEffectInfo> updated;
    for (uint32_t i = 0; i < written && i < updates.size(); ++i)
        updated.push_back ({ updates[i]->getName (true), oldVersions[i], updates[i]->versionText });
    notify ([updated] (TonewrightDeviceDelegate* d) { d->effectsUpdated (updated); });
    setState (previous);
}

// effect must not be null. The result is the read command with the module bytes in its context; an
// exception from the find, the read or the parse gives null.
Command* TW::readVfxFromDevice (VfxEffect* effect)
{
    try
    {
        CommandRequest find;
        find.commandId = TWCommandIds::fsFind;
        find.text = effect->getVf2FileName();
        find.timeoutMs = findTimeoutMs;
        const auto* found = executeCommand (find);

        CommandRequest read;
        read.commandId = TWCommandIds::fsRead;
        read.timeoutMs = moduleReadTimeoutMs;
        read.param = found->context.value;
        read.data = readRequestData (found->context.text);
        auto* moduleRead = executeCommand (read);

        parseVfxData (server, server.isEnglishCached(), moduleRead->context.data, *effect, true);
        return moduleRead;
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR reading %s from the device : %s", effect->getVf2FileName().c_str(), e.what());
        return nullptr;
    }
}

void TW::countFxUsage (bool markIncompatible)
{
    // The patches' model effects are asked outside the lock: the answers take it.
    const auto patches = withModel ([] (const ControllerModel& m) { return m.patchBank.patches; });
    std::vector<std::vector<VfxEffect*>> used;
    used.reserve (patches.size());
    for (const auto& patch : patches)
        used.push_back (patch.getModelEffects());

    const auto installed = getInstalledEffects();
    auto* currentModel = markIncompatible ? getCurrentModel() : nullptr;
    const auto modelEffects =
        currentModel != nullptr ? currentModel->effects.snapshot() : std::vector<VfxEffect*>{};

    withModel (
        [&] (ControllerModel& m)
        {
            for (auto* effect : installed)
            {
                // Each appearance counts: an effect used twice in one patch and once in another
                // gets 3.
                uint32_t count = 0;
                for (const auto& effects : used)
                    for (const auto* e : effects)
                        if (e->effectId == effect->effectId)
                            ++count;
                effect->usageCount = count;
            }

            // Done before the missing lists are built, so that a record marked here is listed as
            // missing where a patch uses it.
            for (auto* effect : modelEffects)
                if (!isVersionCompatible (effect->compatibility, m.globals.effectCompatibility))
                    effect->installState = VfxEffect::incompatible;

            auto& bank = m.patchBank.patches;
            // The bank may have changed since it was copied. The loop stops at the shorter length,
            // and an entry whose index differs is left alone.
            for (size_t i = 0; i < patches.size() && i < bank.size(); ++i)
            {
                if (bank[i].index != patches[i].index)
                    continue;
                bank[i].missingEffectIds.clear();
                for (const auto* e : used[i])
                    if (e->installState != VfxEffect::installed)
                        bank[i].missingEffectIds.push_back (e->effectId);
            }
        });

    // Called after withModel has returned, so a delegate can read the model from its callback.
    notify ([] (TonewrightDeviceDelegate* d) { d->effectListChanged(); });
}
