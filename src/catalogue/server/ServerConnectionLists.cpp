// The server lists of ServerConnection: the list processors, which turn each list into the records
// the rest of the system asks for, and the questions they answer.

#include "catalogue/effects/VfxEffect.h"
#include "catalogue/server/Cache.h"
#include "catalogue/server/ServerConnection.h"
#include "catalogue/server/VfxModuleFiles.h"
#include "constants/PlainName.h"
#include "constants/ServerLocations.h"
#include "constants/Timing.h"
#include "constants/Utilities.h"
#include "device/TrackedThreads.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace
{
void throwIfEmpty (const juce::String& text)
{
    if (text.isEmpty())
        throw ServerStatus::Failed;
}

std::string textOf (const juce::var& value)
{
    return value.toString().toStdString();
}

// "modelId" texts: hexadecimal, read as std::stoul reads them and kept as 32 bits.
std::optional<uint32_t> hexId (const juce::var& value)
{
    try
    {
        return (uint32_t) std::stoul (textOf (value), nullptr, 16);
    }
    catch (const std::logic_error&)
    {
        return std::nullopt;
    }
}

// The last part of an address taken as a path, a trailing "/" ignored.
std::string lastPathPart (std::string address)
{
    if (!address.empty() && address.back() == '/')
        address.pop_back();
    return address.substr (address.rfind ('/') == std::string::npos ? 0 : address.rfind ('/') + 1);
}

// The loaders and icon threads of a catalogue unpack into these folders all at once; they are made
// here first, since two threads that both find a folder missing cannot both create it.
void makeFolder (const std::string& path)
{
    juce::File (juce::String::fromUTF8 (path.c_str())).createDirectory();
}

} // namespace

bool ServerConnection::acceptName (const std::string& name, const std::string& what)
{
    if (isPlainName (name))
        return true;
    addError ("Skipped " + what + " with an invalid name: \"" + name + "\"");
    return false;
}

void ServerConnection::processAppVersion (juce::String text, bool notify)
{
    throwIfEmpty (text);
    {
        std::lock_guard<std::mutex> guard (listsLock);
        appVersions.clear();
    }

    const auto parsed = juce::JSON::parse (text);
    const auto* apps = parsed["apps"].getArray();
    if (apps == nullptr)
    {
        debugLog ("WARNING: Unable to parse app version JSON!");
        return;
    }

    std::vector<AppVersionInfo> list;
    for (const auto& app : *apps)
        list.push_back (
            { textOf (app["appName"]), textOf (app["appVersionMac"]), textOf (app["appVersionWin"]) });

    const bool any = !list.empty();
    {
        std::lock_guard<std::mutex> guard (listsLock);
        appVersions = std::move (list);
    }
    if (notify && any)
        tellListeners ([] (ConnectionListener* listener) { listener->appVersionsReceived(); });
}

void ServerConnection::processModelVersion (juce::String text, bool notify, bool clear)
{
    throwIfEmpty (text);
    if (clear)
    {
        std::lock_guard<std::mutex> guard (listsLock);
        modelVersions.clear();
    }

    const auto parsed = juce::JSON::parse (text);
    const auto* models = parsed["models"].getArray();
    if (models == nullptr)
    {
        debugLog ("WARNING: Unable to parse model version JSON!");
        return;
    }

    std::vector<ModelVersionInfo> list;
    {
        std::lock_guard<std::mutex> guard (listsLock);
        list = modelVersions;
    }
    for (const auto& model : *models)
    {
        const auto id = hexId (model["modelId"]);
        if (!id)
            continue;

        // The first entry of an id wins.
        if (std::any_of (list.begin(), list.end(),
                         [&] (const ModelVersionInfo& known) { return known.modelId == *id; }))
            continue;
        list.push_back ({ *id, textOf (model["modelVersion"]), (bool) model["update"] });
    }

    const bool any = !list.empty();
    {
        std::lock_guard<std::mutex> guard (listsLock);
        modelVersions = std::move (list);
    }
    if (notify && any)
        tellListeners ([] (ConnectionListener* listener) { listener->modelVersionsReceived(); });
}

void ServerConnection::processMIDIPortNames (juce::String text)
{
    throwIfEmpty (text);

    const auto parsed = juce::JSON::parse (text);
    const auto* names = parsed.getArray();
    if (names == nullptr)
    {
        debugLog ("WARNING: Unable to parse MIDI ports JSON!");
        return;
    }

    std::vector<std::string> list;
    for (const auto& name : *names)
        list.push_back (textOf (name));
    if (list.empty())
        return;

    std::function<void (std::vector<std::string>)> handler;
    {
        std::lock_guard<std::mutex> guard (portNamesLock);
        handler = portNamesHandler;
    }
    if (!handler)
        return;

    // Like a listener, the handler's failure is its own: the pass goes on.
    try
    {
        handler (std::move (list));
    }
    catch (const std::exception& e)
    {
        addError (std::string ("The MIDI port name handler failed: ") + e.what());
    }
    catch (...)
    {
        addError ("The MIDI port name handler failed");
    }
}

