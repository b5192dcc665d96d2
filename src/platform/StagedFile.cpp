#include "platform/StagedFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace
{
std::atomic<unsigned long long> nameCounter{ 0 };

// How much of the target's name the hidden names beside it repeat, so that they stay within the
// length the file system allows for one name.
constexpr int keptNameLength = 64;

// prefix, then the process, the thread and a counter of the process, then suffix.
juce::String uniqueName (const juce::String& prefix, const juce::String& suffix)
{
    const auto thread = std::hash<std::thread::id>() (std::this_thread::get_id());
    return prefix + juce::String ((juce::int64) getpid()) + "-" +
           juce::String::toHexString ((juce::int64) thread) + "-" +
           juce::String ((juce::int64) nameCounter.fetch_add (1)) + suffix;
}

// The start of the hidden names of a target's temporaries ("tmp") and kept copies ("prev").
juce::String hiddenPrefix (const juce::File& target, const char* kind)
{
    return "." + target.getFileName().substring (0, keptNameLength) + "." + kind + "-";
}

bool renameOver (const juce::File& from, const juce::File& to)
{
    // rename() replaces the target atomically; File::moveFileTo would delete it first.
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}
} // namespace

StagedFile::StagedFile (const juce::File& targetFile)
    : target (targetFile)
{
}

StagedFile::~StagedFile()
{
    // The stream must close before the temporary file can go.
    stream.reset();
    if (temporary != juce::File())
        temporary.deleteFile();
    if (previousState == Previous::Kept)
        previous.deleteFile();
}

juce::OutputStream* StagedFile::open (int bufferSize)
{
    if (target == juce::File() || temporary != juce::File() || committed ||
        !ensureFolder (target.getParentDirectory()))
        return nullptr;

    temporary = createUniqueFile (target.getParentDirectory(), hiddenPrefix (target, "tmp"), {});
    if (temporary == juce::File())
        return nullptr;

    stream = std::make_unique<juce::FileOutputStream> (temporary, (size_t) bufferSize);
    if (!stream->openedOk())
    {
        stream.reset();
        return nullptr;
    }

    return stream.get();
}

bool StagedFile::finish (juce::int64 expectedSize)
{
    if (stream == nullptr)
        return false;

    stream->flush();
    const bool written = stream->getStatus().wasOk();
    stream.reset();

    complete = written && temporary.getSize() == expectedSize;
    return complete;
}

bool StagedFile::commit (bool keepPrevious)
{
    if (!complete || committed)
        return false;

    if (keepPrevious && !keepPreviousCopy())
        return false;

    if (!renameOver (temporary, target))
    {
        if (previousState == Previous::Kept)
            previous.deleteFile();
        previousState = Previous::NotKept;
        return false;
    }

    // The temporary's name is gone with the rename; nothing of it is left to remove.
    temporary = juce::File();
    committed = true;
    return true;
}

bool StagedFile::keepPreviousCopy()
{
    if (!target.exists())
    {
        previousState = Previous::Missing;
        return true;
    }
    if (!target.existsAsFile())
        return false; // a folder: the rename would fail anyway

    // A second name for the previous file keeps it whole whatever happens to the target's name.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto link = target.getSiblingFile (uniqueName (hiddenPrefix (target, "prev"), {}));
        if (::link (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0)
        {
            previous = link;
            previousState = Previous::Kept;
            return true;
        }
        if (errno != EEXIST)
            break;
    }

    // No links on this file system: a copy does the same.
    const auto copy = createUniqueFile (target.getParentDirectory(), hiddenPrefix (target, "prev"), {});
    if (copy == juce::File())
        return false;
    if (!target.copyFileTo (copy))
    {
        copy.deleteFile();
        return false;
    }
    previous = copy;
    previousState = Previous::Kept;
    return true;
}

bool StagedFile::rollBack()
{
    if (!committed || previousState == Previous::NotKept)
        return false;

    const bool undone = previousState == Previous::Kept ? renameOver (previous, target) : target.deleteFile();
    if (undone)
        previousState = Previous::NotKept;
    return undone;
}

juce::File StagedFile::createUniqueFile (const juce::File& folder, const juce::String& prefix,
                                         const juce::String& suffix)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto file = folder.getChildFile (uniqueName (prefix, suffix));
        const int fd =
            ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            ::close (fd);
            return file;
        }
        if (errno != EEXIST)
            break;
    }
    return {};
}

bool StagedFile::ensureFolder (const juce::File& folder)
{
    // A failure may only mean that another thread made a folder of the path first; going again
    // finishes the rest of it.
    for (int attempt = 0; attempt < 16 && !folder.isDirectory(); ++attempt)
        folder.createDirectory();
    return folder.isDirectory();
}
