#include "platform/StagedFile.h"

#include <cstdio>

StagedFile::StagedFile (const juce::File& targetFile)
    : target (targetFile)
{
}

StagedFile::~StagedFile()
{
    // The stream must close before the temporary file can go.
    stream.reset();
    temporary.reset();
}

juce::OutputStream* StagedFile::open (int bufferSize)
{
    if (target == juce::File() || !ensureFolder (target.getParentDirectory()))
        return nullptr;

    temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
    stream = std::make_unique<juce::FileOutputStream> (temporary->getFile(), (size_t) bufferSize);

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

    complete = written && temporary->getFile().getSize() == expectedSize;
    return complete;
}

bool StagedFile::commit()
{
    if (!complete)
        return false;

    // rename() replaces the target atomically; File::moveFileTo would delete it first.
    const auto& file = temporary->getFile();
    return std::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}

bool StagedFile::ensureFolder (const juce::File& folder)
{
    // A failure may only mean that another thread made a folder of the path first; going again
    // finishes the rest of it.
    for (int attempt = 0; attempt < 16 && !folder.isDirectory(); ++attempt)
        folder.createDirectory();
    return folder.isDirectory();
}