void ServerConnection::processServerInfo (juce::String text, bool notify)
{
    throwIfEmpty (text);

    // The module parsers read the language from the cache this refreshes, so that no thread that
    // parses ever waits on the listeners.
    IsEnglish();

    const auto library = getDataFolder (Cache::ContentType::Library);
    makeFolder (library + "SVG");

    const auto parsed = juce::JSON::parse (text);
    if (const auto* models = parsed["models"].getArray())
    {
        for (const auto& entry : *models)
        {
            const auto id = hexId (entry["modelId"]);
            if (!id || findModelById (*id) != nullptr)
                continue;

            ServerModelInfo model;
            model.modelId = *id;
            model.modelName = textOf (entry["modelName"]);
            model.jpegImage = textOf (entry["jpegImage"]);
            model.editor = (bool) entry["editor"];
            model.patch = (bool) entry["patch"];
            model.coloricon_url = textOf (entry["coloricon_url"]);
            model.coloricon_extension = textOf (entry["coloricon_extension"]);
            model.ir_processload = (float) (double) entry["ir_processload"];

            // The name is kept as the server sent it, whatever it is: the model is still found by its
            // id. Code that makes a file name of it checks it first (isPlainName).
            debugLog ("Processing data for model %s [0x%X] <icon: %s, colorIconUrl: %s>",
                      model.modelName.c_str(), model.modelId, model.coloricon_extension.c_str(),
                      model.coloricon_url.c_str());

            const auto iconFolder = lastPathPart (model.coloricon_url);
            const bool deviceIcons = model.coloricon_extension == "VKM" &&
                                     acceptName (iconFolder, "icon folder of model " + model.modelName);
            if (deviceIcons)
                makeFolder (library + "VKM/" + iconFolder);

            if (const auto* effects = entry["effects"].getArray())
                for (const auto& effect : *effects)
                    addCatalogueEffect (model, effect, iconFolder, deviceIcons);

            std::lock_guard<std::mutex> guard (listsLock);
            serverModels.push_back (std::move (model));
        }
    }

    waitForCatalogueLoads();

    if (notify)
        tellListeners ([] (ConnectionListener* listener) { listener->serverInfoReceived(); });
}

void ServerConnection::addCatalogueEffect (ServerModelInfo& model, const juce::var& entry,
                                           const std::string& iconFolder, bool deviceIcons)
{
    // Without a file name an entry would match every record; with a name that is not plain its
    // module would be fetched to a path outside the library.
    const auto fileName = textOf (entry["fileName"]);
    const auto dot = fileName.rfind ('.');
    if (!acceptName (dot == std::string::npos ? fileName : fileName.substr (0, dot), "effect module"))
        return;

    const auto versionText = entry["version"].toString();
    auto* record = model.effects.getOrCreate (fileName, versionStringToInt (versionText));

    // A record that an earlier entry (another model's, or an earlier list's) has set up keeps that
    // entry's data: its loader and icon fetch read it while they run, and a finished record is the
    // module as it was loaded. Only a record that nothing has started yet takes this entry's.
    const bool fresh = record->loadState.load() == VfxEffect::notLoaded;
    if (fresh)
    {
        record->version = versionStringToInt (versionText);
        record->versionText = versionText.toStdString();
        record->fileName = fileName;
        record->icon.iconExtension = model.coloricon_extension;
        record->icon.iconUrl = model.coloricon_url;
        record->icon.iconFolder = iconFolder;

        try
        {
            record->expectedId = (uint32_t) std::stol (textOf (entry["type"]), nullptr, 16);
        }
        catch (const std::logic_error&)
        {
        }

        const auto typeName = textOf (entry["typename"]);
        if (!typeName.empty())
            record->name = typeName;
    }

    try
    {
        if (fresh && deviceIcons)
            VfxEffect::workers().start ([this, record] { ensureIconFile (*this, *record); });
        record->startLoading (this);
    }
    catch (const std::system_error& e)
    {
        addError (e.what());
    }
}

void ServerConnection::waitForCatalogueLoads()
{
    // The models stay where they are (the catalogue only grows); their lists are read under the
    // registry lock, since lookups on other threads add to them.
    std::vector<const ServerModelInfo*> models;
    {
        std::lock_guard<std::mutex> guard (listsLock);
        for (const auto& model : serverModels)
            models.push_back (&model);
    }
    std::vector<VfxEffect*> records;
    for (const auto* model : models)
    {
        const auto effects = model->effects.snapshot();
        records.insert (records.end(), effects.begin(), effects.end());
    }

    // Every load ends by itself, its downloads being bounded; the limit here only keeps a pass from
    // hanging on one that does not. A stop gives up at once.
    const auto start = std::chrono::steady_clock::now();
    for (auto* record : records)
    {
        while (!record->isLoadFinished())
        {
            if (isStopping())
                throw ServerStatus::Failed;
            if (std::chrono::steady_clock::now() - start >
                std::chrono::milliseconds (Timing::get().effectLoadWaitMs.load()))
            {
                addError ("Effect modules still loading after the wait for the catalogue");
                return;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (Timing::get().effectLoadPollMs.load()));
        }
    }

    // Loads cut off by a stop end as failed; that says nothing of the catalogue.
    if (isStopping())
        throw ServerStatus::Failed;
}

