// What the pool takes over when it is made: files a crash left waiting in Temp, and the patches an
// older version of the application kept in its own folders.
#include "libraries/patchpool/PatchPoolComponent.h"

#include "constants/DataFolders.h"
#include "constants/PlainName.h"
#include "libraries/patchpool/PatchPoolItem.h"
#include "libraries/undo/UndoHistory.h"

namespace
{
const juce::Identifier fileNameProperty ("filename");

bool isHidden (const juce::File& f)
{
    return f.getFileName().startsWithChar ('.');
}

/** The files directly in the folder, hidden ones left out, in natural order. */
juce::StringArray visibleFilesIn (const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (!isHidden (f))
            paths.add (f.getFullPathName());
    paths.sortNatural();
    return paths;
}

juce::Array<juce::File> visibleEntriesIn (const juce::File& folder, int whatToFind)
{
    juce::Array<juce::File> entries;
    for (const auto& f : folder.findChildFiles (whatToFind, false, "*"))
        if (!isHidden (f))
            entries.add (f);
    std::sort (entries.begin(), entries.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().compareNatural (b.getFileName()) < 0; });
    return entries;
}

/** Removes the folder when nothing is left in it (hidden files count as something). */
void removeIfEmpty (const juce::File& folder)
{
    if (folder.isDirectory() &&
        folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").isEmpty())
        folder.deleteFile();
}
} // namespace

void PatchPoolComponent::recoverFromTemp()
{
    // A crash between moving deleted files into Temp and writing the index leaves an index that still
    // lists them: they come back before anything can delete Temp.
    if (rootItem == nullptr || !temp.getTempFolder().isDirectory())
        return;

    std::vector<juce::ValueTree> pending{ rootItem->getNode() };
    while (!pending.empty())
    {
        const auto node = pending.back();
        pending.pop_back();
        for (const auto& child : node)
        {
            pending.push_back (child);
            const auto name = child.getProperty (fileNameProperty).toString();
            if (name.isNotEmpty() && isPlainName (name.toStdString()) &&
                !getPatchesDirectory().getChildFile (name).exists() &&
                temp.getTempFolder().getChildFile (name).existsAsFile())
                temp.moveBack (name);
        }
    }
}

void PatchPoolComponent::migrateOlderVersion()
{
    const auto old = DataFolders::legacyLibraries().getChildFile ("Patch");
    const auto pool = old.getChildFile ("Pool");
    const auto backup = old.getChildFile ("Backup");
    if (!pool.isDirectory() && !backup.isDirectory())
        return;

    // Only the files whose patches were stored go; a file that failed stays for the user, and is
    // not imported twice since nothing stored remains.
    const auto deleteStored = [] (const std::vector<juce::File>& stored)
    {
        for (const auto& f : stored)
            f.deleteFile();
    };

    if (pool.isDirectory())
    {
        for (const auto& entry : visibleEntriesIn (pool, juce::File::findFilesAndDirectories))
        {
            if (entry.isDirectory())
            {
                const auto paths = visibleFilesIn (entry);
                if (!paths.isEmpty())
                    deleteStored (importFiles (paths, entry.getFileNameWithoutExtension(), false));
                removeIfEmpty (entry);
            }
            else
            {
                deleteStored (importFiles (juce::StringArray (entry.getFullPathName()), {}, false));
            }
        }
        removeIfEmpty (pool);
    }

    if (backup.isDirectory())
    {
        for (const auto& folder : visibleEntriesIn (backup, juce::File::findDirectories))
        {
            const auto paths = visibleFilesIn (folder);
            if (!paths.isEmpty())
                deleteStored (importFiles (paths, folder.getFileNameWithoutExtension(), true));
            removeIfEmpty (folder);
        }
        removeIfEmpty (backup);
    }

    // An undo now would delete migrated copies whose originals are gone.
    getUndoManager()->clearUndoHistory();
}
