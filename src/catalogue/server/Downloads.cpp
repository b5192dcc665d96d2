/*
 * Downloads a zip archive into a temporary file and unpacks it to a file or folder. The steps run
 * in a fixed order: fetch, compare the entries with a separate reading of the central directory,
 * plan every output, unpack into staged files with size and CRC checks, and only then commit them
 * all. Each failure goes through fail, which records the text with the connection and throws, so
 * callers must expect an exception. Cleaning up the archive relies on destructors.
 */
#include "catalogue/server/Downloads.h"

#include "catalogue/server/HttpClient.h"
#include "catalogue/server/ServerConnection.h"
#include "constants/PlainName.h"
#include "constants/Utilities.h"
#include "platform/StagedFile.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace
{
// Shared by all calls in the process; fetch_add gives each concurrent download its own number.
std::atomic<uint32_t> downloadCounter{ 0 };

constexpr int copyBufferSize = 32768;

//==============================================================================
// What the archive's central directory says of each entry, read here because juce::ZipFile does not
// give the CRCs. Read the way juce::ZipFile reads it, so entry i is the same entry in both.

struct DirectoryEntry
{
    juce::String name;
    uint32_t crc = 0;
    juce::int64 uncompressedSize = 0;
};

uint16_t le16 (const uint8_t* p)
{
    return (uint16_t) (p[0] | p[1] << 8);
}

uint32_t le32 (const uint8_t* p)
{
    // The bytes are widened before shifting, because a top byte of 0x80 or more shifted by 24
    // would not fit a signed int.
    return (uint32_t) p[0] | (uint32_t) p[1] << 8 | (uint32_t) p[2] << 16 | (uint32_t) p[3] << 24;
}

// Finds the end record near the end of the file, follows its offset to the first header, then
// walks one header per entry. Gives nullopt for a file it cannot open or a structure that does not
// hold; an archive that states 0 entries gives an empty list.
std::optional<std::vector<DirectoryEntry>> readCentralDirectory (const juce::File& archive)
{
    constexpr uint32_t endSignature = 0x06054b50;
    constexpr uint32_t headerSignature = 0x02014b50;
    constexpr juce::int64 endRecordSize = 22;
    constexpr juce::int64 headerSize = 46;
    constexpr juce::int64 searchSpan = 1048576;

    juce::FileInputStream in (archive);
    if (!in.openedOk())
        return std::nullopt;

    const auto total = in.getTotalLength();
    // An archive comment may follow the end record, so a whole span is searched, not just the last
    // 22 bytes. Shorter files are read from 0.
    const auto tailStart = juce::jmax ((juce::int64) 0, total - searchSpan - endRecordSize);
    juce::MemoryBlock tail;
    in.setPosition (tailStart);
    in.readIntoMemoryBlock (tail, (ssize_t) (total - tailStart));
    const auto* t = static_cast<const uint8_t*> (tail.getData());

    // The end record nearest the end of the file.
    juce::int64 end = -1;
    // Starting 22 bytes before the end ensures that the fields read from a match lie inside the
    // tail. With a tail under 22 bytes the loop does not run.
    for (auto i = (juce::int64) tail.getSize() - endRecordSize; i >= 0; --i)
    {
        if (le32 (t + i) == endSignature)
        {
            end = i;
            break;
        }
    }
    if (end < 0)
        return std::nullopt;

    // In the end record, the entry count is at byte 10 and the directory's offset at byte 16.
    const int count = le16 (t + end + 10);
    juce::int64 offset = le32 (t + end + 16);

    juce::MemoryBlock directory;
    auto readDirectoryAt = [&] (juce::int64 at)
    {
        directory.reset();
        if (at < 0 || at >= total)
            return false;
        // Reads on to the end of the file, so the bounds checks in the walk are against the file,
        // not a stated directory size.
        in.setPosition (at);
        in.readIntoMemoryBlock (directory, (ssize_t) (total - at));
        return directory.getSize() >= 4 &&
               le32 (static_cast<const uint8_t*> (directory.getData())) == headerSignature;
    };

    // Some archivers point just past the first header's signature.
    if (count > 0 && !readDirectoryAt (offset) && !readDirectoryAt (offset - 4))
        return std::nullopt;

    std::vector<DirectoryEntry> entries;
    const auto* d = static_cast<const uint8_t*> (directory.getData());
    const auto size = (juce::int64) directory.getSize();
    juce::int64 pos = 0;

    for (int i = 0; i < count; ++i)
    {
        // The fixed part must fit before its fields are read, and the name length has to be
        // checked separately afterwards, since it is only known from that part.
        if (pos + headerSize > size || le32 (d + pos) != headerSignature)
            return std::nullopt;

        const auto nameLength = le16 (d + pos + 28);
        if (pos + headerSize + nameLength > size)
            return std::nullopt;

        DirectoryEntry entry;
        entry.crc = le32 (d + pos + 16);
        entry.uncompressedSize = le32 (d + pos + 24);
        entry.name =
            juce::String::fromUTF8 (reinterpret_cast<const char*> (d + pos + headerSize), nameLength);
        entries.push_back (entry);

        // The name is followed by an extra field and a comment, with lengths at bytes 30 and 32. A
        // name of 9 bytes with neither puts the next header 46 + 9 = 55 bytes on.
        pos += headerSize + nameLength + le16 (d + pos + 30) + le16 (d + pos + 32);
    }

    return entries;
}

//==============================================================================
// CRC-32 of zip archives: reflected polynomial 0xEDB88320, start and final complement 0xFFFFFFFF.

const std::array<uint32_t, 256>& crcTable()
{
    // Built on the first call; C++ makes the initialisation of a local static safe across threads.
    static const auto table = []
    {
        std::array<uint32_t, 256> values{};
        for (uint32_t i = 0; i < 256; ++i)
        {
            // Entry i is the CRC register after the 8 bits of i are shifted out. For 128, seven
            // shifts leave 1, and the eighth gives 0xEDB88320.
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            values[i] = c;
        }
        return values;
    }();
    return table;
}

// Takes the CRC so far, 0 at the start, and returns it with the new bytes included. The complement
// on entry undoes the one on the previous exit, so data fed in pieces gives the same result as in
// one call.
uint32_t updateCrc (uint32_t crc, const void* data, size_t size)
{
    const auto& table = crcTable();
    const auto* p = static_cast<const uint8_t*> (data);
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

//==============================================================================

juce::File toFile (const std::string& path)
{
    // getChildFile keeps an absolute path as it is and puts a relative one below the working folder.
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

// The noreturn mark matters: code after a failed check uses pointers and sizes without testing
// them again.
[[noreturn]] void fail (ServerConnection& connection, const std::string& text)
{
    connection.addError (text);
    throw std::runtime_error (text);
}

// Deletes its file in the destructor, so the exceptions thrown by fail also clean up. A copy would
// delete the file as well, and too early.
struct RemovedOnExit
{
    juce::File file;
    ~RemovedOnExit() { file.deleteFile(); }
};

// index is the position in the archive, not in the plan: if entry 1 of 3 is skipped, the second
// planned entry has index 2. outputPath serves the error messages, output the writing.
struct PlannedEntry
{
    int index = 0;
    std::string outputPath;
    juce::File output;
};
} // namespace

juce::String temporaryDownloadSuffix (uint32_t n)
{
    // The cast keeps the full unsigned range: 26 gives "dl1a".
    return "dl" + juce::String::toHexString ((juce::int64) n);
}

juce::StringArray downloadAndUnzip (ServerConnection& connection, const std::string& url,
                                    const std::string& path)
{
    if (connection.getStatus() == ServerStatus::Failed)
        fail (connection, "Unable to download - server is in an error state");

    // Made under a name no other call or process can hold; removed on every way out.
    const auto n = downloadCounter.fetch_add (1);
    // Declared before the zip reader and the entry streams, so it is destroyed after them and the
    // file is deleted once they have let go of it.
    const RemovedOnExit archive{ StagedFile::createUniqueFile (
        juce::File::getSpecialLocation (juce::File::tempDirectory), "temp_", temporaryDownloadSuffix (n)) };
    if (archive.file == juce::File())
        fail (connection, "Unable to download - no connection");

    {
        // The inner block closes this stream before the archive is opened for reading.
        juce::FileOutputStream out (archive.file, copyBufferSize);
        if (!out.openedOk())
            fail (connection, "Unable to download - no connection");

        const auto result =
            HttpClient::get (url, HttpClient::transferLimits(), out, &connection.cancelFlag());
        // Flushed before the status is checked, so that a failure to write the last buffered bytes
        // counts too.
        out.flush();

        if (result.outcome == HttpClient::Outcome::NoAnswer)
            fail (connection, "Unable to download - no connection");
        if (result.outcome != HttpClient::Outcome::Complete || out.getStatus().failed())
            fail (connection, "Unable to download file: " + url);
    }

    juce::ZipFile zip (archive.file);
    const int count = zip.getNumEntries();
    if (count == 0)
        fail (connection, "Unknown format of " + url + " - 0 zip file entries: " + std::to_string (count));

    const auto target = toFile (path);
    // A single entry goes into an existing folder under its own name; otherwise path itself names
    // the output file.
    const bool intoFolder = count >= 2 || target.isDirectory();
    if (count >= 2 && !target.isDirectory())
        fail (connection, "Multiple (" + std::to_string (count) + ") entries in " + url +
                              ". But input path (" + path + ") isn't a directory!");

    const auto directory = readCentralDirectory (archive.file);
    // Equal counts make it valid to use the same index in both listings below.
    if (!directory || (int) directory->size() != count)
        fail (connection, "Unable to uncompress " + url);

    std::string folderPath = path;
    if (intoFolder && !folderPath.empty() && folderPath.back() != '/' && folderPath.back() != '\\')
        folderPath += "/";

    // Decide every output before anything is written.
    std::vector<PlannedEntry> planned;
    juce::int64 statedTotal = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry (i);
        // Names are compared as well, since a size or CRC taken from another entry would make the
        // later checks meaningless.
        if (entry == nullptr || entry->filename != (*directory)[(size_t) i].name)
            fail (connection, "Unable to uncompress " + url);

        // Folders inside the archive are dropped: "pics/a.png" is written as "a.png".
        const auto bareName = entry->filename.fromLastOccurrenceOf ("/", false, false);
        PlannedEntry plan{ i, intoFolder ? folderPath + bareName.toStdString() : path, {} };
        plan.output = intoFolder ? target.getChildFile (bareName) : target;

        const auto outputName = plan.output.getFileName();
        // Folder entries end in "/", so their bare name is empty and they are skipped here, as are
        // empty files and names that start with a dot.
        if (entry->uncompressedSize == 0 || bareName.isEmpty() || bareName.startsWithChar ('.') ||
            outputName.isEmpty() || outputName.startsWithChar ('.'))
            continue;

        if (intoFolder &&
            (!isPlainName (bareName.toStdString()) || plan.output.getParentDirectory() != target))
            fail (connection, "Unable to save uncompressed data to file: " + plan.outputPath);

        // Each entry is unpacked to its stated size at most, so the stated total bounds what is
        // written; an archive that states too much is refused before anything is.
        statedTotal += (*directory)[(size_t) i].uncompressedSize;
        // Tested after each addition. The sum cannot overflow: at most 65535 entries of under 4
        // GiB each stay far below the 64-bit limit.
        if (statedTotal > maxUnpackedArchiveBytes)
            fail (connection, "Unable to uncompress " + url + " - it states more than " +
                                  std::to_string (maxUnpackedArchiveBytes) + " bytes unpacked");

        planned.push_back (plan);
    }

    // Unpack each entry beside its target, checking its size and CRC on the way.
    std::vector<std::unique_ptr<StagedFile>> staged;
    juce::HeapBlock<char> buffer (copyBufferSize);
    for (const auto& plan : planned)
    {
        const auto& expected = (*directory)[(size_t) plan.index];
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (plan.index));
        if (in == nullptr)
            fail (connection, "Unable to uncompress " + url);

        auto file = std::make_unique<StagedFile> (plan.output);
        auto* out = file->open (copyBufferSize);
        if (out == nullptr)
            fail (connection, "Unable to save uncompressed data to file: " + plan.outputPath);

        juce::int64 written = 0;
        uint32_t crc = 0;
        for (;;)
        {
            // Never more than one byte past the stated size: an entry that inflates beyond it is bad.
            const auto wanted =
                (int) juce::jmin ((juce::int64) copyBufferSize, expected.uncompressedSize + 1 - written);
            // For a stated size of 10 the first request is 11 bytes. If 11 arrive, wanted becomes
            // 0, the loop ends and the size check below fails.
            const int got = wanted > 0 ? in->read (buffer, wanted) : 0;
            if (got <= 0)
                break;
            crc = updateCrc (crc, buffer, (size_t) got);
            written += got;
            if (!out->write (buffer, (size_t) got))
                fail (connection, "Unable to save uncompressed data to file: " + plan.outputPath);
        }

        if (written != expected.uncompressedSize || crc != expected.crc)
            fail (connection, "Unable to uncompress " + url);

        // Closed now, so a long archive does not hold a file open per entry.
        if (!file->finish (written))
            fail (connection, "Unable to save uncompressed data to file: " + plan.outputPath);

        // Added in plan order, so staged[i] belongs to planned[i] in the commit loop.
        staged.push_back (std::move (file));
    }

    // All or nothing: a commit that fails puts back what the ones before it replaced.
    for (size_t i = 0; i < staged.size(); ++i)
    {
        if (!staged[i]->commit (true))
        {
            // Undoes in reverse, from i - 1 down to 0. The test comes before the decrement takes
            // effect, so i = 0 runs no step although j is unsigned.
            for (auto j = i; j-- > 0;)
                staged[j]->rollBack();
            fail (connection, "Unable to save uncompressed data to file: " + planned[i].outputPath);
        }
    }

    // Filled only after every commit succeeded. An archive whose entries were all skipped gives an
    // empty list, not an error.
    juce::StringArray written;
    for (const auto& plan : planned)
    {
        const auto fullPath = plan.output.getFullPathName();
        written.add (fullPath);
        debugLog ("Wrote local file: %s", fullPath.toRawUTF8());
    }
    return written;
}
