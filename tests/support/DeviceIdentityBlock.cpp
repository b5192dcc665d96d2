/*
 * Answers identity, version and support requests with messages built from values set beforehand.
 * answer compares the request with the known ones and passes on to the matching reply method,
 * which takes the lock and writes its fields in the order they travel. Version texts, ids and
 * channels are checked or masked to 7 bits when set, since a MIDI system exclusive message
 * reserves bytes with the top bit set for status. The setters that throw do so before locking,
 * which leaves the old value in place.
 */
#include "support/DeviceIdentityBlock.h"

#include "support/DeviceCodec.h"

#include <stdexcept>

namespace
{
using Bytes = DeviceIdentityBlock::Bytes;

Bytes maker (std::initializer_list<uint8_t> command)
{
    return DeviceCodec::maker (command);
}
Bytes ended (Bytes bytes)
{
    return DeviceCodec::ended (std::move (bytes));
}

/** 512 bits, least significant first, seven to a byte: 74 bytes, of the last only bit 0 used. */
void putLevels (Bytes& out, const std::array<uint8_t, 64>& levels)
{
    constexpr size_t bits = 64 * 8;
    constexpr size_t streamBytes = (bits + 6) / 7;
    Bytes stream (streamBytes, 0);
    // Bit 0 of levels[1] is bit 8 of the run and lands in bit 1 of stream[1], since 8 = 7 + 1. Bit
    // 7 of each output byte stays 0.
    for (size_t bit = 0; bit < bits; ++bit)
        if (((levels[bit / 8] >> (bit % 8)) & 1) != 0)
            stream[bit / 7] |= (uint8_t) (1 << (bit % 7));
    out.insert (out.end(), stream.begin(), stream.end());
}
} // namespace

void DeviceIdentityBlock::checkVersion (const std::string& version)
{
    if (version.size() > 4)
        throw std::invalid_argument ("a version text has at most 4 characters: " + version);
    // The first test refuses a zero byte and, where char is signed, bytes from 0x80 up; the cast
    // catches those where char is unsigned. An empty text passes.
    for (const auto c : version)
        if (c <= 0 || (unsigned char) c > 0x7F)
            throw std::invalid_argument ("a version text is 7-bit ASCII: " + version);
}

void DeviceIdentityBlock::checkSevenBitBytes (uint32_t value, const char* what)
{
    // Looks at the top bit of the four bytes in turn: 0x00008000 fails at shift 8, while
    // 0x7F7F7F7F passes.
    for (int shift = 0; shift < 32; shift += 8)
        if (((value >> shift) & 0x80) != 0)
            throw std::invalid_argument (std::string (what) + " has a byte above 0x7F");
}

void DeviceIdentityBlock::setDeviceId (uint32_t newId)
{
    checkSevenBitBytes (newId, "the device id");
    std::lock_guard<std::mutex> guard (lock);
    id = newId;
}

uint32_t DeviceIdentityBlock::deviceId() const
{
    std::lock_guard<std::mutex> guard (lock);
    return id;
}

void DeviceIdentityBlock::setSystemVersion (const std::string& version)
{
    checkVersion (version);
    std::lock_guard<std::mutex> guard (lock);
    systemVersion = version;
}

void DeviceIdentityBlock::setPresetVersion (const std::string& version)
{
    checkVersion (version);
    std::lock_guard<std::mutex> guard (lock);
    presetVersion = version;
}

void DeviceIdentityBlock::setPanelVersion (const std::string& version)
{
    checkVersion (version);
    std::lock_guard<std::mutex> guard (lock);
    panelVersion = version;
}

void DeviceIdentityBlock::setChannel (uint8_t newChannel)
{
    std::lock_guard<std::mutex> guard (lock);
    // Masked, not refused: 0x81 becomes channel 1.
    channel = (uint8_t) (newChannel & 0x7F);
}

void DeviceIdentityBlock::setReplyChannel (uint8_t newChannel)
{
    std::lock_guard<std::mutex> guard (lock);
    // Kept apart from channel, so a reply can carry another channel than the one requests are
    // matched against.
    replyChannel = (uint8_t) (newChannel & 0x7F);
}

void DeviceIdentityBlock::setSupportVfx (const Support& support)
{
    // version goes into the reply as one raw byte, so it has to fit; the masks pass through the
    // codec and the levels through putLevels.
    if (support.version > 0x7F)
        throw std::invalid_argument ("a support version is 7-bit");
    std::lock_guard<std::mutex> guard (lock);
    vfx = support;
}

