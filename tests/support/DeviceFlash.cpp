/*
 * Keeps files in a map by name and plays the file-system operations on them, answering with status
 * codes, while putFile and setInfoFigures throw on bad input. open hands out a number that stands
 * for a name, a mode and a position; read and write look it up on each call, so the file behind it
 * may have changed in between. The public methods that touch this state take one non-recursive
 * lock, and the private helpers that read it expect it to be held.
 */
#include "support/DeviceFlash.h"

#include <algorithm>
#include <stdexcept>

bool DeviceFlash::isValidName (const std::string& name)
{
    if (name.empty() || name.size() > maxNameLength)
        return false;
    // Bytes from 0x80 up fail whether char is signed or not: as negatives they lie below 0x20,
    // else above 0x7E.
    for (const auto c : name)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

void DeviceFlash::putFile (const std::string& name, Bytes contents)
{
    if (!isValidName (name))
        throw std::invalid_argument ("not a device file name: " + name);

    std::lock_guard<std::mutex> guard (lock);
    const auto existing = files.find (name);
    // A file being replaced does not count against itself: with capacity 1000, 900 used and an old
    // version of 300, up to 400 bytes fit.
    const auto others = usedLocked() - (existing != files.end() ? (uint32_t) existing->second.size() : 0);
    if ((uint64_t) others + contents.size() > capacityBytes)
        throw std::length_error ("does not fit the device's capacity: " + name);
    files[name] = std::move (contents);
}

std::optional<DeviceFlash::Bytes> DeviceFlash::file (const std::string& name) const
{
    std::lock_guard<std::mutex> guard (lock);
    const auto it = files.find (name);
    if (it == files.end())
        return std::nullopt;
    return it->second;
}

bool DeviceFlash::exists (const std::string& name) const
{
    std::lock_guard<std::mutex> guard (lock);
    return files.count (name) != 0;
}

std::vector<std::string> DeviceFlash::fileNames() const
{
    std::lock_guard<std::mutex> guard (lock);
    std::vector<std::string> names;
    for (const auto& entry : files)
        names.push_back (entry.first);
    return names;
}

void DeviceFlash::removeFile (const std::string& name)
{
    std::lock_guard<std::mutex> guard (lock);
    files.erase (name);
}

void DeviceFlash::setCapacity (uint32_t bytes)
{
    std::lock_guard<std::mutex> guard (lock);
    capacityBytes = bytes;
}

uint32_t DeviceFlash::capacity() const
{
    std::lock_guard<std::mutex> guard (lock);
    return capacityBytes;
}

uint32_t DeviceFlash::used() const
{
    std::lock_guard<std::mutex> guard (lock);
    return usedLocked();
}

// The caller holds the lock; calling used() from a locked method instead would lock the mutex
// twice. The sum runs in 64 bits and is capped, so a huge total cannot wrap to a small one.
uint32_t DeviceFlash::usedLocked() const
{
    uint64_t total = 0;
    for (const auto& entry : files)
        total += entry.second.size();
    return (uint32_t) std::min<uint64_t> (total, UINT32_MAX);
}

void DeviceFlash::setReportedSpace (std::optional<Space> space)
{
    std::lock_guard<std::mutex> guard (lock);
    spaceOverride = space;
}

DeviceFlash::Space DeviceFlash::reportedSpace() const
{
    std::lock_guard<std::mutex> guard (lock);
    if (spaceOverride)
        return *spaceOverride;
    const auto inUse = usedLocked();
    // A capacity lowered beneath what is in use gives 0 free; the plain unsigned difference, say
    // 1000 - 1500, would wrap to about four billion.
    return { capacityBytes, inUse < capacityBytes ? capacityBytes - inUse : 0 };
}

void DeviceFlash::setInfoFigures (const std::array<uint32_t, 4>& figures)
{
    for (const auto value : figures)
        if (value > 0x3FFF)
            throw std::invalid_argument ("an InfoRead figure is 14-bit");
    std::lock_guard<std::mutex> guard (lock);
    info = figures;
}

std::array<uint32_t, 4> DeviceFlash::infoFigures() const
{
    std::lock_guard<std::mutex> guard (lock);
    return info;
}

void DeviceFlash::setDescriptor (const std::array<uint32_t, 3>& values)
{
    std::lock_guard<std::mutex> guard (lock);
    descriptorValues = values;
}

std::array<uint32_t, 3> DeviceFlash::descriptor() const
{
    std::lock_guard<std::mutex> guard (lock);
    return descriptorValues;
}

int DeviceFlash::flushCount() const
{
    std::lock_guard<std::mutex> guard (lock);
    return flushes;
}

bool DeviceFlash::hasUnflushedChanges() const
{
    std::lock_guard<std::mutex> guard (lock);
    return dirty;
}

size_t DeviceFlash::openHandleCount() const
{
    std::lock_guard<std::mutex> guard (lock);
    return handles.size();
}

// On a mismatch the last '*' takes one more character and matching resumes behind it. With "*.VN2"
// against "A.B.VN2" the '*' takes "A" and the dot matches, but B is not V, so the '*' grows to
// "A.B" and the rest fits.
bool DeviceFlash::fits (const std::string& pattern, const std::string& name)
{
    // Backtracking over the last '*' is enough for names of twelve characters.
    size_t p = 0, n = 0, star = std::string::npos, resume = 0;
    while (n < name.size())
    {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n]))
        {
            ++p;
            ++n;
        }
        else if (p < pattern.size() && pattern[p] == '*')
        {
            star = p++;
            resume = n;
        }
        else if (star != std::string::npos)
        {
            p = star + 1;
            n = ++resume;
        }
        else
            return false;
    }
    // Stars left over match an empty run, so "A*" fits "A"; anything else left over means the name
    // was too short.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

