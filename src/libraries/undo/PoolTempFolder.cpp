/*
 * Moves a pool's files by name between the pool folder and its Temp sub-folder. Either direction
 * checks the name before building a path, because getChildFile would follow "../" or an absolute
 * path out of the folder.
 */
#include "libraries/undo/PoolTempFolder.h"

#include "constants/PlainName.h"
#include "platform/StagedFile.h"

PoolTempFolder::PoolTempFolder (juce::File pool, juce::File temp)
    : poolFolder (std::move (pool))
    , tempFolder (std::move (temp))
{
}

PoolTempFolder PoolTempFolder::forPool (const juce::File& dataRoot, const juce::String& poolFolderName)
{
    return { dataRoot.getChildFile (poolFolderName),
             dataRoot.getChildFile ("Temp").getChildFile (poolFolderName) };
}

bool PoolTempFolder::isMovableName (const juce::String& fileName)
{
    return isPlainName (fileName.toStdString());
}

bool PoolTempFolder::moveIntoTemp (const juce::String& fileName) const
{
    if (!isMovableName (fileName))
        return false;
    const auto source = poolFolder.getChildFile (fileName);
    // The folder is made only once the source is known to exist, so asking for a missing file
    // leaves no empty Temp folder behind.
    if (!source.existsAsFile() || !StagedFile::ensureFolder (tempFolder))
        return false;
    return source.moveFileTo (tempFolder.getChildFile (fileName));
}

bool PoolTempFolder::moveBack (const juce::String& fileName) const
{
    if (!isMovableName (fileName))
        return false;
    const auto source = tempFolder.getChildFile (fileName);
    const auto target = poolFolder.getChildFile (fileName);
    // A pool file made since under the same name is not replaced by the older one.
    if (!source.existsAsFile() || target.exists() || !StagedFile::ensureFolder (poolFolder))
        return false;
    return source.moveFileTo (target);
}

bool PoolTempFolder::deleteTempFolder() const
{
    // A sub-folder that was not made counts as gone, so a pool that deleted nothing also gets
    // true.
    return !tempFolder.exists() || tempFolder.deleteRecursively();
}
