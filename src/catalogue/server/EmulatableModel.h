#pragma once

#include <atomic>
#include <cstdint>
#include <string>

/**
    One model the device can emulate, from the server's emulatable model list, with the files it
    needs. available is cleared when one of those files could not be fetched; it is atomic because
    the download task of the model writes it while other threads read it.
*/
struct EmulatableModel
{
    EmulatableModel() = default;
    EmulatableModel (const EmulatableModel& other) { *this = other; }
    EmulatableModel& operator= (const EmulatableModel& other)
    {
        modelId = other.modelId;
        modelName = other.modelName;
        jpegImage = other.jpegImage;
        identityInfo = other.identityInfo;
        allPatch = other.allPatch;
        localFile = other.localFile;
        available = other.available.load();
        return *this;
    }

    uint32_t modelId = 0;
    std::string modelName;
    std::string jpegImage;    // address of the model's picture
    std::string identityInfo; // address of the model's identity file
    std::string allPatch;     // address of the zip archive of the model's initial patch set
    std::string localFile;    // cache key of the unpacked patch set: allPatch's file name, extension "bin"
    std::atomic<bool> available{ true };
};
