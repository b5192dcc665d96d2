#pragma once

#include "controller/CurrentModelName.h"
#include "controller/GlobalSettings.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

/**
    A stand-in for the controller's global-settings and model-name concerns in view tests: the
    values and the instrument set by the test, every SetGlobalParam recorded as (id, value) and
    stored as the controller stores it, so that a panel opened again shows it. Header only.

    Threads: any; the values sit behind a lock of its own.
*/
class FakeGlobalSettings : public GlobalSettings, public CurrentModelName
{
public:
    GlobalParams getGlobalParams() const override
    {
        std::lock_guard<std::mutex> hold (lock);
        return params;
    }

    uint32_t getInstrumentType() const override { return instrument.load(); }

    void SetGlobalParam (uint8_t id, uint32_t value) override
    {
        std::lock_guard<std::mutex> hold (lock);
        writes.emplace_back (id, value);
        params.store (id, value);
    }

    std::string getCurrentModelName() const override
    {
        std::lock_guard<std::mutex> hold (lock);
        return modelName;
    }

    /** Changes the stored values without recording a write, as the device's own messages do. */
    template <typename F>
    void change (F&& f)
    {
        std::lock_guard<std::mutex> hold (lock);
        f (params);
    }

    /** Every SetGlobalParam so far, in order. */
    std::vector<std::pair<int, uint32_t>> written() const
    {
        std::lock_guard<std::mutex> hold (lock);
        return writes;
    }

    void clearWritten()
    {
        std::lock_guard<std::mutex> hold (lock);
        writes.clear();
    }

    void setModelName (const std::string& name)
    {
        std::lock_guard<std::mutex> hold (lock);
        modelName = name;
    }

    std::atomic<uint32_t> instrument{ 0 };

private:
    mutable std::mutex lock;
    GlobalParams params;
    std::vector<std::pair<int, uint32_t>> writes;
    std::string modelName = "---";
};
