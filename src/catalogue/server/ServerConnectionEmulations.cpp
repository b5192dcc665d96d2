// The emulation downloads of ServerConnection: the list of models the device can emulate, and per
// model its picture, identity file and initial patch set, fetched into the cache.

#include "catalogue/server/Cache.h"
#include "catalogue/server/Downloads.h"
#include "catalogue/server/ServerConnection.h"
#include "constants/ServerLocations.h"
#include "constants/Utilities.h"

#include <algorithm>

namespace
{
// The cache key of the unpacked patch set: the archive's file name with the extension "bin".
std::string patchSetKey (const std::string& allPatch)
{
    const auto name = fileNameFromPath (allPatch);
    const auto dot = name.rfind ('.');
    return (dot == std::string::npos ? name : name.substr (0, dot)) + ".bin";
}
} // namespace

std::future<bool> ServerConnection::DownloadEmulations()
{
    auto promise = std::make_shared<std::promise<bool>>();
    auto result = promise->get_future();

    std::lock_guard<std::mutex> guard (emulationRunsLock);
    emulationRuns.erase (
        std::remove_if (emulationRuns.begin(), emulationRuns.end(),
                        [] (const std::future<void>& run)
                        { return run.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }),
        emulationRuns.end());

    // Kept until it has ended, so that it never outlives the connection; the caller waits on its own
    // future, which the run fulfils.
    emulationRuns.push_back (std::async (
        std::launch::async,
        [this, promise]
        {
            try
            {
                promise->set_value (isServerReachable() ? downloadEmulations() : readCachedEmulations());
            }
            catch (...)
            {
                promise->set_exception (std::current_exception());
            }
        }));
    return result;
}

bool ServerConnection::downloadEmulations()
{
    // One run at a time: a run's model tasks work on the records of the list in place.
    std::lock_guard<std::mutex> run (emulationRunLock);

    try
    {
        processEmulatableModels (fetchText (deviceFolderUrl(), emulatableModelListName));
    }
    catch (...)
    {
        return false;
    }

    // The tasks write into the cache folder at once; two that both find it missing cannot both make it.
    juce::File (
        juce::String::fromUTF8 ((getDataFolder (Cache::ContentType::Library) + cacheFolderName).c_str()))
        .createDirectory();

    std::vector<std::future<void>> tasks;
    for (auto* model : getAllEmulatableModels())
    {
        try
        {
            tasks.push_back (
                std::async (std::launch::async, [this, model] { downloadEmulationFiles (*model); }));
        }
        catch (const std::system_error&)
        {
            model->available = false;
        }
    }
    for (auto& task : tasks)
        task.wait();
    return true;
}

void ServerConnection::downloadEmulationFiles (EmulatableModel& model)
{
    try
    {
        fetchBinary (model.jpegImage, true);
        fetchBinary (model.identityInfo, false);
        downloadAndUnzip (*this, model.allPatch,
                          getDataFolder (Cache::ContentType::Library) + cacheFolderName + model.localFile);
    }
    catch (...)
    {
        model.available = false;
    }
}

bool ServerConnection::readCachedEmulations()
{
    std::lock_guard<std::mutex> run (emulationRunLock);
    try
    {
        processEmulatableModels (Cache::LoadString (emulatableModelListName, Cache::ContentType::Library));
        return true;
    }
    catch (...)
    {
        debugLog ("Unable to read cached emulations.");
        return false;
    }
}

void ServerConnection::processEmulatableModels (juce::String text)
{
    if (text.isEmpty())
        throw ServerStatus::Failed;

    // Replaced records are kept, not freed: pointers handed out stay valid for the process's life.
    const auto retire = [this] (std::vector<std::unique_ptr<EmulatableModel>> fresh)
    {
        std::lock_guard<std::mutex> guard (listsLock);
        for (auto& old : emulatableModels)
            retiredEmulatableModels.push_back (std::move (old));
        emulatableModels = std::move (fresh);
    };
    retire ({});

    const auto parsed = juce::JSON::parse (text);
    const auto* models = parsed["models"].getArray();
    if (models == nullptr)
    {
        debugLog ("WARNING: Unable to parse model version JSON!");
        return;
    }

    std::vector<std::unique_ptr<EmulatableModel>> list;
    for (const auto& entry : *models)
    {
        uint32_t id = 0;
        try
        {
            id = (uint32_t) std::stoul (entry["modelId"].toString().toStdString(), nullptr, 16);
        }
        catch (const std::logic_error&)
        {
            continue;
        }

        auto model = std::make_unique<EmulatableModel>();
        model->modelId = id;
        model->modelName = entry["modelName"].toString().toStdString();
        model->jpegImage = entry["jpegImage"].toString().toStdString();
        model->identityInfo = entry["identityInfo"].toString().toStdString();
        model->allPatch = entry["allPatch"].toString().toStdString();
        model->localFile = patchSetKey (model->allPatch);

        // Each of these becomes a file name in the cache; the model name one in the emulation backups.
        if (!acceptName (model->modelName, "emulatable model") ||
            !acceptName (fileNameFromPath (model->jpegImage), "model picture") ||
            !acceptName (fileNameFromPath (model->identityInfo), "identity file") ||
            !acceptName (model->localFile, "patch set"))
            continue;

        list.push_back (std::move (model));
    }
    retire (std::move (list));
}

std::vector<EmulatableModel*> ServerConnection::getEmulatableModels() const
{
    std::lock_guard<std::mutex> guard (listsLock);
    std::vector<EmulatableModel*> available;
    for (const auto& model : emulatableModels)
        if (model->available)
            available.push_back (model.get());
    return available;
}

std::vector<EmulatableModel*> ServerConnection::getAllEmulatableModels() const
{
    std::lock_guard<std::mutex> guard (listsLock);
    std::vector<EmulatableModel*> all;
    for (const auto& model : emulatableModels)
        all.push_back (model.get());
    return all;
}
