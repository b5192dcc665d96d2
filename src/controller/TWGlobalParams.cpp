/*
 * Keeps the controller's copy of the global settings in step with what goes to the device.
 * SetGlobalParam writes a value into the model first and then sends it with sendPatchParam to the
 * module patchModuleFor picks. Tempo, id 2, has its own path, since it is sent and announced only
 * on a change; other ids go through GlobalParams::store, which maps an id to a field and narrows
 * the value. isAutoSaveOn reads back one of the flags stored that way.
 */
#include "controller/TW.h"

#include "constants/Utilities.h"

#include <functional>

// Returns false and changes nothing for an id without a field, which includes 2, the tempo.
bool GlobalParams::store (uint8_t id, uint32_t value)
{
    // Each case picks one of these forms, and they can disagree: 256 gives byte 0 but flag true.
    const auto byte = (uint8_t) (value & 0xFF);
    const auto flag = value != 0;
    switch (id)
    {
        case 10:
            setting10 = flag;
            return true;
        case 11:
            setting11 = flag;
            return true;
        case 80:
            setting80 = (uint16_t) (value & 0xFFFF);
            return true;
        case 15:
            autoSave = flag;
            return true;
        case 12:
            tunerCalibration = byte;
            return true;
        case 13:
            tunerType = byte;
            return true;
        case 14:
            tunerFlat = byte;
            return true;
        case 16:
            tunerOutput = byte;
            return true;
        case 17:
            monitorBalance = byte;
            return true;
        case 18:
            recordingGain = byte;
            return true;
        case 19:
            loopback = byte;
            return true;
        case 20:
        case 21:
        case 22:
        case 23:
        case 24:
        case 25:
            // The case labels keep the index within 0 to 5; id 23 lands in element 3.
            settings20to25[id - 20u] = byte;
            return true;
        case 30:
        case 31:
            settings30to31[id - 30u] = flag;
            return true;
        case 40:
        case 41:
            settings40to41[id - 40u] = byte;
            return true;
        case 50:
            setting50 = byte;
            return true;
        case 51:
        case 52:
        case 53:
            settings51to53[id - 51u] = flag;
            return true;
        case 54:
            setting54 = byte;
            return true;
        case 55:
        case 56:
            settings55to56[id - 55u] = flag;
            return true;
        case 70:
            setting70 = byte;
            return true;
        case 90:
        case 91:
            settings90to91[id - 90u] = byte;
            return true;
        case 92:
            setting92 = flag;
            return true;
        case 93:
            setting93 = byte;
            return true;
        case 94:
            setting94 = value;
            return true;
        case 95:
            setting95 = byte;
            return true;
        case 96:
            setting96 = flag;
            return true;
        case 97:
            setting97 = value;
            return true;
        default:
            return false;
    }
}

void TW::SetGlobalParam (uint8_t id, uint32_t value)
{
    const auto module = patchModuleFor (isEmbedded());
    if (id == 2)
    {
        const auto tempo = (uint16_t) (value & 0xFFFF);
        const bool changed = withModel (
            [tempo] (ControllerModel& m)
            {
                // Only the low 16 bits are compared, so 65656 counts as 120 and is dropped if the
                // tempo is 120 already.
                if (m.globals.tempo == tempo)
                    return false;
                m.globals.tempo = tempo;
                return true;
            });
        if (!changed)
            return;
        sendPatchParam (module, 2, value, true, true);
        notify ([] (TonewrightDeviceDelegate* d) { d->patchEvent (4); });
        return;
    }

    // The result of store is not looked at: an id without a field is still sent, and so is a value
    // equal to the stored one.
    withModel ([id, value] (ControllerModel& m) { m.globals.store (id, value); });
    sendPatchParam (module, id, value, true, true);
}

bool TW::isAutoSaveOn() const
{
    return withModel ([] (const ControllerModel& m) { return m.globals.autoSave; });
}
