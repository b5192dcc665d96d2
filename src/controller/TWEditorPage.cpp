#include "controller/TW.h"

#include "constants/Timing.h"
#include "constants/Utilities.h"
#include "controller/TWCommandIds.h"

#include <algorithm>
#include <stdexcept>

namespace
{
using TWCommandIds::fxEditPatchDump;
using TWCommandIds::fxParamInfo;

/** All slots of the editing patch. */
constexpr uint8_t allSlots = 255;

CommandRequest request (uint64_t id, int timeoutMs = 0)
{
    CommandRequest r;
    r.commandId = id;
    if (timeoutMs > 0)
        r.timeoutMs = (uint32_t) timeoutMs;
    return r;
}
} // namespace

void TW::EnterEditorPage()
{
    const auto& timing = Timing::get();
    try
    {
        // What the editor changes is compared with, and reset to, the patch as it is now.
        if (!isEmbedded())
            saveUneditedCopy();

        // Read again only after the installed effects changed.
        if (!withModel ([] (const ControllerModel& m) { return m.paramInfoLoaded; }))
        {
            disableHwUi (true);
            executeCommand (request (fxParamInfo, timing.editorParamInfoTimeoutMs));
            withModel ([] (ControllerModel& m) { m.paramInfoLoaded = true; });
            disableHwUi (false);
        }

        executeCommand (request (TWCommandIds::exitAsyncMode, timing.editorCommandTimeoutMs));
        executeCommand (request (fxEditPatchDump));
        requestFxDisplayParams (allSlots, false, 0);

        withModel ([] (ControllerModel& m) { m.editorPageActive = true; });
    }
    catch (const std::exception& e)
    {
        // The page shows what it has; the device stays as the failed step left it.
        debugLog ("%s", e.what());
    }
}

void TW::LeaveEditorPage()
{
    if (!isEmbedded())
    {
        notify ([] (TonewrightDeviceDelegate* d) { d->editorPageLeft(); });
        try
        {
            executeCommandChecked (request (TWCommandIds::enterAsyncMode));
        }
        catch (const std::exception& e)
        {
            debugLog ("%s", e.what());
        }
    }

    // The editor no longer controls the device, whatever it answered.
    withModel ([] (ControllerModel& m) { m.editorPageActive = false; });
}
