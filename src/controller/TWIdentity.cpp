/*
 * Takes in the device's answers about itself: identity, versions, supported patches and effects,
 * emulation and tuner. commandReceived gives the command to runBranch together with the table from
 * identityBranches, which ties ids to handlers. Handlers that need the answer get it from
 * lastReply and return without a change if there is none; what they store is decoded into locals
 * first and written in a single withModel call, and delegates are notified after that. onSubCheck
 * relies on the model that onEmulationModel stored earlier.
 */
#include "controller/TW.h"

#include "constants/Utilities.h"
#include "controller/TWCommandIds.h"

#include <array>

namespace
{
/** The 64 model levels of "Support VFX": 512 bits, least significant first, seven to a byte. */
constexpr uint32_t levelBits = 64 * 8;
} // namespace

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. A new command needs an entry here as well as a handler.
const TW::BranchTable& TW::identityBranches()
{
    static const BranchTable table{
        { TWCommandIds::identity, &TW::onIdentity },
        { TWCommandIds::versionRequest, &TW::onVersion },
        { TWCommandIds::supportPatch, &TW::onSupportPatch },
        { TWCommandIds::supportVfx, &TW::onSupportVfx },
        { TWCommandIds::emulationModel, &TW::onEmulationModel },
        { TWCommandIds::emulationModelSubCheck, &TW::onSubCheck },
        { TWCommandIds::tunerDataLsb, &TW::onTunerDataLsb },
        { TWCommandIds::tunerDataMsb, &TW::onTunerDataMsb },
        { TWCommandIds::enterTunerListener, &TW::onEnterTuner },
        { TWCommandIds::leaveTunerListener, &TW::onLeaveTuner },
        { TWCommandIds::respondence, &TW::onRespondence },
    };
    return table;
}

// True is returned even when the handler found no reply.
bool TW::commandReceived (Command& command, bool)
{
    runBranch (identityBranches(), command);
    return true;
}

void TW::onIdentity (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr)
        return;

    // Each fetch moves pos on, so the reads must keep the order of the fields in the reply.
    auto pos = reply->placeholderPosition (0);
    const auto id = reply->fetchUint32 (pos);
    const auto version = reply->fetchString (pos, 4);
    withModel (
        [&] (ControllerModel& m)
        {
            m.identity.deviceId = id;
            m.identity.systemVersion = version;
        });

    debugLog ("Firmware version: %s | Device ID: %08X", version.c_str(), (unsigned) id);
    notify ([] (TonewrightDeviceDelegate* d) { d->deviceInfoReceived(); });
}

void TW::onVersion (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr)
        return;

    // Three strings of four characters follow each other. The system version overwrites the one
    // onIdentity stored.
    auto pos = reply->dataStart();
    const auto system = reply->fetchString (pos, 4);
    const auto preset = reply->fetchString (pos, 4);
    const auto panel = reply->fetchString (pos, 4);
    withModel (
        [&] (ControllerModel& m)
        {
            m.identity.systemVersion = system;
            m.identity.presetVersion = preset;
            m.identity.panelVersion = panel;
        });

    debugLog ("System version: %s | Preset version: %s | Panel version: %s", system.c_str(), preset.c_str(),
              panel.c_str());
    notify ([] (TonewrightDeviceDelegate* d) { d->deviceInfoReceived(); });
}

void TW::onSupportPatch (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr)
        return;

    auto pos = reply->dataStart();
    const auto generations = reply->fetchUint32L7 (pos);
    const auto models = reply->fetchUint64L7 (pos);
    const auto version = reply->readUint8 (pos);
    withModel (
        [&] (ControllerModel& m)
        {
            // The device sends no levels for patches; they stay as they are.
            auto& record = m.globals.patchCompatibility;
            record.generationMask = generations;
            record.modelMask = models;
            record.version = version;
        });
}

void TW::onSupportVfx (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr)
        return;

    auto pos = reply->dataStart();
    const auto generations = reply->fetchUint32L7 (pos);
    const auto models = reply->fetchUint64L7 (pos);

    // Every level is replaced, so a later reply of zeros clears them.
    std::array<uint8_t, 64> levels{};
    // Unpacks seven bits per byte into levels of eight. The first byte fills bits 0 to 6 of
    // levels[0]; the lowest bit of the second byte is bit 7, and its next one is bit 8, the lowest
    // of levels[1]. After 73 bytes 511 bits are in, so the 74th gives only its lowest bit, and the
    // inner test on levelBits keeps the rest from being written past the array.
    for (uint32_t bit = 0; bit < levelBits;)
    {
        const auto byte = reply->readUint7 (pos);
        for (int k = 0; k < 7 && bit < levelBits; ++k, ++bit)
            if ((byte >> k) & 1)
                levels[bit / 8] = (uint8_t) (levels[bit / 8] | (1u << (bit % 8)));
    }
    // Taken from the end of the reply, not from pos as onSupportPatch does.
    const auto version = reply->byteAt (reply->bytes.size() - 1);

    withModel (
        [&] (ControllerModel& m)
        {
            auto& record = m.globals.effectCompatibility;
            record.generationMask = generations;
            record.modelMask = models;
            record.modelLevels = levels;
            record.version = version;
        });
}

void TW::onEmulationModel (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr)
        return;

    // The value is read from placeholder 1, where the other handlers here use placeholder 0.
    auto pos = reply->placeholderPosition (1);
    const auto emulated = reply->fetchUint32 (pos);
    withModel ([emulated] (ControllerModel& m) { m.emulatedModel = emulated; });
    debugLog ("Emulated model is 0x%X", (unsigned) emulated);
}

void TW::onSubCheck (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr)
        return;

    auto pos = reply->placeholderPosition (0);
    // Any value but 1 counts as an emulation still in place and leads to a log line only.
    if (reply->readUint8 (pos) == 1)
    {
        // The device lost its emulation: switch it back to the model it reported before.
        changeEmulation (getEmulatedModel(), false);
        return;
    }
    debugLog ("Current emulation is correctly set");
}

// Stores its part without notifying. onTunerDataMsb notifies, so a delegate that reads both parts
// then gets a matching pair if this one came first.
void TW::onTunerDataLsb (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr)
        return;

    auto pos = reply->placeholderPosition (0);
    const auto value = reply->readUint8 (pos);
    withModel ([value] (ControllerModel& m) { m.globals.tunerDataLsb = value; });
}

void TW::onTunerDataMsb (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr)
        return;

    auto pos = reply->placeholderPosition (0);
    const auto value = reply->readUint8 (pos);
    withModel ([value] (ControllerModel& m) { m.globals.tunerDataMsb = value; });
    notify ([] (TonewrightDeviceDelegate* d)
            { d->deviceModeChanged (TonewrightDeviceDelegate::DeviceMode::tunerData); });
}

// Needs no reply: the arrival of the command is the whole message, as for onLeaveTuner.
void TW::onEnterTuner (Command&)
{
    notify ([] (TonewrightDeviceDelegate* d)
            { d->deviceModeChanged (TonewrightDeviceDelegate::DeviceMode::tunerEntered); });
}

void TW::onLeaveTuner (Command&)
{
    notify ([] (TonewrightDeviceDelegate* d)
            { d->deviceModeChanged (TonewrightDeviceDelegate::DeviceMode::tunerLeft); });
}

void TW::onRespondence (Command&)
{
    // The code is not looked at: any acknowledgement that no running command took counts.
    signal.raise();
}
