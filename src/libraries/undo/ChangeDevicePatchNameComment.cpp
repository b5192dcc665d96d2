/*
 * Changes the name and comment of a device slot as an undoable step. perform and undo share swap,
 * which writes the held texts and then keeps the replaced ones, so each success prepares the
 * opposite call. perform also stamps the connection, and undo writes only while that stamp
 * matches.
 */
#include "libraries/undo/ChangeDevicePatchNameComment.h"

#include <exception>

ChangeDevicePatchNameComment::ChangeDevicePatchNameComment (PatchStorage& s, uint32_t slotIndex,
                                                            juce::String n, juce::String c, bool onlyName)
    : storage (s)
    , slot (slotIndex)
    , name (n.toStdString())
    , comment (c.toStdString())
    , nameOnly (onlyName)
{
}

bool ChangeDevicePatchNameComment::perform()
{
    connection = ConnectionStamp::take (storage);
    return storage.isConnected() && swap();
}

bool ChangeDevicePatchNameComment::undo()
{
    return connection.matches (storage) && swap();
}

bool ChangeDevicePatchNameComment::swap()
{
    auto entry = storage.getDevicePatch (slot);
    if (!entry.has_value())
        return false;

    auto replacedName = entry->name;
    auto replacedComment = entry->comment;
    entry->name = name;
    entry->comment = comment;
    try
    {
        if (!storage.WritePatch (&*entry, nameOnly, true, 0, false))
            return false;
    }
    catch (const std::exception&)
    {
        return false;
    }
    // Exchanged only after a successful write, so a failed call leaves the held texts as they
    // were.
    name = std::move (replacedName);
    comment = std::move (replacedComment);
    return true;
}