void DeviceIdentityBlock::setSupportPatch (const Support& support)
{
    if (support.version > 0x7F)
        throw std::invalid_argument ("a support version is 7-bit");
    std::lock_guard<std::mutex> guard (lock);
    patch = support;
}

void DeviceIdentityBlock::setEmulatedModel (uint32_t newModel)
{
    checkSevenBitBytes (newModel, "the emulated model");
    std::lock_guard<std::mutex> guard (lock);
    model = newModel;
}

uint32_t DeviceIdentityBlock::emulatedModel() const
{
    std::lock_guard<std::mutex> guard (lock);
    return model;
}

void DeviceIdentityBlock::setSubCheck (uint8_t value)
{
    std::lock_guard<std::mutex> guard (lock);
    subCheck = (uint8_t) (value & 0x7F);
}

Bytes DeviceIdentityBlock::identityReply() const
{
    std::lock_guard<std::mutex> guard (lock);
    // F0 7E opens a universal non-realtime message and 06 02 marks an identity reply; the byte
    // between them is the channel.
    Bytes bytes{ 0xF0, 0x7E, replyChannel, 0x06, 0x02, 0x52 };
    DeviceCodec::putBigEndian32 (bytes, id);
    DeviceCodec::putText (bytes, systemVersion, 4);
    return ended (bytes);
}

Bytes DeviceIdentityBlock::versionReply() const
{
    std::lock_guard<std::mutex> guard (lock);
    auto bytes = maker ({ 0x64, 0x15 });
    DeviceCodec::putText (bytes, systemVersion, 4);
    DeviceCodec::putText (bytes, presetVersion, 4);
    DeviceCodec::putText (bytes, panelVersion, 4);
    return ended (bytes);
}

Bytes DeviceIdentityBlock::supportVfxReply() const
{
    std::lock_guard<std::mutex> guard (lock);
    auto bytes = maker ({ 0x54 });
    DeviceCodec::put32 (bytes, vfx.generationMask);
    DeviceCodec::put64 (bytes, vfx.modelMask);
    // Levels may use all 8 bits of a byte, so the 64 bytes go out repacked as 74, between the
    // model mask and the version.
    putLevels (bytes, vfx.levels);
    bytes.push_back (vfx.version);
    return ended (bytes);
}

Bytes DeviceIdentityBlock::supportPatchReply() const
{
    std::lock_guard<std::mutex> guard (lock);
    // Laid out like the VFX reply, but without the levels.
    auto bytes = maker ({ 0x47 });
    DeviceCodec::put32 (bytes, patch.generationMask);
    DeviceCodec::put64 (bytes, patch.modelMask);
    bytes.push_back (patch.version);
    return ended (bytes);
}

Bytes DeviceIdentityBlock::emulationModelReply() const
{
    std::lock_guard<std::mutex> guard (lock);
    auto bytes = maker ({ 0x58, 0x01 });
    DeviceCodec::putBigEndian32 (bytes, model);
    return ended (bytes);
}

Bytes DeviceIdentityBlock::subCheckReply() const
{
    std::lock_guard<std::mutex> guard (lock);
    auto bytes = maker ({ 0x58, 0x06, subCheck });
    return ended (bytes);
}

std::optional<Bytes> DeviceIdentityBlock::answer (const Bytes& request) const
{
    if (request.size() == 6 && request[0] == 0xF0 && request[1] == 0x7E && request[3] == 0x06 &&
        request[4] == 0x01 && request[5] == 0xF7)
    {
        // Copied in a scope of its own: identityReply locks the same mutex, which one thread must
        // not lock twice.
        uint8_t own = 0;
        {
            std::lock_guard<std::mutex> guard (lock);
            own = channel;
        }
        // 0x7F is the all-call channel: with channel 3, a request for 3 or 0x7F is answered and
        // one for 4 is not.
        if (request[2] != own && request[2] != 0x7F)
            return std::nullopt;
        return identityReply();
    }

    // Compares the whole message, so the right command with one extra byte falls through to
    // nullopt.
    const auto is = [&request] (std::initializer_list<uint8_t> command)
    { return request == ended (maker (command)); };

    if (is ({ 0x64, 0x14 }))
        return versionReply();
    if (is ({ 0x55 }))
        return supportVfxReply();
    if (is ({ 0x48 }))
        return supportPatchReply();
    if (is ({ 0x58, 0x02 }))
        return emulationModelReply();
    if (is ({ 0x58, 0x05 }))
        return subCheckReply();
    return std::nullopt;
}
