#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    A file written under a hidden temporary name beside its target and renamed over the target only
    once it is complete, so that a reader sees either the previous copy or the new one, never a part,
    and a failed write leaves the previous copy in place. An uncommitted temporary is removed when the
    object goes.

    The temporary's name is made of the target's name, the process id, the calling thread and a
    counter of the process, and the file is created only when no file has that name yet, so two
    writers of one target, in this process or another, never share a temporary.

    A commit may keep the previous copy (a hidden hard link, or a copy where the file system has no
    links) so that a writer of several files can undo the ones it committed when a later one fails:
    rollBack puts the previous copy back over the target in one step, or removes the target when
    there was none. A kept copy that was not needed is removed when the object goes.

    One object belongs to one thread at a time.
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
        whole or the rename failed, and the target is then untouched. With keepPrevious the target's
        previous copy is kept first for rollBack; false, and nothing changed, when it cannot be. */
    bool commit (bool keepPrevious = false);

    /** Undoes a commit made with keepPrevious: the previous copy goes back over the target, or the
        target is removed when it did not exist before. False when there is nothing to undo or the
        file system refused. */
    bool rollBack();

    const juce::File& getTarget() const { return target; }

    /** A new empty file in the folder named prefix, the process id, the calling thread, a counter of
        the process and suffix, created only when no file of that name exists, so no other writer
        holds it; an empty File when none could be made. */
    static juce::File createUniqueFile (const juce::File& folder, const juce::String& prefix,
                                        const juce::String& suffix);

    /** Makes the folder and its missing parents; true when it exists afterwards. Safe when other
        threads make the same folders at the same moment, which the framework's call alone is not:
        of two threads that find a folder missing, only one can create it. */
    static bool ensureFolder (const juce::File& folder);

private:
    enum class Previous
    {
        NotKept,
        Kept,   // in `previous`
        Missing // the target did not exist
    };

    bool keepPreviousCopy();

    juce::File target;
    juce::File temporary;
    juce::File previous;
    std::unique_ptr<juce::FileOutputStream> stream;
    bool complete = false;
    bool committed = false;
    Previous previousState = Previous::NotKept;
};
