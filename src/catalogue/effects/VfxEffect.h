#pragma once

#include "catalogue/effects/VfxEffectParameter.h"
#include "catalogue/formats/CompatRecord.h"
#include "catalogue/formats/VfxEffectIcon.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class ServerConnection;
class TrackedThreads;

/**
    Everything the system knows of one effect module, whether the server's catalogue lists it or the
    connected device has it installed. Records live in the one process-wide registry (VfxEffectList),
    so the catalogue and the device share one record per module; they are never copied.

    A record is filled from the catalogue entry, from the module file, which the record's own loader
    thread fetches and parses (startLoading), and from the device's effect list and parameter replies.
    The fields are written without a lock: by the catalogue before the load starts, by the loader
    while loadState is loading, and by the controller. Whoever needs what the module file holds waits
    until isLoadFinished.
*/
class VfxEffect
{
public:
    /** One of the device's parameter records for the effect. */
    struct DeviceParam
    {
        uint16_t a = 0, b = 0, c = 0;
        uint64_t value = 0;
    };

    enum LoadState : uint32_t
    {
        notLoaded = 0,
        queued = 1,
        loading = 2,
        loaded = 3,
        failed = 4
    };

    enum InstallState : uint32_t
    {
        installed = 0,
        deleted = 1,
        notOnDevice = 2,
        incompatible = 3
    };

    VfxEffect() = default;
    VfxEffect (const VfxEffect&) = delete;
    VfxEffect& operator= (const VfxEffect&) = delete;

    /** The text before the last "." of overrideName, or of fileName when it is empty; the whole text
        when it has no ".". The base name identifies the module. */
    std::string getFileBaseName (const std::string& overrideName = {}) const;

    /** The display name, else the file base name; with trim, without surrounding white space. */
    std::string getName (bool trim) const;

    /** The module's file name on the device: the base name and ".VF2". */
    std::string getVf2FileName() const;

    /** Queues the record for loading and starts a loader thread; a record is loaded at most once, so
        for one that is queued, loading or finished the thread ends at once. The loader fetches through
        the connection given (the process-wide one when null), which must outlive it; its destructor
        waits for the loaders. Throws std::system_error when no thread can be made. */
    void startLoading (ServerConnection* connection = nullptr);

    /** loadState is loaded or failed. */
    bool isLoadFinished() const;

    /** Waits for every loader and icon thread started so far. Called before the records or the
        server connection they use go away, never from one of those threads. */
    static void joinWorkers();

    /** The threads of the records' loaders and icon fetches. */
    static TrackedThreads& workers();

    std::string fileName;    // as the catalogue lists it ("fileName")
    std::string localPath;   // the local module file
    std::string name;        // the catalogue's "typename", else the header's name
    std::string secondName;  // the header's second name; "IR" for impulse-response records
    uint32_t expectedId = 0; // the catalogue's "type"; 0 = none listed
    uint32_t effectId = 0;   // from the header; the top byte is the category (0x1B = impulse response)
    uint64_t version = 0;    // the catalogue's version as a number; 100 for records from the device
    std::string versionText;
    uint8_t deviceParamByte = 0;
    uint8_t red = 0, green = 0, blue = 0;
    VfxEffectIcon icon;
    std::string description; // UTF-8
    uint32_t infoFlags = 0;  // bits 0 and 2 are shown on the effect pedal
    float dspLoad = 0.0f;
    uint32_t usageCount = 0;
    uint32_t installState = notOnDevice;
    uint8_t favourite = 0;
    CompatRecord compatibility;
    uint8_t localOnly = 0; // the loader neither downloads nor parses a module file
    std::vector<DeviceParam> deviceParams;
    std::vector<VfxEffectParameter> parameters;
    std::atomic<uint32_t> loadState{ notLoaded };

private:
    void loadThreadProc (ServerConnection& connection);
};
