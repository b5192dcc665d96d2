/*
 * Writes patches, names and files to the device and keeps the listed records in step with what it
 * has taken. The single-patch WritePatch does the work; the list and file versions call it in a
 * loop on an operation thread, with audio disabled before and enabled after, and report through
 * finishPatchList. Records are changed under the model lock, while commands are sent and files
 * parsed outside it. Saving, the check for unsaved edits, patch number labels and renaming follow.
 */
#include "controller/TW.h"

#include "catalogue/formats/BinaryFormat.h"
#include "catalogue/formats/PatchData.h"
#include "constants/Timing.h"
#include "constants/Utilities.h"
#include "controller/PatchCommandIds.h"
#include "device/SysExCodecs.h"

#include <stdexcept>

namespace Ids = PatchCommandIds;

namespace
{
// The two commands bracket a list write. The second is sent even when a write in between has
// failed, so that audio does not stay off.
constexpr uint64_t disableAudioId = 0x56;
constexpr uint64_t enableAudioId = 0x57;
} // namespace

namespace
{
constexpr uint8_t nameLength = 10;

// Appends the low 14 bits as two 7-bit bytes, low one first: 300 becomes 44, 2. Higher bits are
// dropped.
void put14 (std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back ((uint8_t) (value & 0x7F));
    out.push_back ((uint8_t) ((value >> 7) & 0x7F));
}

// Counts in letters from 0: 0 is A, 25 is Z, 26 is AA and 701 is ZZ. From 702 on the labels start
// over at AA, as there are never more than two letters.
std::string letters (uint32_t value, bool lowerCase)
{
    const char a = lowerCase ? 'a' : 'A';
    std::string text;
    if (value < 26)
        text += (char) (a + value);
    else
    {
        text += (char) (a + (value / 26 - 1) % 26);
        text += (char) (a + value % 26);
    }
    return text;
}

/** One part of a label by its style: 0 none, 1 digits filled with "0", 2 lower-case letters, any other
    upper-case letters filled with spaces; a width of 0 fills nothing. */
std::string labelPart (uint32_t value, uint32_t style, uint8_t width)
{
    if (style == 0)
        return {};
    auto text = style == 1 ? std::to_string (value) : letters (value, style == 2);
    // The width is a minimum and cuts nothing: 7 in digits with width 3 gives 007, while 1234
    // stays whole. Both letter styles fill with spaces.
    if (text.size() < width)
        text.insert (0, width - text.size(), style == 1 ? '0' : ' ');
    return text;
}

// The argument is 64 bits wide so that index + 1 cannot wrap for the largest 32-bit index. Numbers
// above 999 keep all their digits.
std::string threeDigits (uint64_t value)
{
    auto text = std::to_string (value);
    if (text.size() < 3)
        text.insert (0, 3 - text.size(), '0');
    return text;
}

// Entries 9 to 13, 19 and those from 25 on are left out, so a difference there does not count as
// an edit. The window entries 9 to 12 are written from entry 8 by writeWindow. Entries 7 and 20 to
// 24, which applyPatchChange sets, are compared.
bool sameValues (const DevicePatch& a, const DevicePatch& b)
{
    for (size_t i = 0; i < a.params.size(); ++i)
    {
        const bool compared = i <= 8 || (i >= 14 && i <= 18) || (i >= 20 && i <= 24);
        if (compared && a.params[i] != b.params[i])
            return false;
    }
    return true;
}

bool sameUnits (const DevicePatch& a, const DevicePatch& b)
{
    // The counts have to match before the loop, which indexes both lists with the same i.
    if (a.units.size() != b.units.size())
        return false;
    for (size_t i = 0; i < a.units.size(); ++i)
    {
        const auto& x = a.units[i];
        const auto& y = b.units[i];
        // Span and id follow from the effect ids, which are compared on their own.
        if (x.enabled != y.enabled || x.second != y.second || x.params != y.params)
            return false;
    }
    return true;
}
} // namespace

bool TW::isPatchCompatible (const DevicePatch& patch) const
{
    const auto device = withModel ([] (const ControllerModel& m) { return m.globals.patchCompatibility; });
    return isVersionCompatible (patch.compatibility, device);
}

