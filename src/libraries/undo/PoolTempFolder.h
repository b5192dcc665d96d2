#pragma once

#include <juce_core/juce_core.h>

/**
    Where a pool's deleted files wait for an undo: a sub-folder of the data root's "Temp" named
    after the pool's own folder, so that files of the same name from two pools never meet. Only a
    plain name (see isPlainName) of a file inside the pool folder is ever moved, in either
    direction. The pool deletes its sub-folder, and nothing else of "Temp", when it closes.

    A plain value; the folders are made on the first move. Message thread, as the undo history is.
*/
class PoolTempFolder
{
public:
    PoolTempFolder (juce::File poolFolder, juce::File tempFolder);

    /** The pool that keeps its files in dataRoot/poolFolderName, waiting in dataRoot/"Temp"/poolFolderName.
     */
    static PoolTempFolder forPool (const juce::File& dataRoot, const juce::String& poolFolderName);

    const juce::File& getPoolFolder() const { return poolFolder; }
    const juce::File& getTempFolder() const { return tempFolder; }

    /** Moves the pool's file of that name into the sub-folder, replacing a file of the same name
        there. False, with nothing moved, for a name that is not plain, a file that is not there (or
        is a folder), or a move the file system refused. */
    bool moveIntoTemp (const juce::String& fileName) const;

    /** Moves the file of that name from the sub-folder back into the pool folder. False, with the
        file left where it is, for a name that is not plain, a file that is not waiting, a pool file
        of that name that exists again, or a refused move. */
    bool moveBack (const juce::String& fileName) const;

    /** Deletes the sub-folder with whatever waits in it; true when it is gone. */
    bool deleteTempFolder() const;

private:
    static bool isMovableName (const juce::String& fileName);

    juce::File poolFolder;
    juce::File tempFolder;
};
