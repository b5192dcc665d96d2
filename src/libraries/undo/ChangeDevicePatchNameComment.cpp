#include "libraries/undo/ChangeDevicePatchNameComment.h"

#include <exception>

ChangeDevicePatchNameComment::ChangeDevicePatchNameComment (PatchStorage& s, uint32_t slotIndex,
                                                            juce::String n, juce::String c, bool onlyName)
    : storage (s)
    , slot (slotIndex)
    , name (std::move (n))
    , comment (std::move (c))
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

    const auto replacedName = juce::String::fromUTF8 (entry->name.c_str());
    const auto replacedComment = juce::String::fromUTF8 (entry->comment.c_str());
    entry->name = name.toStdString();
    entry->comment = comment.toStdString();
    try
    {
        if (!storage.WritePatch (&*entry, nameOnly, true, 0, false))
            return false;
    }
    catch (const std::exception&)
    {
        return false;
    }
    name = replacedName;
    comment = replacedComment;
    return true;
}