// Takes one of several routes: the name alone, the whole list when patch is null, an import while
// the editor page is open, a direct write, or "Patch Write". False means that a name character
// failed, or that the patch was refused as incompatible or out of range. Failures of a command
// that is waited for come out as exceptions, except on the name route. True after a queued command
// says nothing yet about the device. disableUi is just logged.
bool TW::WritePatch (DevicePatch* patch, bool nameOnly, bool throughPatchWrite, uint8_t disableUi,
                     bool enqueue)
{
    debugLog ("WritePatch: %s (%d) writing. disableUI == %d",
              patch != nullptr ? patch->name.c_str() : "<ALL>", patch != nullptr ? (int) patch->index : 0,
              (int) disableUi);

    // The name route comes before the compatibility and range checks and sends no patch index. The
    // name goes out one character per command, each with its position.
    if (nameOnly)
    {
        const std::string name = patch != nullptr ? patch->name : std::string();
        const bool second = isSecondGeneration();
        const uint8_t module = second ? 95 : 9;
        bool allSent = true;
        for (uint8_t i = 0; i < nameLength; ++i)
        {
            // Ten characters are sent in every case: short names are filled with spaces, which
            // wipes the rest of a longer old name, and longer ones are cut. The cast to uint8_t
            // stops a negative char from spreading its sign; byte 233 goes out as 105 and 1.
            const uint32_t character = i < name.size() ? (uint8_t) name[i] : 32u;
            CommandRequest request;
            request.commandId = second ? Ids::paramScroll2 : Ids::paramScroll;
            request.args = { 0, module, i, (uint8_t) (character & 0x7F), (uint8_t) ((character >> 7) & 0x7F),
                             0, 0,      0 };
            try
            {
                executeCommand (request);
            }
            catch (const std::exception& e)
            {
                // The other characters still go, so that as much of the name as possible arrives.
                debugLog ("ERROR writing name character %d : %s", (int) i, e.what());
                allSent = false;
            }
        }
        return allSent;
    }

    // Read once, so that the whole call follows one route even if the page opens or closes
    // meanwhile.
    const bool editorActive = withModel ([] (const ControllerModel& m) { return m.editorPageActive; });

    CommandRequest request;
    request.timeoutMs = (uint32_t) Timing::get().patchWriteTimeoutMs.load();
    request.resetParams = true;
    request.noCollapse = true;

    if (patch == nullptr)
    {
        // The records are renumbered before either command is issued, since what follows goes by
        // their index.
        withModel ([] (ControllerModel& m) { renumberDevicePatches (m.patchBank); });
        request.workingFlag = true;
        request.workingCounter = 0;
        if (editorActive)
        {
            CommandRequest import;
            import.commandId = Ids::patchImportClipboard;
            sendCommand (import);
            return true;
        }
        request.commandId = Ids::patchWrite;
        request.param = 0;
        if (enqueue)
            sendCommand (request);
        else
            executeCommandChecked (request);
        return true;
    }

    // Refused before anything is touched, so the listed record and the caller's stay as they were.
    if (!isPatchCompatible (*patch))
        return false;

    // The written record gets a block of its own: name and comment are stored in place, and the listed
    // record must keep its bytes until the device has taken the new ones.
    DevicePatch written = *patch;
    if (written.rawData != nullptr)
        written.rawData = std::make_shared<juce::MemoryBlock> (*written.rawData);
    written.storeNameAndComment();

    std::optional<DevicePatch> previous;
    std::vector<uint8_t> payload;
    // The range check, the backup and the change to the list share one lock, so no other writer
    // can come between them.
    const bool inRange = withModel (
        [&] (ControllerModel& m)
        {
            auto& patches = m.patchBank.patches;
            if (written.index >= patches.size())
                return false;
            previous = patches[written.index];
            // The import and "Patch Write" need the new record in the list before they start. The
            // direct write leaves the list alone and takes its payload now, while the bank is
            // locked.
            if (editorActive || throughPatchWrite)
            {
                // The handlers of the import and of "Patch Write" send the listed patches that are marked.
                written.changed = 1;
                patches[written.index] = written;
            }
            else
                payload = patchDataPayload (m.patchBank, written);
            return true;
        });
    if (!inRange)
        return false;

    // Puts the old record back after a failed "Patch Write". The range is checked again because
    // the list may have shrunk while the command was waited for.
    const auto restore = [&]
    {
        withModel (
            [&] (ControllerModel& m)
            {
                auto& patches = m.patchBank.patches;
                if (previous.has_value() && previous->index < patches.size())
                    patches[previous->index] = *previous;
            });
    };

    if (editorActive)
    {
        CommandRequest import;
        import.commandId = Ids::patchImportClipboard;
        sendCommand (import);
        return true;
    }

    // If this command throws, neither the list nor the caller's record has been changed, so there
    // is nothing to restore.
    if (!throughPatchWrite)
    {
        request.commandId = Ids::patchWriteOnly;
        request.data = std::move (payload);
        // Always waited for: the record is stored only once the device has it.
        executeCommandChecked (request);

        // After success the list and the caller both get the written record, with the name and
        // comment stored in its data and the change mark cleared.
        written.changed = 0;
        withModel (
            [&] (ControllerModel& m)
            {
                auto& patches = m.patchBank.patches;
                if (written.index < patches.size())
                    patches[written.index] = written;
            });
        *patch = written;
        return true;
    }

    request.commandId = Ids::patchWrite;
    request.param = written.index;
    // When queued, the record stays in the list with its mark and the call returns before the
    // device has answered; restore covers just the waiting case below.
    if (enqueue)
    {
        sendCommand (request);
        return true;
    }
    try
    {
        executeCommandChecked (request);
    }
    catch (...)
    {
        // The exception goes on to the caller after the list has its old record back.
        restore();
        throw;
    }
    patch->changed = 0;
    return true;
}

