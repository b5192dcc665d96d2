// The server lists: JSON texts as the archive server (or a cache file) gives them, each handed to
// its processor. The first byte picks the processor.

#include "catalogue/effects/VfxEffect.h"
#include "catalogue/server/ServerConnection.h"
#include "constants/Timing.h"
#include "platform/PlatformFolders.h"

#include <cstddef>
#include <cstdint>

namespace
{
class Listener : public ConnectionListener
{
public:
    void newsReceived (juce::ValueTree news) override
    {
        if (news.getType().toString() != "root")
            __builtin_trap();
    }
};

// The catalogue makes folders and starts module loads; they go to a folder of the fuzzer's own and
// to the built-in server address, which never resolves.
struct Sandbox
{
    Sandbox()
    {
        folder.createDirectory();
        PlatformFolders::setRoot (folder);
        Timing::get().effectLoadPollMs = 1;
    }
    ~Sandbox() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("tw-fuzz-lists", {}, false);
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Sandbox sandbox;
    if (size == 0)
        return 0;

    const auto text = juce::String::createStringFromData (data + 1, (int) size - 1);
    Listener listener;
    ServerConnection connection;
    connection.add (&listener);
    size_t portNames = 0;
    connection.setPortNamesHandler ([&] (std::vector<std::string> names) { portNames = names.size(); });

    try
    {
        switch (data[0] % 6)
        {
            case 0:
                connection.processAppVersion (text, true);
                connection.getAppVersionInfo();
                break;
            case 1:
                connection.processModelVersion (text, true, (data[0] & 8) != 0);
                connection.getModelVersionInfo (0x6E001000);
                break;
            case 2:
                connection.processMIDIPortNames (text);
                break;
            case 3:
                connection.processServerInfo (text, true);
                for (auto* model : connection.getServerModels())
                    if (connection.findModelById (model->modelId) == nullptr)
                        __builtin_trap();
                break;
            case 4:
                connection.processNewsInfo (text, true);
                break;
            default:
                connection.processEmulatableModels (text);
                for (auto* model : connection.getAllEmulatableModels())
                    if (model->localFile.empty() || model->localFile.find ('/') != std::string::npos)
                        __builtin_trap();
                break;
        }
    }
    catch (ServerStatus status)
    {
        if (status != ServerStatus::Failed || text.isNotEmpty())
            __builtin_trap(); // only an empty text is refused
    }

    connection.remove (&listener);
    return 0;
}
