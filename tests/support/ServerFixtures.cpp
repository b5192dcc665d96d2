/*
 * Builds the server's JSON lists as text from model ids and versions, and can put them straight
 * into a connection and its cache. The builders share one id format and one naming rule, so the
 * entries for one model agree across the lists. fill() hands the version list and the catalogue to
 * the connection, then saves the emulatable-model list and the identity file in the cache.
 */
#include "support/ServerFixtures.h"

#include "catalogue/server/Cache.h"
#include "catalogue/server/ServerConnection.h"

namespace
{
std::string hexId (uint32_t id)
{
    // Pads to eight digits, so 0x1F becomes "0000001F"; widening to 64 bits first keeps ids with
    // the top bit set positive.
    return juce::String::toHexString ((juce::int64) id).paddedLeft ('0', 8).toUpperCase().toStdString();
}
} // namespace

const std::string ServerFixtures::identityFileName = "IDENTITY.VRB";

juce::MemoryBlock ServerFixtures::identityFile()
{
    const std::string text = "identity of the emulated model";
    return juce::MemoryBlock (text.data(), text.size());
}

std::string ServerFixtures::modelName (uint32_t modelId)
{
    return "RKV-" + hexId (modelId);
}

std::string ServerFixtures::modelVersionList (const std::vector<ModelVersion>& models)
{
    std::string text = R"({"models":[)";
    // The comma goes before each entry but the first, so an empty vector gives {"models":[]}.
    for (size_t i = 0; i < models.size(); ++i)
        text += std::string (i > 0 ? "," : "") + R"({"modelId":")" + hexId (models[i].modelId) +
                R"(","modelVersion":")" + models[i].version + R"(","update":)" +
                (models[i].update ? "true" : "false") + "}";
    return text + "]}";
}

std::string ServerFixtures::catalogue (const std::vector<uint32_t>& modelIds)
{
    std::string text = R"({"models":[)";
    for (size_t i = 0; i < modelIds.size(); ++i)
        text += std::string (i > 0 ? "," : "") + R"({"modelId":")" + hexId (modelIds[i]) +
                R"(","modelName":")" + modelName (modelIds[i]) + R"(","editor":true,"effects":[]})";
    return text + "]}";
}

std::string ServerFixtures::emulatableModelList (uint32_t modelId, const std::string& identityUrl)
{
    return R"({"models":[{"modelId":")" + hexId (modelId) + R"(","modelName":")" + modelName (modelId) +
           R"(","jpegImage":"http://127.0.0.1/model.jpg","identityInfo":")" + identityUrl +
           R"(","allPatch":"http://127.0.0.1/patches.zip"}]})";
}

void ServerFixtures::fill (ServerConnection& connection, const std::vector<ModelVersion>& versions,
                           const std::vector<uint32_t>& catalogueIds, uint32_t emulatedModelId)
{
    connection.processModelVersion (juce::String (modelVersionList (versions)), false, true);
    connection.processServerInfo (juce::String (catalogue (catalogueIds)), false);

    // The URL in the list ends in the same name under which the identity file is saved just below.
    Cache::Save ("EmulatableModel7_1.lst", juce::String (emulatableModelList (
                                               emulatedModelId, "http://127.0.0.1/" + identityFileName)));
    Cache::Save (identityFileName, identityFile());
}
