#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    A file written under a hidden temporary name beside its target and renamed over the target only
    once it is complete, so that a reader sees either the previous copy or the new one, never a part,
    and a failed write leaves the previous copy in place. An uncommitted temporary is removed when the
    object goes.
*/
class StagedFile
{
public:
    explicit StagedFile (const juce::File& target);
    ~StagedFile();

    StagedFile (const StagedFile&) = delete;
    StagedFile& operator= (const StagedFile&) = delete;

    /** Creates the target's missing parent folders and opens the temporary; null when that fails. */
    juce::OutputStream* open (int bufferSize = 32768);

    /** Flushes and closes the temporary; true when it holds exactly expectedSize bytes and nothing
        failed while writing. */
    bool finish (juce::int64 expectedSize);

    /** Renames a finished temporary over the target in one step; false when it was not finished
        whole or the rename failed, and the target is then untouched. */
    bool commit();

    const juce::File& getTarget() const { return target; }

    /** Makes the folder and its missing parents; true when it exists afterwards. Safe when other
        threads make the same folders at the same moment, which the framework's call alone is not:
        of two threads that find a folder missing, only one can create it. */
    static bool ensureFolder (const juce::File& folder);

private:
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::FileOutputStream> stream;
    bool complete = false;
};
