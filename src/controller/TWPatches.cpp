#include "controller/TW.h"

#include "catalogue/formats/PatchData.h"
#include "constants/Utilities.h"
#include "controller/PatchCommandIds.h"
#include "device/SysExCodecs.h"

#include <stdexcept>

namespace Ids = PatchCommandIds;

namespace
{
/** Style and width of a label part from its four digit-kind bytes. */
void digitKinds (const SysExMessage& reply, uint32_t& pos, uint32_t& style, uint8_t& width)
{
    style = 0;
    width = 0;
    for (int i = 0; i < 4; ++i)
    {
        const auto kind = reply.readUint8 (pos);
        if (kind == 0)
            continue;
        if (width == 0)
            style = kind == 3 ? 2u : (kind == 2 ? 3u : 1u);
        ++width;
    }
}

/** The packed patch data from pos up to the five CRC bytes, unpacked; throws on a message too short
    to hold them. */
juce::MemoryBlock unpackPatchData (const SysExMessage& reply, uint32_t pos)
{
    const auto size = reply.bytes.size();
    if (size < (size_t) pos + 5)
        throw std::runtime_error ("ERROR: malformed patch data message, size: " + std::to_string (size));

    const auto packedLength = size - 5 - pos;
    juce::MemoryBlock data (packedLength * 7 / 8 + 1, true);
    const auto decoded =
        decode7to8 (static_cast<uint8_t*> (data.getData()), reply.bytes.data() + pos, packedLength);
    data.setSize (decoded);
    return data;
}
} // namespace

const TW::BranchTable& TW::patchBranches()
{
    static const BranchTable table{
        { Ids::patchInfo, &TW::onPatchInfo },
        { Ids::patchLoad, &TW::onPatchLoad },
    };
    return table;
}

bool TW::patchCommandReceived (Command& command, bool)
{
    try
    {
        runBranch (patchBranches(), command);
        return true;
    }
    catch (const std::exception& e)
    {
        debugLog ("Error processing command %s : %s", command.name.c_str(), e.what());
        return false;
    }
}

void TW::onPatchInfo (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr)
        return;

    auto pos = reply->dataStart();
    PatchBank layout;
    layout.patchCount = (uint16_t) reply->fetchUint16L7 (pos);
    layout.patchDataSize = (uint16_t) reply->fetchUint16L7 (pos);
    layout.patchesPerBank = (uint16_t) reply->fetchUint16L7 (pos);
    layout.patchesPerPage = (uint16_t) reply->fetchUint16L7 (pos);
    layout.numberingMode = reply->readUint8 (pos);
    for (size_t part = 0; part < 3; ++part)
    {
        layout.numberBases[part] = reply->readUint8 (pos);
        digitKinds (*reply, pos, layout.numberStyles[part], layout.numberWidths[part]);
        if (part == 0 && layout.numberingMode == 3)
            layout.numberBases[0] = 1;
    }

    withModel (
        [&] (ControllerModel& m)
        {
            auto& bank = m.patchBank;
            bank.patchCount = layout.patchCount;
            bank.patchDataSize = layout.patchDataSize;
            bank.patchesPerBank = layout.patchesPerBank;
            bank.patchesPerPage = layout.patchesPerPage;
            bank.numberingMode = layout.numberingMode;
            bank.numberBases = layout.numberBases;
            bank.numberStyles = layout.numberStyles;
            bank.numberWidths = layout.numberWidths;
        });
}

void TW::onPatchLoad (Command& command)
{
    const auto* reply = lastReply (command);
    if (reply == nullptr)
        return;

    auto pos = reply->dataStart();
    const auto bankNumber = reply->fetchUint16L7 (pos);
    const auto page = reply->fetchUint16L7 (pos);
    const auto number = reply->fetchUint16L7 (pos);
    reply->fetchUint16L7 (pos);
    const auto index = withModel ([&] (const ControllerModel& m)
                                  { return patchAddressToIndex (m.patchBank, bankNumber, page, number); });

    // Parsed outside the model lock: the parser asks PatchContext, whose answers take it.
    DevicePatch patch;
    patch.index = index;
    parsePatchData (unpackPatchData (*reply, pos), patch);

    withModel (
        [&] (ControllerModel& m)
        {
            // A slot is listed once, so that the list position stays the slot the writes address.
            auto& patches = m.patchBank.patches;
            for (auto& listed : patches)
                if (listed.index == index)
                {
                    listed = std::move (patch);
                    return;
                }
            patches.push_back (std::move (patch));
        });
}

void TW::loadAllPatches()
{
    const auto bank = withModel (
        [] (ControllerModel& m)
        {
            m.patchBank.patches.clear();
            auto copy = m.patchBank;
            return copy;
        });

    for (uint32_t index = 0; index < bank.patchCount; ++index)
    {
        uint32_t bankNumber = 0, page = 0, number = 0;
        if (!patchIndexToAddress (bank, index, &bankNumber, &page, &number))
            continue;

        CommandRequest request;
        request.commandId = Ids::patchLoad;
        request.args = { (uint8_t) (bankNumber & 0x7F), (uint8_t) ((bankNumber >> 7) & 0x7F),
                         (uint8_t) (page & 0x7F),       (uint8_t) ((page >> 7) & 0x7F),
                         (uint8_t) (number & 0x7F),     (uint8_t) ((number >> 7) & 0x7F) };
        executeCommand (request);
    }
}

void TW::saveUneditedCopy()
{
    withModel (
        [] (ControllerModel& m)
        {
            const auto& bank = m.patchBank;
            if (bank.editingIndex >= 0 && (size_t) bank.editingIndex < bank.patches.size())
                m.unedited = bank.patches[(size_t) bank.editingIndex];
        });
}

void TW::ResetCurrentPatchToUnedited()
{
    withModel (
        [] (ControllerModel& m)
        {
            // A copy whose slot has gone from the list is not written past its end.
            auto& patches = m.patchBank.patches;
            if (m.unedited.slotCount != 0 && m.unedited.index < patches.size())
                patches[m.unedited.index] = m.unedited;
        });
    notifyEditingPatchRestored();
}
