#pragma once

#include "controller/PatchStorage.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

/**
    A stand-in for the controller's patch storage in undo tests: a device patch list, state, id and
    connection serial set by the test, and every write recorded by name with what it wrote
    ("WritePatch 3 Clean", "WritePatch name 3 Clean", "WritePatch all", "WritePatch files 0 1",
    "WritePatch list 2 3", "writePatchFileToSlot 0 a.vpch"). The writes change the list as the
    controller does once the device has taken them: a single patch is stored at its index, a file's
    patch name goes into its slot's name. A write may be refused (false) or fail (thrown). Header
    only. The list forms run at once on the calling thread, completion included.

    Threads: one test thread at a time.
*/
class FakePatchStorage : public PatchStorage
{
public:
    DeviceState getState() const override { return state.load(); }
    bool isConnected() const override { return state.load() == DeviceState::Connected; }
    uint32_t getDeviceId() const override { return deviceId.load(); }
    uint64_t getConnectionSerial() const override { return serial.load(); }

    std::vector<DevicePatch> getDevicePatches() const override
    {
        std::lock_guard<std::mutex> hold (lock);
        return deepCopy (patches);
    }

    std::optional<DevicePatch> getDevicePatch (uint32_t slot) const override
    {
        std::lock_guard<std::mutex> hold (lock);
        if (slot >= patches.size())
            return std::nullopt;
        return deepCopy (patches[slot]);
    }

    bool replaceDevicePatches (const std::vector<DevicePatch>& list) override
    {
        std::lock_guard<std::mutex> hold (lock);
        if (list.size() != patches.size())
            return false;
        patches = deepCopy (list);
        replacedBlocks.clear();
        for (const auto& patch : list)
            replacedBlocks.push_back (patch.rawData.get());
        calls.push_back ("replaceDevicePatches");
        return true;
    }

    bool WritePatch (DevicePatch* patch, bool nameOnly, bool, uint8_t, bool) override
    {
        std::lock_guard<std::mutex> hold (lock);
        if (patch == nullptr)
        {
            calls.push_back ("WritePatch all");
            for (size_t i = 0; i < patches.size(); ++i)
                patches[i].index = (uint32_t) i;
            return true;
        }
        calls.push_back (std::string ("WritePatch ") + (nameOnly ? "name " : "") +
                         std::to_string (patch->index) + " " + patch->name);
        if (failWrites)
            throw std::runtime_error ("ERROR in command response : Patch Write - 8");
        if (refuseWrites || patch->index >= patches.size())
            return false;
        if (!nameOnly)
            patches[patch->index] = deepCopy (*patch);
        return true;
    }

    void WritePatch (std::vector<DevicePatch>& list, PatchWriteCompletion completion = nullptr) override
    {
        std::string call = "WritePatch list";
        PatchWriteOutcome outcome;
        {
            std::lock_guard<std::mutex> hold (lock);
            for (const auto& patch : list)
            {
                call += " " + std::to_string (patch.index);
                if (patch.index < patches.size())
                {
                    patches[patch.index] = deepCopy (patch);
                    outcome.writtenSlots.push_back (patch.index);
                }
            }
            calls.push_back (call);
        }
        if (completion)
            completion (outcome);
    }

    void WritePatch (std::vector<juce::File>& files, std::vector<unsigned int> slots,
                     PatchWriteCompletion completion = nullptr) override
    {
        std::string call = "WritePatch files";
        PatchWriteOutcome outcome;
        {
            std::lock_guard<std::mutex> hold (lock);
            for (size_t i = 0; i < files.size() && i < slots.size(); ++i)
            {
                call += " " + std::to_string (slots[i]);
                if (slots[i] < patches.size())
                {
                    patches[slots[i]].name = files[i].getFileNameWithoutExtension().toStdString();
                    outcome.writtenSlots.push_back (slots[i]);
                }
            }
            calls.push_back (call);
        }
        if (completion)
            completion (outcome);
    }

    bool writePatchFileToSlot (const juce::File& file, uint32_t slot, bool, uint8_t) override
    {
        std::lock_guard<std::mutex> hold (lock);
        calls.push_back ("writePatchFileToSlot " + std::to_string (slot) + " " +
                         file.getFileName().toStdString());
        if (failWrites)
            throw std::runtime_error ("ERROR in command response : Patch Write - 8");
        if (refuseWrites || slot >= patches.size())
            return false;
        patches[slot].name = file.getFileNameWithoutExtension().toStdString();
        return true;
    }

    // The test's side
    /** count patches named "P0".. with one-byte data blocks holding their slot. */
    void fill (size_t count)
    {
        std::lock_guard<std::mutex> hold (lock);
        patches.clear();
        for (size_t i = 0; i < count; ++i)
        {
            DevicePatch patch;
            patch.index = (uint32_t) i;
            patch.name = "P" + std::to_string (i);
            const auto byte = (uint8_t) i;
            patch.rawData = std::make_shared<juce::MemoryBlock> (&byte, 1);
            patches.push_back (patch);
        }
    }

    /** The slot's name bytes, as the device gave them. */
    void setName (uint32_t slot, const std::string& bytes)
    {
        std::lock_guard<std::mutex> hold (lock);
        patches.at (slot).name = bytes;
    }

    /** A new connection of the same device, as a reconnect gives. */
    void reconnect() { ++serial; }

    std::vector<std::string> takeCalls()
    {
        std::lock_guard<std::mutex> hold (lock);
        auto taken = std::move (calls);
        calls.clear();
        return taken;
    }

    std::vector<std::string> names() const
    {
        std::lock_guard<std::mutex> hold (lock);
        std::vector<std::string> out;
        for (const auto& patch : patches)
            out.push_back (patch.name);
        return out;
    }

    /** The data blocks of the list last given to replaceDevicePatches, as given. */
    std::vector<const juce::MemoryBlock*> replacedBlocks;

    std::atomic<DeviceState> state{ DeviceState::Connected };
    std::atomic<uint32_t> deviceId{ 0x6E001000 };
    std::atomic<uint64_t> serial{ 1 };
    std::atomic<bool> refuseWrites{ false };
    std::atomic<bool> failWrites{ false };

private:
    mutable std::mutex lock;
    std::vector<DevicePatch> patches;
    std::vector<std::string> calls;
};
