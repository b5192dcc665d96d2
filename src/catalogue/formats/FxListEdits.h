#pragma once

#include "catalogue/formats/FxListEntry.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>

/**
    One change of the device's effect list file (FxListFile.h) worked out on its bytes alone: the
    favourite mark of a listed module, its removal, its installation, or a newer version written
    over it. The controller does the transfers the change needs around it and writes the list only
    when they succeeded; nothing here touches a file or the device.

    Entries are never removed: a removed module keeps its entry with the installed byte 0, and
    adding it again restores that entry. A module of a category without a section gets a new section
    after the last one, with a free entry that the module then takes. A deleted module whose category
    has no section is not searched for again after the section was appended: that ends as notListed.

    Pure functions of their arguments; any thread.
*/
class FxListEdits
{
public:
    enum class Command
    {
        modify,
        remove,
        add,
        restore
    };

    /** The module as the change needs it. */
    struct Module
    {
        uint32_t effectId = 0;
        /** Its file name on the device; the first 13 bytes go into a new entry. */
        std::string deviceName;
        /** Its version text; the first 4 characters go into a new entry. */
        std::string versionText;
        uint8_t favourite = 0;
        /** It was deleted from the device and may still have its own entry. */
        bool deleted = false;
    };

    struct Edit
    {
        enum class Outcome
        {
            /** The module is listed and installed already: no transfer, no write. */
            unchanged,
            /** No entry to change, and none could be made: no transfer, no write. */
            notListed,
            /** list holds the changed bytes. */
            changed
        };

        Outcome outcome = Outcome::notListed;
        /** The list after the change; the input unchanged unless outcome is changed. */
        juce::MemoryBlock list;
        /** The entry that was changed, as it was before (its file name is the one to unlink). */
        FxListEntry previous{};
        /** Where the module's entry stands in list. */
        size_t offset = 0;
        /** An add or restore: the module has to be written to the device before the list. */
        bool needsUpload = false;
        /** The module came back into its own old entry. */
        bool restored = false;
        /** A section was appended for the module's category. */
        bool sectionAppended = false;
    };

    /** Works out the change of one module. An add of a module that is listed and installed is
        unchanged; a modify or remove of a module without an entry is notListed. */
    static Edit apply (const juce::MemoryBlock& list, const Module& module, Command command);

    /** A list may go back to the device only when it is not shorter than the one read from it. */
    static bool isWritable (const juce::MemoryBlock& list, size_t sizeOnDevice);

    /** The 26 bytes of a new section's free entry: 0xFF, the id most significant byte first at 19. */
    static FxListEntry freeEntry (uint32_t effectId);

    static constexpr uint8_t favouriteByte = 17;
    static constexpr uint8_t installedByte = 18;
    /** What appending a section adds: the gap, the marker, the category, zeros, the free entry and
        the end marker. */
    static constexpr size_t sectionSize = 22 + 4 + 2 + 20 + FxListEntry::size + 4;

private:
    static Edit applyOnce (const juce::MemoryBlock& list, const Module& module, Command command,
                           bool mayAppend);
    static bool appendSection (juce::MemoryBlock& list, uint32_t effectId);
};
