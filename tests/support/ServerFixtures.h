#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ServerConnection;

/**
    What the maker's server says about the devices the host connects to, as the server writes its
    lists: the model-version list, the catalogue of models (without effects, so nothing is fetched),
    and the emulatable models with each one's identity file. A test serves them from the loopback
    server or puts them into a connection and its cache at once.

    Threads: none of its own; fill before the host connects.
*/
class ServerFixtures
{
public:
    struct ModelVersion
    {
        uint32_t modelId = 0;
        std::string version = "1.10";
        bool update = false;
    };

    /** The identity file of each emulatable model, as the unit takes it in "MODEL.VRB". */
    static const std::string identityFileName;
    static juce::MemoryBlock identityFile();

    static std::string modelVersionList (const std::vector<ModelVersion>& models);
    /** Models by id, named "RKV-<id in hex>". */
    static std::string catalogue (const std::vector<uint32_t>& modelIds);
    /** One emulatable model with the id, its identity file at identityUrl. */
    static std::string emulatableModelList (uint32_t modelId, const std::string& identityUrl);

    /** The name the catalogue gives a model. */
    static std::string modelName (uint32_t modelId);

    /** Puts the lists into the connection without telling its listeners, and the emulatable models'
        list and identity file into the Library cache, where a connection that cannot reach the server
        reads them. */
    static void fill (ServerConnection& connection, const std::vector<ModelVersion>& versions,
                      const std::vector<uint32_t>& catalogueIds, uint32_t emulatedModelId);
};
