/*
 * Plays the device's side of installing impulse responses and firmware, and of powering down.
 * answer takes its own 0x64 requests and replies at once, while afterFileSystem watches the
 * file-system traffic after it has been answered, to notice a firmware image being written. That
 * takes two calls: the open stores the name in writing, and the next close judges it. The
 * counters, names and lists share one lock, and the getters return copies.
 */
#include "support/DeviceInstaller.h"

#include "support/DeviceCodec.h"

namespace
{
using Bytes = DeviceInstaller::Bytes;

constexpr size_t irNameLength = 9;

bool isMaker (const Bytes& m, size_t minimumLength)
{
    // The length is tested first, so a minimum of 7 lets callers read bytes 4 and 5 without a
    // further check.
    return m.size() >= minimumLength && m[0] == 0xF0 && m[1] == 0x52 && m[2] == 0x00 && m[3] == 0x6E &&
           m.back() == 0xF7;
}

Bytes respondence (uint8_t code)
{
    // SysEx data bytes have 7 bits, so a scripted 0x85 goes out as 0x05.
    return DeviceCodec::ended (DeviceCodec::maker ({ 0x00, (uint8_t) (code & 0x7F) }));
}

Bytes statusOk()
{
    auto status = DeviceCodec::maker ({ 0x60, 0x03 });
    DeviceCodec::putSigned32 (status, 0);
    return DeviceCodec::ended (status);
}

bool endsWith (const std::string& text, const std::string& end)
{
    // The size test keeps the subtraction from wrapping when the text is shorter than the ending.
    return text.size() >= end.size() && text.compare (text.size() - end.size(), end.size(), end) == 0;
}
} // namespace

DeviceInstaller::DeviceInstaller (SimulatedDevice& d)
    : device (d)
{
}

void DeviceInstaller::scriptAnalyzeCodes (std::vector<uint8_t> codes)
{
    std::lock_guard<std::mutex> guard (lock);
    analyzeCodes.assign (codes.begin(), codes.end());
}

std::string DeviceInstaller::irName (uint16_t slot) const
{
    std::lock_guard<std::mutex> guard (lock);
    const auto it = names.find (slot);
    return it != names.end() ? it->second : std::string();
}

int DeviceInstaller::startIrLoadCount() const
{
    std::lock_guard<std::mutex> guard (lock);
    return starts;
}

int DeviceInstaller::analyzeCount() const
{
    std::lock_guard<std::mutex> guard (lock);
    return analyses;
}

void DeviceInstaller::sendPowerdown()
{
    device.sendUnsolicited (DeviceCodec::ended (DeviceCodec::maker ({ 0x64, 0x2C })));
}

int DeviceInstaller::powerdownAcknowledgements() const
{
    std::lock_guard<std::mutex> guard (lock);
    return powerdownDone;
}

std::vector<std::string> DeviceInstaller::acceptedImages() const
{
    std::lock_guard<std::mutex> guard (lock);
    return images;
}

std::vector<std::string> DeviceInstaller::protocolErrors() const
{
    std::lock_guard<std::mutex> guard (lock);
    return errors;
}

bool DeviceInstaller::answer (const Bytes& request, std::vector<Bytes>& replies)
{
    if (!isMaker (request, 7) || request[4] != 0x64)
        return false;

    std::lock_guard<std::mutex> guard (lock);
    switch (request[5])
    {
        case 0x21:
            if (request.size() != 7)
                return false;
            ++starts;
            replies.push_back (respondence (0));
            return true;
        case 0x27:
        {
            ++analyses;
            // 18 bytes: seven of frame and command, two for the slot and nine for the name. A
            // message of another length is counted but uses up no scripted code.
            if (request.size() != 7 + 2 + irNameLength)
            {
                errors.push_back ("Analyze IR of " + std::to_string (request.size()) + " bytes");
                replies.push_back (respondence (2));
                return true;
            }
            // Two 7-bit halves, low first: 05 01 is 5 + 128 = slot 133.
            const auto slot = (uint16_t) (request[6] | (request[7] << 7));
            uint8_t code = 0;
            if (!analyzeCodes.empty())
            {
                code = analyzeCodes.front();
                analyzeCodes.pop_front();
            }
            // A refused analysis leaves the name stored earlier for the slot as it was.
            if (code == 0)
            {
                std::string name;
                for (size_t i = 0; i < irNameLength && request[8 + i] != 0; ++i)
                    name += (char) request[8 + i];
                names[slot] = name;
            }
            replies.push_back (respondence (code));
            return true;
        }
        case 0x2D:
            if (request.size() != 7)
                return false;
            ++powerdownDone;
            // Taken without a reply.
            return true;
        default:
            return false;
    }
}

void DeviceInstaller::afterFileSystem (const Bytes& request, std::vector<Bytes>& replies)
{
    if (!isMaker (request, 7) || request[4] != 0x60)
        return;

    std::lock_guard<std::mutex> guard (lock);
    // 30 bytes in all. Byte 6 is the mode, 1 here, and the name field covers bytes 16 to 28,
    // before the closing F7.
    if (request[5] == 0x20 && request.size() == 7 + 1 + 9 + 13 && request[6] == 1)
    {
        // Opened for writing: the name after the mode and nine bytes.
        std::string name;
        for (size_t i = 16; i < 16 + 13 && request[i] != 0; ++i)
            name += (char) request[i];
        writing = name;
    }
    else if (request[5] == 0x21 && !writing.empty())
    {
        // The whole reply is compared with a status of 0, so a failed close accepts no image.
        if (replies.size() == 1 && replies[0] == statusOk() && endsWith (writing, ".VFW"))
        {
            images.push_back (writing);
            replies.push_back (DeviceCodec::ended (DeviceCodec::maker ({ 0x64, 0x2F })));
        }
        // Forgotten whatever the outcome, so one open yields at most one image.
        writing.clear();
    }
}