void TW::WritePatch (std::vector<DevicePatch>& patches, PatchWriteCompletion completion)
{
    // The operation works on a copy, so the caller's vector may go away meanwhile and does not
    // receive the updated records.
    auto list = patches;
    operationThreads.start (
        [this, list = std::move (list), completion = std::move (completion)]() mutable
        {
            PatchWriteOutcome outcome;
            const bool editorActive =
                withModel ([] (const ControllerModel& m) { return m.editorPageActive; });
            try
            {
                CommandRequest disable;
                disable.commandId = disableAudioId;
                executeCommandChecked (disable);
                // A refusal skips one patch, while an exception ends the loop. If the second of
                // five is refused and the fourth throws, the first and third are reported as
                // written, the fifth is not tried, and the failure text is that of the second.
                for (auto& patch : list)
                {
                    // With the editor page open just the names are sent; otherwise each patch is
                    // written directly and waited for.
                    if (WritePatch (&patch, editorActive, false, 2, true))
                        outcome.writtenSlots.push_back (patch.index);
                    else if (outcome.failure.empty())
                        outcome.failure = "ERROR writing patch : " + patch.name + " was refused";
                }
            }
            catch (const std::exception& e)
            {
                if (outcome.failure.empty())
                    outcome.failure = e.what();
                debugLog ("ERROR writing patches : %s", e.what());
            }
            finishPatchList (outcome, completion);
        });
}

