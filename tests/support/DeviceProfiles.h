#pragma once

#include "support/DeviceModel.h"
#include "support/SimulatedDevice.h"

#include <cstdint>
#include <string>
#include <vector>

/**
    Whole devices for the simulated device: each profile bundles who the device is, its patch memory,
    its list file and modules in flash, its global data and its selected patch, so that a host can
    connect to it end to end.

    | profile | id | generation mask | patches (per page) | besides |
    |---|---|---|---|---|
    | plain | 0x6E000900 | 1 (first generation) | 3 (10) | |
    | embedded | 0x6E001900 | 2 (embedded) | 3 (10) | song list, IR slots |
    | emulating | 0x6E001000 | 1 | 3 (10) | emulation model, "MODEL.VRB", list rebuilt on reset |
    | large | 0x6E000900 | 1 | 500 (10) | for the benchmark |

    Every profile has one module, "PROFILE.VF2" (effect 0x01000010, version "1.00"), in its list file and
    flash, with its "FX Param Info" record. The emulating unit, told "Reset Maschine", rebuilds its list
    file with the next "FFS Flush" once "FLST_SEQ.VN2" has been unlinked; this is done by rules on the
    device, which pass the messages on to the model.

    Threads: apply before the host connects; the rules it adds run on the device's delivery thread.
*/
class DeviceProfiles
{
public:
    enum class Kind
    {
        Plain,
        Embedded,
        Emulating,
        Large,
        EffectPage
    };

    struct Profile
    {
        Kind kind = Kind::Plain;
        std::string name;
        uint32_t deviceId = 0;
        uint32_t generationMask = 1;
        uint16_t patchCount = 3;
        uint16_t patchesPerPage = 10;
        std::string systemVersion = "1.10";
        /** The model the emulating unit plays. */
        uint32_t emulatedModel = 0;
        /** The patch the device plays when the host connects. */
        uint32_t selectedPatch = 0;
    };

    static constexpr uint32_t plainId = 0x6E000900;
    static constexpr uint32_t embeddedId = 0x6E001900;
    static constexpr uint32_t emulatingId = 0x6E001000;
    static constexpr uint32_t emulatedModelId = 0x6E002000;

    static const char* const moduleFileName;
    static constexpr uint32_t moduleEffectId = 0x01000010;

    static Profile plain();
    static Profile embedded();
    static Profile emulating();
    static Profile large();

    // Effect page: a plain device whose list holds modules of categories 1 and 2 (one a favourite,
    // one deleted) beside entries the effect list leaves out (ids in categories 26, 27, 30 and 31,
    // and id 0), with a DSP budget of 120 and 250 of 1000 storage bytes free.
    struct EffectPageModule
    {
        std::string fileName;
        uint32_t effectId = 0;
        std::string name;
        uint8_t favourite = 0;
        uint8_t installed = 1;
        float dspLoad = 0.0f;
    };
    static constexpr uint16_t effectPageDspCapacity = 120;
    static Profile effectPage();
    static std::vector<EffectPageModule> effectPageModules();
    static void putEffectPageModules (DeviceModel& model);

    /** The device ids of the profiles, each once. */
    static std::vector<uint32_t> deviceIds();

    /** Makes the model that device. */
    static void apply (const Profile& profile, DeviceModel& model, SimulatedDevice& device);

    /** Only what every profile shares: the list file and module in flash, the module's record, the
        global data and the emulating unit's rebuild of its list after a reset. Whatever the model is
        otherwise, a host can then run its whole connect sequence against it. */
    static void makeConnectable (DeviceModel& model, SimulatedDevice& device);

    /** The list file of the profiles: one section holding the module. */
    static SimulatedDevice::Bytes listFile();
    static SimulatedDevice::Bytes moduleFile();
};