void ServerConnection::processNewsInfo (juce::String text, bool notify)
{
    throwIfEmpty (text);

    juce::ValueTree root ("root");
    root.setProperty ("name", "root", nullptr);

    const auto parsed = juce::JSON::parse (text);
    if (const auto* models = parsed["models"].getArray())
    {
        for (const auto& entry : *models)
        {
            juce::ValueTree model ("ModelTree");
            model.setProperty ("modelid", (int) entry["modelId"].toString().getHexValue32(), nullptr);
            model.setProperty ("name", entry["modelName"].toString(), nullptr);

            if (const auto* updates = entry["LatestUpdate"].getArray())
            {
                const juce::var first = updates->isEmpty() ? juce::var() : updates->getReference (0);
                juce::ValueTree latest ("LatestUpdate");
                latest.setProperty ("name", juce::translate ("LATEST UPDATE"), nullptr);
                juce::ValueTree date ("UpdateDate");
                date.setProperty ("name", first["date"].toString(), nullptr);
                date.setProperty ("url", first["url"].toString(), nullptr);
                latest.appendChild (date, nullptr);
                model.appendChild (latest, nullptr);
                model.setProperty ("defaultUrl", first["url"].toString(), nullptr);
            }

            // Both patch groups have the one type; their names tell them apart.
            const std::pair<const char*, const char*> groups[] = {
                { "CreatorPatches", "CREATOR PATCHES" }, { "FactoryPatches", "VORN FACTORY PATCHES" }
            };
            for (const auto& [key, title] : groups)
            {
                if (const auto* patches = entry[key].getArray())
                {
                    juce::ValueTree group ("CreatorPatchesTree");
                    group.setProperty ("name", juce::translate (title), nullptr);
                    for (const auto& patch : *patches)
                    {
                        juce::ValueTree item ("Patch");
                        item.setProperty ("name", patch["name"].toString(), nullptr);
                        item.setProperty ("url", patch["url"].toString(), nullptr);
                        group.appendChild (item, nullptr);
                    }
                    model.appendChild (group, nullptr);
                }
            }
            root.appendChild (model, nullptr);
        }
    }

    if (notify)
        tellListeners ([&root] (ConnectionListener* listener)
                       { listener->newsReceived (root.createCopy()); });
}

//==============================================================================

AppVersionInfo ServerConnection::getAppVersionInfo() const
{
    std::lock_guard<std::mutex> guard (listsLock);
    // Another application's entry says nothing of this one's version.
    for (const auto& app : appVersions)
        if (app.appName == serverAppName)
            return app;
    return {};
}

ModelVersionInfo ServerConnection::getModelVersionInfo (uint32_t modelId) const
{
    std::lock_guard<std::mutex> guard (listsLock);
    for (const auto& model : modelVersions)
        if (model.modelId == modelId)
            return model;
    return {};
}

ServerModelInfo* ServerConnection::findModelById (uint32_t modelId)
{
    std::lock_guard<std::mutex> guard (listsLock);
    for (auto& model : serverModels)
        if (model.modelId == modelId)
            return &model;
    return nullptr;
}

ServerModelInfo* ServerConnection::findModelByName (const std::string& name)
{
    std::lock_guard<std::mutex> guard (listsLock);
    for (auto& model : serverModels)
        if (model.modelName == name)
            return &model;
    return nullptr;
}

std::vector<ServerModelInfo*> ServerConnection::getServerModels()
{
    std::lock_guard<std::mutex> guard (listsLock);
    std::vector<ServerModelInfo*> models;
    for (auto& model : serverModels)
        models.push_back (&model);
    return models;
}

bool ServerConnection::IsEnglish()
{
    std::string language = "en";
    tellListeners ([&language] (ConnectionListener* listener) { listener->getLanguage (language); });
    const bool english = language == "en";
    englishCached = english;
    return english;
}

void ServerConnection::setPortNamesHandler (std::function<void (std::vector<std::string>)> handler)
{
    std::lock_guard<std::mutex> guard (portNamesLock);
    portNamesHandler = std::move (handler);
}

void ServerConnection::finishBackgroundWork()
{
    {
        std::lock_guard<std::mutex> guard (emulationRunsLock);
        for (auto& run : emulationRuns)
            run.wait();
        emulationRuns.clear();
    }
    VfxEffect::joinWorkers();
}