int32_t DeviceFlash::find (const std::string& pattern, Found& found) const
{
    if (pattern.empty() || pattern.size() > maxNameLength)
        return parameterError;

    std::lock_guard<std::mutex> guard (lock);
    for (const auto& entry : files)
    {
        if (fits (pattern, entry.first))
        {
            found = { entry.first, (uint32_t) entry.second.size() };
            return ok;
        }
    }
    return fileNotFound;
}

// Reads handles without locking; open calls it with the lock held.
bool DeviceFlash::openForWriting (const std::string& name) const
{
    for (const auto& entry : handles)
        if (entry.second.name == name && entry.second.mode == Mode::Write)
            return true;
    return false;
}

int32_t DeviceFlash::open (const std::string& name, uint8_t mode, uint32_t& handle)
{
    if (!isValidName (name) || (mode != (uint8_t) Mode::Write && mode != (uint8_t) Mode::Read))
        return parameterError;

    std::lock_guard<std::mutex> guard (lock);
    if (openForWriting (name))
        return already;

    if (mode == (uint8_t) Mode::Read)
    {
        if (files.count (name) == 0)
            return fileNotFound;
    }
    else
    {
        // Emptying a file under a reader would pull its data away, so a writer needs a file
        // without any handle, while several readers may share one.
        for (const auto& entry : handles)
            if (entry.second.name == name)
                return already;
        files[name].clear();
        // Creating or emptying the file counts as a change even if no write follows.
        dirty = true;
    }

    handle = nextHandle++;
    handles[handle] = { name, (Mode) mode, 0 };
    return ok;
}

int32_t DeviceFlash::read (uint32_t handle, uint32_t maxLength, Bytes& chunk)
{
    if (maxLength == 0)
        return parameterError;
    if (maxLength > chunkLimit)
        return tooLarge;

    std::lock_guard<std::mutex> guard (lock);
    const auto it = handles.find (handle);
    if (it == handles.end() || it->second.mode != Mode::Read)
        return parameterError;
    // The file may be gone by now: removeFile does not look at open handles.
    const auto file = files.find (it->second.name);
    if (file == files.end())
        return fileNotFound;

    const auto& contents = file->second;
    const auto position = it->second.position;
    // putFile may have stored a shorter file meanwhile, so the position can lie past the end; this
    // check also keeps the subtraction below from wrapping.
    if (position >= contents.size())
        return endOfFile;

    // A 1000-byte file read with maxLength 760 gives 760 bytes, then 240, then endOfFile.
    const auto length = std::min<size_t> (maxLength, contents.size() - position);
    chunk.assign (contents.begin() + (std::ptrdiff_t) position,
                  contents.begin() + (std::ptrdiff_t) (position + length));
    it->second.position += length;
    return ok;
}

int32_t DeviceFlash::write (uint32_t handle, const Bytes& chunk)
{
    if (chunk.size() > chunkLimit)
        return tooLarge;

    std::lock_guard<std::mutex> guard (lock);
    const auto it = handles.find (handle);
    if (it == handles.end() || it->second.mode != Mode::Write)
        return parameterError;
    // Checked before anything is appended, so a refused chunk leaves the file as it was. Filling
    // the capacity exactly is allowed.
    if ((uint64_t) usedLocked() + chunk.size() > capacityBytes)
        return notEnoughSpace;

    auto& contents = files[it->second.name];
    contents.insert (contents.end(), chunk.begin(), chunk.end());
    it->second.position = contents.size();
    dirty = true;
    return ok;
}

int32_t DeviceFlash::close (uint32_t handle)
{
    std::lock_guard<std::mutex> guard (lock);
    // Closing a handle twice gives parameterError the second time. dirty is left alone: closing is
    // not a flush.
    return handles.erase (handle) != 0 ? ok : parameterError;
}

int32_t DeviceFlash::unlink (const std::string& name)
{
    if (!isValidName (name))
        return parameterError;

    std::lock_guard<std::mutex> guard (lock);
    for (const auto& entry : handles)
        if (entry.second.name == name)
            return already;
    if (files.erase (name) == 0)
        return fileNotFound;
    dirty = true;
    return ok;
}

void DeviceFlash::flush()
{
    std::lock_guard<std::mutex> guard (lock);
    ++flushes;
    dirty = false;
}

void DeviceFlash::dropHandles()
{
    std::lock_guard<std::mutex> guard (lock);
    // nextHandle runs on, so a number from before the power loss gets parameterError instead of
    // reaching a newly opened file.
    handles.clear();
}
