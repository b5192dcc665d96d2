/*
 * Builds the requests that change the device's screen or tuner mode, and answers two display
 * queries from the model. A request names a registered command id and goes out either through
 * executeCommandChecked, whose standard exceptions setAppScreen turns into false, or through
 * sendCommand without a check. The model name and DSP load methods build no request.
 */
#include "controller/TW.h"

#include "catalogue/server/ServerConnection.h"
#include "constants/Utilities.h"
#include "controller/TWCommandIds.h"

namespace
{
constexpr uint64_t appScreenChangeId = 0xF00022;
constexpr uint64_t enterTunerId = 0x640B;
constexpr uint64_t leaveTunerId = 0x640C;
constexpr uint32_t editorScreen = 10;
} // namespace

bool TW::setAppScreen (uint32_t screen, bool wait)
{
    // With no connected device nothing is sent, and the call still counts as a success.
    if (getState() != DeviceState::Connected)
        return true;

    try
    {
        // These screens never send a screen change; embedded mode requests asynchronous mode
        // instead, checked whatever wait says.
        if (screen == 8 || screen == 9 || screen == 11)
        {
            if (isEmbedded())
            {
                CommandRequest request;
                request.commandId = TWCommandIds::enterAsyncMode;
                executeCommandChecked (request);
            }
            return true;
        }
        if (screen == editorScreen)
            return true;

        CommandRequest request;
        request.commandId = appScreenChangeId;
        // A SysEx data byte holds seven bits, so screen 130 would go out as 2.
        request.args[0] = (uint8_t) (screen & 0x7F);
        if (wait)
            executeCommandChecked (request);
        else
            sendCommand (request);
        return true;
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR changing app screen to %u : %s", (unsigned) screen, e.what());
        return false;
    }
}

void TW::setTunerMode (int mode)
{
    if (mode != 0 && mode != 1)
        return;
    CommandRequest request;
    request.commandId = mode == 0 ? enterTunerId : leaveTunerId;
    sendCommand (request);
}

std::string TW::getCurrentModelName() const
{
    const auto* model = getCurrentModel();
    return model != nullptr ? model->modelName : std::string ("---");
}

float TW::getDspLoadPercent (const ClipData& clip) const
{
    const auto capacity = withModel ([] (const ControllerModel& m) { return m.engine.dspCapacity; });
    // Before "FX Product Info" the capacity is unknown; a load cannot be given as a share of nothing.
    if (capacity == 0)
        return 0.0f;

    float sum = 0.0f;
    for (const auto* effect : clip.effects)
    {
        if (effect == nullptr)
            continue;
        // The quotient in single precision, product and sum in double, the sum kept in single.
        const float share = effect->dspLoad / (float) capacity;
        // With capacity 200, loads of 50 and 30 add 25 and 15, giving 40; the sum isn't capped at
        // 100.
        sum = (float) ((double) sum + (double) share * 100.0);
    }
    return sum;
}
