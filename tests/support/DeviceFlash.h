#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

/**
    The simulated device's flash file system: files by name, a capacity, open handles and the figures the
    device reports about itself. The device model (DeviceModel) drives it from the device's side; a test
    fills and inspects it from its own.

    Names are 1 to 12 printable ASCII characters (they travel in a 13-byte field that ends in a zero).
    Every file-system operation answers a signed 32-bit status, as the device reports it:

    | status | meaning |
    |---|---|
    | 0 | correctly processed |
    | -2 | parameter: a bad name, mode, handle or chunk |
    | -4 | not enough space: the write would pass the capacity (nothing of it is written) |
    | -5 | invalid format: a packed chunk of the wrong length |
    | -6 | file not found |
    | -7 | already: the file is open for writing, or open at all for an unlink |
    | -8 | end of file: a read at the end |
    | -100 | CRC: a chunk whose checksum does not match (nothing of it is written) |
    | -101 | too large: a chunk above 760 bytes |

    Opening for writing creates the file or empties it; writes append. Handles are 32-bit values that
    use all five 7-bit groups, so that a host that cuts or reorders them is caught.

    Threads: every member takes one internal lock; safe from the test thread while the device's delivery
    thread runs the model.

    @code
    DeviceFlash& flash = model.flash();
    flash.putFile ("FLST_SEQ.VN2", listBytes);
    flash.setCapacity (flash.used() + 1000);        // the next write of more than 1000 bytes gets -4
    flash.setInfoFigures ({ 1, 2, 3, 4 });
    ... run the host ...
    EXPECT_EQ (flash.file ("SOURCE.WAV"), wav);
    EXPECT_EQ (flash.flushCount(), 1);
    @endcode
*/
class DeviceFlash
{
public:
    using Bytes = std::vector<uint8_t>;

    enum Status : int32_t
    {
        ok = 0,
        statusError = -1,
        parameterError = -2,
        diskAccessError = -3,
        notEnoughSpace = -4,
        invalidFormat = -5,
        fileNotFound = -6,
        already = -7,
        endOfFile = -8,
        crcError = -100,
        tooLarge = -101
    };

    enum class Mode : uint8_t
    {
        Write = 1,
        Read = 2
    };

    struct Space
    {
        uint32_t total = 0;
        uint32_t free = 0;
    };

    struct Found
    {
        std::string name;
        uint32_t size = 0;
    };

    static constexpr size_t maxNameLength = 12;
    static constexpr size_t nameFieldLength = 13;
    /** The largest chunk one read or write carries. */
    static constexpr uint32_t chunkLimit = 760;
    static constexpr uint32_t defaultCapacity = 8 * 1024 * 1024;
    static constexpr uint32_t firstHandle = 0x12345678;

    static bool isValidName (const std::string& name);

    // The test's side.
    /** Stores a file as it is (no handle, no flush needed). Throws std::invalid_argument for a bad name
        and std::length_error when it does not fit the capacity. */
    void putFile (const std::string& name, Bytes contents);
    std::optional<Bytes> file (const std::string& name) const;
    bool exists (const std::string& name) const;
    /** In name order. */
    std::vector<std::string> fileNames() const;
    void removeFile (const std::string& name);

    void setCapacity (uint32_t bytes);
    uint32_t capacity() const;
    uint32_t used() const;

    /** "FFS Space" reports the capacity and what is free of it, unless figures are set here. */
    void setReportedSpace (std::optional<Space> space);
    Space reportedSpace() const;

    /** The four "FFS InfoRead" values in the order they travel; 14-bit each (else invalid_argument). */
    void setInfoFigures (const std::array<uint32_t, 4>& figures);
    std::array<uint32_t, 4> infoFigures() const;

    /** The three "FFS GetDescriptor" values in the order they travel. */
    void setDescriptor (const std::array<uint32_t, 3>& values);
    std::array<uint32_t, 3> descriptor() const;

    int flushCount() const;
    /** Whether something was written or unlinked since the last flush. */
    bool hasUnflushedChanges() const;
    size_t openHandleCount() const;

    // The device's side; each returns a status of the table above.
    /** The first file, in name order, whose name fits the pattern ('*' any run, '?' any character). */
    int32_t find (const std::string& pattern, Found& found) const;
    int32_t open (const std::string& name, uint8_t mode, uint32_t& handle);
    /** Up to maxLength bytes from the handle's position; -8 when it is at the end. */
    int32_t read (uint32_t handle, uint32_t maxLength, Bytes& chunk);
    int32_t write (uint32_t handle, const Bytes& chunk);
    int32_t close (uint32_t handle);
    int32_t unlink (const std::string& name);
    void flush();
    /** Forgets every open handle, as a power loss does; the files stay. */
    void dropHandles();

private:
    struct Handle
    {
        std::string name;
        Mode mode = Mode::Read;
        size_t position = 0;
    };

    static bool fits (const std::string& pattern, const std::string& name);
    uint32_t usedLocked() const;
    bool openForWriting (const std::string& name) const;

    mutable std::mutex lock;
    std::map<std::string, Bytes> files;
    std::map<uint32_t, Handle> handles;
    uint32_t nextHandle = firstHandle;
    uint32_t capacityBytes = defaultCapacity;
    std::optional<Space> spaceOverride;
    std::array<uint32_t, 4> info{ 512, 64, 4096, 1 };
    std::array<uint32_t, 3> descriptorValues{ 0x10000, 4096, 256 };
    int flushes = 0;
    bool dirty = false;
};