void TW::WritePatch (std::vector<juce::File>& files, std::vector<unsigned int> slots,
                     PatchWriteCompletion completion)
{
    auto fileList = files;
    operationThreads.start (
        [this, fileList = std::move (fileList), slots = std::move (slots),
         completion = std::move (completion)]() mutable
        {
            PatchWriteOutcome outcome;
            {
                // Held from disabling audio to enabling it again, and released before the views
                // and the completion are called.
                std::lock_guard<std::mutex> guard (disconnectLock);
                try
                {
                    CommandRequest disable;
                    disable.commandId = disableAudioId;
                    executeCommandChecked (disable);
                    for (size_t i = 0; i < fileList.size(); ++i)
                    {
                        // A file without a slot counts as a failure like one that cannot be
                        // written, and the files after it are still tried.
                        if (i < slots.size() && writePatchFileToSlot (fileList[i], slots[i], false, 2))
                            outcome.writtenSlots.push_back (slots[i]);
                        else if (outcome.failure.empty())
                            outcome.failure =
                                "ERROR writing patch file : " + fileList[i].getFullPathName().toStdString();
                    }
                }
                catch (const std::exception& e)
                {
                    if (outcome.failure.empty())
                        outcome.failure = e.what();
                    debugLog ("ERROR writing patch files : %s", e.what());
                }
                // Has to stay inside this block so that audio comes back while disconnectLock is
                // held; finishPatchList is then told not to send the command again.
                enableAudioAfterList();
            }
            finishPatchList (outcome, completion, false);
        });
}

// Swallows its own failure, so that the recount and the completion still run after a lost command.
void TW::enableAudioAfterList()
{
    try
    {
        CommandRequest enable;
        enable.commandId = enableAudioId;
        executeCommandChecked (enable);
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR enabling audio after writing patches : %s", e.what());
    }
}

void TW::finishPatchList (const PatchWriteOutcome& outcome, const PatchWriteCompletion& completion,
                          bool enableAudio)
{
    // The device's list has changed as far as the writes got, failed or not.
    if (enableAudio)
        enableAudioAfterList();
    // The recount and the delegate come before the completion, so a caller that reacts to the
    // outcome finds the usage counts already up to date. The completion may be empty.
    recountEffectUsage();
    callSync ([] (TonewrightDeviceDelegate* d) { d->patchListChanged(); });
    if (completion)
        completion (outcome);
}

// Returns false for a missing, unreadable or empty file, an unknown slot, data that does not
// parse, or a patch that WritePatch refuses.
bool TW::writePatchFileToSlot (const juce::File& file, uint32_t slot, bool throughPatchWrite,
                               uint8_t disableUi)
{
    juce::MemoryBlock data;
    if (!file.existsAsFile() || !file.loadFileAsData (data) || data.getSize() == 0)
        return false;

    const auto index = withModel (
        [slot] (const ControllerModel& m) -> std::optional<uint32_t>
        {
            const auto& patches = m.patchBank.patches;
            if (slot >= patches.size())
                return std::nullopt;
            return patches[slot].index;
        });
    if (!index.has_value())
        return false;

    // Parsed outside the model lock: the parser asks PatchContext, whose answers take it.
    DevicePatch patch;
    if (!parsePatchData (data, patch))
        return false;
    // Replaces whatever index parsing left, so the patch goes to the requested slot and not to the
    // one it came from.
    patch.index = *index;

    // WritePatch stores the written record at its index once the device has taken it.
    return WritePatch (&patch, false, throughPatchWrite, disableUi, true);
}

// Failures are logged and not passed on. A negative slot means the editing patch for saveToSlot,
// but makes reloadEditBuffer do nothing.
void TW::Save (SaveCommand command, int slot)
{
    try
    {
        if (command == SaveCommand::saveToSlot)
        {
            const auto data = withModel (
                [slot] (const ControllerModel& m) -> std::optional<std::vector<uint8_t>>
                {
                    const auto index = slot < 0 ? m.patchBank.editingIndex : slot;
                    // The three address parts become six bytes, two each: 1, 0, 5 is sent as 1, 0,
                    // 0, 0, 5, 0. The bytes are built under the lock and sent after it is
                    // released.
                    uint32_t address[3] = {};
                    if (index < 0 || !patchIndexToAddress (m.patchBank, (uint32_t) index, &address[0],
                                                           &address[1], &address[2]))
                        return std::nullopt;
                    std::vector<uint8_t> bytes;
                    for (const auto value : address)
                        put14 (bytes, value);
                    return bytes;
                });
            if (!data.has_value())
            {
                debugLog ("Save: slot %d has no address", slot);
                return;
            }
            CommandRequest request;
            request.commandId = Ids::patchSave;
            request.data = *data;
            executeCommand (request);
        }
        else if (command == SaveCommand::reloadEditBuffer && slot >= 0)
        {
            CommandRequest request;
            request.commandId = Ids::editPatchDump;
            // The dump has to come first, since the refresh, the recount and the views all work on
            // what it brings. The slot is not part of the request.
            executeCommand (request);
            refreshDisplayParams (255, false, 0);
            recountEffectUsage();
            notify ([] (TonewrightDeviceDelegate* d) { d->editingPatchChanged(); });
        }
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR saving patch %d : %s", slot, e.what());
    }
}

