#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

/**
    Who the simulated device says it is: its identity, versions, support records and emulated model,
    settable by the test and answered from the device's side. Replies, as the device sends them:

    | request | reply |
    |---|---|
    | F0 7E cc 06 01 F7 (cc its channel or 7F) | F0 7E rr 06 02 52, the device id (4 bytes, most significant
   first), the system version (4 bytes, zero-padded), F7 | | "Version Request" F0 52 00 6E 64 14 F7 | F0 52 00
   6E 64 15, system, preset and panel version (4 bytes each), F7 | | "Support VFX" F0 52 00 6E 55 F7 | F0 52
   00 6E 54, generation mask (5 groups), model mask (10 groups), the 64 levels as a stream of 512 bits in 74
   bytes of 7, version, F7 | | "Support Patch" F0 52 00 6E 48 F7 | F0 52 00 6E 47, generation mask (5 groups),
   model mask (10 groups), version, F7 | | "Emulation Model" F0 52 00 6E 58 02 F7 | F0 52 00 6E 58 01, the
   emulated model (4 bytes, most significant first), F7 | | "Emulation Model Sub Check" F0 52 00 6E 58 05 F7 |
   F0 52 00 6E 58 06, the sub-check byte, F7 |

    The identity reply goes out on reply channel rr (0 unless set; the host takes only 0). The level stream
    runs least significant bit first, each byte carrying 7 bits: level i is bits 8i to 8i + 7.

    Setters refuse (std::invalid_argument) what SysEx cannot carry: a byte of the device id or emulated
    model above 0x7F, a version text longer than 4 characters or outside 7-bit ASCII, a version byte
    above 0x7F. Threads: one internal lock; set from the test while the device answers.

    @code
    auto& identity = model.identity();
    identity.setDeviceId (0x6E001000);
    identity.setSystemVersion ("1.10");   // Identity: F0 7E 00 06 02 52 6E 00 10 00 31 2E 31 30 F7
    DeviceIdentityBlock::Support vfx;
    vfx.levels[0] = 0xFF;
    identity.setSupportVfx (vfx);
    identity.setSubCheck (1);             // the host must set the emulation again
    @endcode
*/
class DeviceIdentityBlock
{
public:
    using Bytes = std::vector<uint8_t>;

    struct Support
    {
        uint32_t generationMask = 1;
        uint64_t modelMask = 1;
        /** Sent by "Support VFX" only. */
        std::array<uint8_t, 64> levels{};
        uint8_t version = 1;
    };

    static constexpr uint32_t defaultDeviceId = 0x6E001000;

    void setDeviceId (uint32_t id);
    uint32_t deviceId() const;
    void setSystemVersion (const std::string& version);
    void setPresetVersion (const std::string& version);
    void setPanelVersion (const std::string& version);
    /** The channel the identity request must name (besides 7F, all devices). */
    void setChannel (uint8_t channel);
    /** The channel byte of the identity reply. */
    void setReplyChannel (uint8_t channel);
    void setSupportVfx (const Support& support);
    void setSupportPatch (const Support& support);
    void setEmulatedModel (uint32_t model);
    uint32_t emulatedModel() const;
    void setSubCheck (uint8_t value);

    Bytes identityReply() const;
    Bytes versionReply() const;
    Bytes supportVfxReply() const;
    Bytes supportPatchReply() const;
    Bytes emulationModelReply() const;
    Bytes subCheckReply() const;

    /** The reply to a request of the table, or nothing when the request is none of them. */
    std::optional<Bytes> answer (const Bytes& request) const;

private:
    static void checkVersion (const std::string& version);
    static void checkSevenBitBytes (uint32_t value, const char* what);

    mutable std::mutex lock;
    uint32_t id = defaultDeviceId;
    std::string systemVersion = "1.10";
    std::string presetVersion = "1.00";
    std::string panelVersion = "1.00";
    uint8_t channel = 0;
    uint8_t replyChannel = 0;
    Support vfx;
    Support patch;
    uint32_t model = defaultDeviceId;
    uint8_t subCheck = 0;
};
