#include "controller/TW.h"

#include "catalogue/server/Cache.h"
#include "catalogue/server/Downloads.h"
#include "catalogue/server/ServerConnection.h"
#include "constants/PlainName.h"
#include "constants/ServerLocations.h"
#include "constants/Timing.h"
#include "constants/Utilities.h"
#include "controller/TWCommandIds.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace
{
using TWCommandIds::disableAudio;
using TWCommandIds::enableAudio;

/** No firmware image comes near this; a larger file is no image of ours. */
constexpr juce::int64 largestImage = (juce::int64) 64 * 1024 * 1024;

[[noreturn]] void fail (const std::string& text)
{
    throw std::runtime_error (text);
}
} // namespace

void TW::updateFirmware()
{
    const auto version = server.getModelVersionInfo (getDeviceId());
    auto* model = getCurrentModel();
    if (version.modelVersion.empty() || model == nullptr)
        return;

    setState (DeviceState::UpdatingFirmware);
    notify ([] (TonewrightDeviceDelegate* d)
            { d->progressChanged (TonewrightDeviceDelegate::Progress::started, 0.0f); });

    const auto& timing = Timing::get();
    const auto modelName = model->modelName;
    const auto imageName = modelName + ".VFW";
    bool uploading = false;
    try
    {
        // The records' loaders use the connection the download needs; they get a while to finish.
        // A record whose load never started is not waited for.
        const auto giveUp =
            std::chrono::steady_clock::now() + std::chrono::milliseconds (timing.effectLoadWaitMs.load());
        for (const auto* effect : getInstalledEffects())
            while (!effect->isLoadFinished() && effect->loadState.load() != VfxEffect::notLoaded &&
                   std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for (std::chrono::milliseconds (timing.effectLoadPollMs.load()));

        // The name becomes a local file name and a device file name.
        if (!isPlainName (modelName))
            fail ("ERROR updating firmware : not a plain model name - " + modelName);

        const auto archive = modelName + ".zip";
        const auto local = getDataFolder (Cache::ContentType::Library) + imageName;
        const auto files = downloadAndUnzip (server, firmwareUpdateUrl() + archive, local);
        if (files.isEmpty())
        {
            const auto text = "WARNING: no update files found in: " + archive;
            addError (text);
            fail (text);
        }
        if (files.size() != 1)
            fail ("ERROR updating firmware : more than one file in " + archive);

        // Only one whole image of a sane size goes to the device.
        const juce::File image (files[files.size() - 1]);
        const auto size = image.getSize();
        if (!image.existsAsFile() || size <= 0 || size > largestImage)
            fail ("ERROR updating firmware : no usable image in " + archive);

        CommandRequest mute;
        mute.commandId = disableAudio;
        executeCommand (mute);

        uploading = true;
        if (!uploadFileToDevice (imageName, image.getFullPathName().toStdString(),
                                 (uint32_t) timing.firmwareUploadTimeoutMs.load()))
            fail ("ERROR updating firmware : unable to write " + imageName);
        return;
    }
    catch (const std::exception& e)
    {
        debugLog ("%s", e.what());
    }

    // Best effort: no part of an image stays on the device, and the device plays again.
    if (uploading)
    {
        try
        {
            CommandRequest unlink;
            unlink.commandId = TWCommandIds::fsUnlink;
            unlink.text = imageName;
            executeCommand (unlink);
        }
        catch (const std::exception& e)
        {
            debugLog ("%s", e.what());
        }
    }
    enableAudioBestEffort();

    notify ([] (TonewrightDeviceDelegate* d)
            { d->progressChanged (TonewrightDeviceDelegate::Progress::failed, 0.0f); });
}