// Compares the editing patch with the unedited copy in the model. An empty name there means that
// there is nothing to compare with, and the answer is false.
bool TW::isEditingPatchModified() const
{
    if (!editCompare)
        return false;

    return withModel (
        [] (const ControllerModel& m)
        {
            if (!m.editorPageActive && (m.globals.patchCompatibility.generationMask & 2u) == 0)
                return false;

            const auto& bank = m.patchBank;
            if (m.unedited.name.empty() || bank.editingIndex < 0 ||
                (size_t) bank.editingIndex >= bank.patches.size())
                return false;

            const auto& editing = bank.patches[(size_t) bank.editingIndex];
            const auto& unedited = m.unedited;
            // Effect ids are compared here because sameUnits leaves them out.
            return editing.name != unedited.name || editing.effectIds != unedited.effectIds ||
                   !sameUnits (editing, unedited) || !sameValues (editing, unedited);
        });
}

std::string TW::getPatchNumberString (uint32_t index) const
{
    const auto bank = withModel (
        [] (const ControllerModel& m)
        {
            // Copies the numbering fields without the patch list, which keeps a call per label
            // cheap. If patchIndexToAddress comes to need another field of the bank, it has to be
            // copied here as well.
            PatchBank copy;
            copy.patchesPerBank = m.patchBank.patchesPerBank;
            copy.patchesPerPage = m.patchBank.patchesPerPage;
            copy.numberingMode = m.patchBank.numberingMode;
            copy.numberBases = m.patchBank.numberBases;
            copy.numberStyles = m.patchBank.numberStyles;
            copy.numberWidths = m.patchBank.numberWidths;
            return copy;
        });

    const auto mode = bank.numberingMode;
    // Plain numbering counts from 1 in mode 2 and from 0 in the other modes handled here: index 4
    // gives 005 or 004.
    if (mode != 0 && mode != 3)
        return threeDigits ((uint64_t) index + (mode == 2 ? 1 : 0));

    uint32_t parts[3] = {}; // number, page, bank
    if (!patchIndexToAddress (bank, index, &parts[2], &parts[1], &parts[0]))
        return threeDigits ((uint64_t) index + 1);
    // In this mode the number runs on through the whole list instead of starting again on each
    // page.
    if (mode == 3)
        parts[0] = index;

    std::string label;
    // Goes from bank to number and leaves out parts of style 0 along with their dash. Bank 1 in
    // upper-case letters with base 0, a page of style 0, and number 4 in digits with base 1 and
    // width 2 give "B-05".
    for (int part = 2; part >= 0; --part)
    {
        const auto text = labelPart (parts[part] + bank.numberBases[(size_t) part],
                                     bank.numberStyles[(size_t) part], bank.numberWidths[(size_t) part]);
        if (text.empty())
            continue;
        if (!label.empty())
            label += '-';
        label += text;
    }
    return label;
}

// The editor page's rename
bool TW::renamePatch (uint32_t slot, const std::string& name)
{
    // The listed name changes at once and the device follows later. True therefore means that the
    // slot exists, not that the name has arrived; the result of the write is not looked at.
    auto copy = withModel (
        [slot, &name] (ControllerModel& m) -> std::optional<DevicePatch>
        {
            auto& patches = m.patchBank.patches;
            if (slot >= patches.size())
                return std::nullopt;
            patches[slot].name = name;
            return patches[slot];
        });
    if (!copy)
        return false;

    // The characters are waited for one by one: not on the message thread.
    operationThreads.start ([this, patch = *copy]() mutable { WritePatch (&patch, true, true, 0, true); });
    return true;
}
