/*
 * Works out which model the device stands for, its own or one it emulates, and requests song list
 * names by range.
 */
#include "controller/TW.h"

#include "catalogue/server/ServerConnection.h"
#include "controller/TWCommandIds.h"

namespace
{
/** The only device that emulates other models. */
constexpr uint32_t emulatingDeviceId = 0x6E001000;

// Passed as a model id, this means whichever model is being emulated now.
constexpr uint32_t currentEmulatedModel = 255;

using TWCommandIds::songlistNameRequest;
} // namespace

EmulatableModel* TW::findEmulatableModel (uint32_t modelId) const
{
    if (modelId == currentEmulatedModel)
        modelId = getEmulatedModel();
    if (getDeviceId() != emulatingDeviceId)
        return nullptr;

    for (auto* candidate : server.getEmulatableModels())
        if (candidate->modelId == modelId)
            return candidate;
    return nullptr;
}

ServerModelInfo* TW::getCurrentModel() const
{
    // An emulated model wins over the device's own id and is matched by name.
    if (const auto* emulated = findEmulatableModel (currentEmulatedModel))
        return server.findModelByName (emulated->modelName);
    return server.findModelById (getDeviceId());
}

void TW::requestSonglistNames (uint32_t first, uint32_t last)
{
    CommandRequest request;
    request.commandId = songlistNameRequest;
    // Each number goes as two 7-bit halves, low first: 300 becomes 44, 2.
    request.args = { (uint8_t) (first & 0x7F), (uint8_t) ((first >> 7) & 0x7F), (uint8_t) (last & 0x7F),
                     (uint8_t) ((last >> 7) & 0x7F) };
    executeCommand (request);
}
