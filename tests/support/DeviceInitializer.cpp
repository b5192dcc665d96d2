/*
 * Runs the delayed part of the device's slow operations on a worker thread and counts the requests
 * that start them. answer runs on the caller's thread: it counts, notes which kind of work is
 * wanted and starts the worker, which sleeps out the delay, copies the settings, changes the patch
 * memory or the emulated model, and then acknowledges. The lock guards the counters, settings and
 * flags, and is released before the worker calls the patch memory, flash, identity or device.
 */
#include "support/DeviceInitializer.h"

#include <chrono>

namespace
{
bool isRequest (const DeviceInitializer::Bytes& r, std::initializer_list<uint8_t> body)
{
    // The five extra bytes are F0 52 00 6E and F7, so { 0x64, 0x29 } matches a message of 7 bytes.
    // Testing the size first keeps the indexing in range.
    if (r.size() != body.size() + 5 || r[0] != 0xF0 || r[1] != 0x52 || r[2] != 0x00 || r[3] != 0x6E ||
        r.back() != 0xF7)
        return false;
    size_t i = 4;
    for (const auto b : body)
        if (r[i++] != b)
            return false;
    return true;
}

const DeviceInitializer::Bytes acknowledgement{ 0xF0, 0x52, 0x00, 0x6E, 0x00, 0x00, 0xF7 };
} // namespace

DeviceInitializer::DeviceInitializer (SimulatedDevice& d, DevicePatchMemory& p, DeviceFlash& f,
                                      DeviceIdentityBlock& i)
    : device (d)
    , patches (p)
    , flash (f)
    , identity (i)
{
}

DeviceInitializer::~DeviceInitializer()
{
    {
        // Set under the lock, so that the worker cannot miss it between testing its condition and
        // going to sleep. The lock must be free again before the join, because the worker needs it
        // to finish.
        std::lock_guard<std::mutex> guard (lock);
        ending = true;
    }
    wake.notify_all();
    if (pending.joinable())
        pending.join();
}

void DeviceInitializer::setFactoryPatches (std::map<uint32_t, Bytes> factory)
{
    std::lock_guard<std::mutex> guard (lock);
    factoryPatches = std::move (factory);
}

void DeviceInitializer::setDelayMs (int delayMs)
{
    std::lock_guard<std::mutex> guard (lock);
    delay = delayMs;
}

void DeviceInitializer::setAcknowledges (bool value)
{
    std::lock_guard<std::mutex> guard (lock);
    acknowledges = value;
}

void DeviceInitializer::setIdentityFiles (std::map<Bytes, uint32_t> files)
{
    std::lock_guard<std::mutex> guard (lock);
    identityFiles = std::move (files);
}

int DeviceInitializer::initializeCount() const
{
    std::lock_guard<std::mutex> guard (lock);
    return initializes;
}

int DeviceInitializer::emulationSendCount() const
{
    std::lock_guard<std::mutex> guard (lock);
    return emulationSends;
}

int DeviceInitializer::doneCount() const
{
    std::lock_guard<std::mutex> guard (lock);
    return dones;
}

bool DeviceInitializer::answer (const Bytes& request, std::vector<Bytes>& /*replies*/)
{
    if (isRequest (request, { 0x64, 0x29 }))
    {
        // Acknowledged by the model, so that its fault script applies.
        std::lock_guard<std::mutex> guard (lock);
        ++dones;
        return false;
    }
    const bool emulationSend = request.size() >= 7 && request[0] == 0xF0 && request[1] == 0x52 &&
                               request[3] == 0x6E && request[4] == 0x58 && request[5] == 0x03;
    if (!emulationSend && !isRequest (request, { 0x5A }))
        return false;

    std::lock_guard<std::mutex> guard (lock);
    if (emulationSend)
        ++emulationSends;
    else
        ++initializes;
    resetPatches = !emulationSend;
    // One initialization at a time: a second request while one runs is only counted.
    if (running)
        return true;
    if (pending.joinable())
        pending.join(); // it has ended: it cleared running as its last step
    running = true;
    // Assigning to a std::thread that is still joinable ends the program, hence the join above.
    // The new thread waits at its first lock until answer returns.
    pending = std::thread ([this] { acknowledgeLater(); });
    return true;
}

void DeviceInitializer::acknowledgeLater()
{
    std::map<uint32_t, Bytes> factory;
    std::map<Bytes, uint32_t> known;
    bool switchModel = false;
    bool acknowledge = false;
    {
        std::unique_lock<std::mutex> guard (lock);
        // The wait gives up the lock, so requests and setters carry on during the delay. True
        // means the destructor cut it short: nothing is changed or sent.
        if (wake.wait_for (guard, std::chrono::milliseconds (delay), [this] { return ending; }))
        {
            running = false;
            return;
        }
        // Settings are read after the delay, so one changed while it runs still counts.
        if (resetPatches)
            factory = factoryPatches;
        else
        {
            switchModel = true;
            known = identityFiles;
        }
        acknowledge = acknowledges;
    }

    // Empty for an emulation send, which leaves the patches alone.
    for (const auto& entry : factory)
        patches.putPatch (entry.first, entry.second);
    // The switch is done before the acknowledgement, so that "Emulation Model" then reports it.
    if (switchModel)
        if (const auto file = flash.file ("MODEL.VRB"))
        {
            const auto named = known.find (*file);
            if (named != known.end())
                identity.setEmulatedModel (named->second);
        }
    if (acknowledge)
        device.sendUnsolicited (acknowledgement);

    // The next request starts a thread of its own; this one is joined there or by the destructor.
    std::lock_guard<std::mutex> guard (lock);
    running = false;
}
