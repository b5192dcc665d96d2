/*
 * Builds the table of every exchange with the device and loads it into the command queue. Each row
 * gives a name, an id, request and reply templates and a handler that may be empty; a small
 * builder turns the row into a Command, tags it with its list and hands back a reference through
 * which some rows set further flags. The finished table is moved out to the caller, and
 * registration copies it row by row into the CommandManager. Row order counts for the listeners,
 * which are offered messages in that order, and registration must be over before the first request
 * and before MIDI input starts.
 */
#include "device/CommandRegistry.h"

#include "device/CommandManager.h"
#include "device/DeviceMessages.h"

namespace
{
using Templates = std::vector<SysExMessage>;

// Every builder method ends in add, so the rows lie in call order with requests and listeners
// mixed; only the list tag tells them apart when they are registered.
class Registry
{
public:
    explicit Registry (const CommandHandlers& h)
        : handlers (h)
    {
    }

    // The handler letters of the protocol table.
    Command::Handler C() const { return handlers.commandReceived; }
    Command::Handler F() const { return handlers.filesystemCommandReceived; }
    Command::Handler X() const { return handlers.fxCommandReceived; }
    Command::Handler P() const { return handlers.patchCommandReceived; }
    Command::Handler L() const { return handlers.linuxCommandReceived; }
    // For exchanges in which no handler reads the reply or fills a request: the run's result alone
    // tells the sender how it went.
    static Command::Handler none() { return {}; }

    // Goes to the request list, so its reply template counts only while a run of this command is
    // under way. The same message at any other time is left to the listener commands.
    Command& single (const char* name, uint64_t id, const SysExMessage& request, const SysExMessage& reply,
                     Command::Handler handler)
    {
        return add (CommandList::Requests, Command (name, id, request, reply, std::move (handler)));
    }

    // With no reply template there is nothing to wait for after sending. The list can be chosen
    // because one send-only row sits among the listeners; findCommand still reaches it there,
    // since it searches that list after the requests.
    Command& noResponse (const char* name, uint64_t id, const SysExMessage& request,
                         CommandList list = CommandList::Requests)
    {
        return add (list, Command (name, id, request, none()));
    }

    // The two lists need not be equally long: FX Param Info has two requests and three replies,
    // Patch Get Selected one request and three replies.
    Command& multiStep (const char* name, uint64_t id, const Templates& requests, const Templates& replies,
                        Command::Handler handler)
    {
        return add (CommandList::Requests, Command (name, id, requests, replies, std::move (handler)));
    }

    // The empty request list means there is nothing to send. The running command is offered a
    // message first, so a listener that shares a reply template with a request, as IR Info
    // Listener does with IR Info Request, sees only what the run leaves.
    Command& listener (const char* name, uint64_t id, const Templates& replies, Command::Handler handler)
    {
        return add (CommandList::Listeners, Command (name, id, Templates{}, replies, std::move (handler)));
    }

    std::vector<RegisteredCommand> commands;

private:
    // Returns the stored row, not a copy, so flags set through the reference end up in the table.
    // The reference holds only while the vector does not reallocate.
    Command& add (CommandList list, Command command)
    {
        commands.push_back ({ list, std::move (command) });
        return commands.back().command;
    }

    // A reference, so the caller's handlers must outlive this builder. The accessors return
    // handlers by value, so each row carries its own.
    const CommandHandlers& handlers;
};

// Parameter messages carry 0, module, parameter number and then the value: two queued requests that
// differ only in the value address the same parameter, so the queue may send only the later one.
void carriesParameterValue (Command& command)
{
    // Tells the queue which argument bytes are the value. With arguments 0, 2, 3, 40 waiting, a
    // later 0, 2, 3, 41 replaces it, as both address module 2, parameter 3; 0, 2, 4, 41 addresses
    // another parameter and leaves it in place. A request with noCollapse set is never skipped.
    command.valueArgs = Command::parameterValueArgs;
}
} // namespace

std::vector<RegisteredCommand> deviceCommands (const CommandHandlers& handlers)
{
    Registry r (handlers);
    const auto& ack = respondenceMessage;
    const auto& msb = bankSelectMsbMessage;
    const auto& lsb = bankSelectLsbMessage;
    const auto& pc = programChangeMessage;
    const auto& dump = editPatchDumpReply;
    const auto& patchData = patchDataMessage;
    const auto& param = paramChangeMessage;
    const auto& param2 = paramChange2Message;

    // One slot for each row, 68 requests and 26 listeners, so no add reallocates and every
    // returned reference stays valid until the table is moved out. Raise the number with each new
    // row to keep this true.
    r.commands.reserve (94);

    // Identity, modes, audio and capabilities
    r.single ("Identity", 0x6, identityRequest, identityReply, r.C());
    r.single ("Enter Async mode", 0x52, enterAsyncModeMessage, ack, r.none());
    r.single ("Enter Sync mode", 0x50, enterSyncModeRequest, ack, r.none());
    r.single ("Exit Async mode", 0x53, exitAsyncModeMessage, ack, r.none());
    r.single ("Exit Sync mode", 0x51, exitSyncModeRequest, ack, r.none());
    r.single ("Enable Audio", 0x57, enableAudioRequest, ack, r.none());
    r.single ("Disable Audio", 0x56, disableAudioRequest, ack, r.none());
    r.single ("Support VFX", 0x55, supportVfxRequest, supportVfxReply, r.C());
    r.single ("Support Patch", 0x48, supportPatchRequest, supportPatchReply, r.C());
    r.single ("Enable UI", 0x640F, enableUiMessage, ack, r.none());
    r.single ("Disable UI", 0x640E, disableUiMessage, ack, r.none());

    // The device's flash file system
    r.multiStep ("FFS InfoRead", 0x6011, { fsInfoReadRequest, fsAckMessage },
                 { fsDataReply, fsResultMessage }, r.F());
    r.multiStep ("FFS GetDescriptor", 0x6002, { fsGetDescriptorRequest, fsAckMessage },
                 { fsDataReply, fsResultMessage }, r.F());
    r.multiStep ("FFS Find", 0x6025, { fsFindRequest, fsAckMessage, fsFindEndRequest },
                 { fsDataReply, fsResultMessage, fsResultMessage }, r.F())
        .repeatIndex = 1;
    // Read and FFS Write share their replies and the open and close around the transfer. They
    // differ in the third request, fsReadRequest here and fsWriteMessage there, and in
    // repeatIndex, 3 here and 1 there.
    r.multiStep ("FFS Read", 0x6022,
                 { fsOpenRequest, fsAckMessage, fsReadRequest, fsAckMessage, fsCloseMessage },
                 { fsDataReply, fsResultMessage, fsDataReply, fsResultMessage, fsResultMessage }, r.F())
        .repeatIndex = 3;
    r.multiStep ("FFS Space", 0x6029, { fsSpaceRequest, fsAckMessage }, { fsDataReply, fsResultMessage },
                 r.F());
    r.single ("FFS Unlink", 0x6024, fsUnlinkRequest, fsResultMessage, r.none());
    r.multiStep ("FFS Write", 0x6023,
                 { fsOpenRequest, fsAckMessage, fsWriteMessage, fsAckMessage, fsCloseMessage },
                 { fsDataReply, fsResultMessage, fsDataReply, fsResultMessage, fsResultMessage }, r.F())
        .repeatIndex = 1;
    r.single ("FFS Flush", 0x6009, fsFlushRequest, fsAckMessage, r.none());
    {
        // The roles are turned round against FFS Write: fsWriteMessage and fsCloseMessage arrive
        // as replies, and the data and result messages are what we send. Five requests face four
        // replies, so no reply follows the closing result. The row is held by name because two
        // flags are set on it.
        auto& rewrite =
            r.multiStep ("Rewrite Effects", 0x6004,
                         { fsDataRequest, fsResultMessage, fsDataRequest, fsResultMessage, fsResultMessage },
                         { fsAckReply, fsWriteMessage, fsAckReply, fsCloseMessage }, r.F());
        rewrite.repeatIndex = 3;
        rewrite.noResponse = true;
    }

    // The effect engine
    r.single ("FX Product Info", 0x6411, fxProductInfoRequest, fxProductInfoReply, r.X());
    r.multiStep ("FX Param Info", 0x6404, { fxParamInfoRequest, fxParamInfoDataRequest },
                 { ack, fxParamInfoDataReply, fxParamInfoEndReply }, r.X())
        .repeatIndex = 2;
    r.single ("FX Global Data", 0x640A, fxGlobalDataRequest, fxGlobalDataReply, r.X());
    r.multiStep ("FX Edit Patch Dump", 0x6413, { editPatchDumpRequest, ack }, { dump }, r.X());
    r.single ("FX Display Param", 0x6402, fxDisplayParamRequest, fxDisplayParamReply, r.X());

    // Patches
    r.single ("Patch Info", 0x44, patchInfoRequest, patchInfoReply, r.P());
    r.single ("Patch Load", 0x46, patchLoadRequest, patchData, r.P());
    // The patch data travels between switching audio off and on again, each step answered by an
    // acknowledgement. Keep the order: a run that ends early never sends the enabling request.
    r.multiStep ("Patch Write", 0x45, { disableAudioRequest, patchData, enableAudioRequest },
                 { ack, ack, ack }, r.P())
        .repeatIndex = 2;
    r.single ("Patch Write Only", 0x45B, patchData, ack, r.P());
    // The same bracket as Patch Write, but with the device's UI disabled around the data instead
    // of its audio.
    r.multiStep ("Patch Import Clipboard", 0x45A, { disableUiMessage, patchData, enableUiMessage },
                 { ack, ack, ack }, r.P());
    r.noResponse ("Patch Select", 0x28, patchSelectRequest);
    r.multiStep ("Patch Get Selected", 0x33, { patchGetSelectedRequest }, { msb, lsb, pc }, r.P());
    // Sends and expects the same three messages. Clearing stepwise keeps the requests from being
    // sent as follow-ups one step at a time.
    r.multiStep ("Patch Select Editor", 0xB0C0, { msb, lsb, pc }, { msb, lsb, pc }, r.P()).stepwise = false;

    // Parameter changes, in the first form (64 03) and the second-generation form (64 20)
    carriesParameterValue (r.single ("Patch Param Change", 0x6403, param, dump, r.P()));
    carriesParameterValue (r.single ("Patch Param Change 2", 0x26403, param2, dump, r.P()));
    r.listener ("Patch Param Change Listen", 0x6403D, { param }, r.P());
    r.listener ("Patch Param Change 2 Listen", 0x26403D, { param2 }, r.P());
    {
        // Both requests use one template, but a CommandRequest fills only the first one's
        // placeholders, so the values of the second are the handler's to supply. One dump answers
        // the pair.
        auto& typeChange =
            r.multiStep ("Patch Param Type Change", 0x6403C, { param, param }, { dump }, r.P());
        typeChange.stepwise = false;
        carriesParameterValue (typeChange);
        auto& typeChange2 =
            r.multiStep ("Patch Param Type Change 2", 0x26403C, { param2, param2 }, { dump }, r.P());
        typeChange2.stepwise = false;
        carriesParameterValue (typeChange2);
    }
    // Request and reply share a template. During the run the answer goes to this command; one that
    // comes after the time-out goes to the listeners, where Patch Param Change Listen has the same
    // template.
    carriesParameterValue (r.single ("Patch Param Scroll", 0x6403A, param, param, r.P()));
    carriesParameterValue (r.single ("Patch Param Scroll 2", 0x26403A, param2, param2, r.P()));
    carriesParameterValue (r.noResponse ("Patch Param FSW", 0x6403E, param));
    carriesParameterValue (r.noResponse ("Patch Param FSW 2", 0x26403E, param2));
    // There is no reply to match, yet a handler is given, since it also prepares the second
    // request. The run can complete only by its last request.
    carriesParameterValue (r.multiStep ("Patch Param Edit", 0x6403B, { param, param }, {}, r.P()));
    carriesParameterValue (r.multiStep ("Patch Param Edit 2", 0x26403B, { param2, param2 }, {}, r.P()));
    // Takes the dumps that no run claims, including a late answer to a parameter change that has
    // timed out.
    r.listener ("Patch Change Listen", 0x6412, { dump }, r.P());
    r.listener ("Patch Selection Listen", 0xB0C0A, { msb, lsb, pc }, r.P());
    r.multiStep ("Patch Save", 0x640D, { patchSaveRequest }, { patchData, msb, lsb, pc }, r.P());
    r.listener ("Patch Dump", 0x45C, { patchData }, r.P());

    // Tuner
    r.noResponse ("Enter Tuner", 0x640B, enterTunerMessage);
    r.noResponse ("Leave Tuner", 0x640C, leaveTunerMessage);
    r.listener ("Enter Tuner Listener", 0x640BA, { enterTunerMessage }, r.C());
    r.listener ("Leave Tuner Listener", 0x640CA, { leaveTunerMessage }, r.C());
    r.listener ("Tuner Data LSB", 0x6200, { tunerDataLsbReply }, r.C());
    r.listener ("Tuner Data MSB", 0x6300, { tunerDataMsbReply }, r.C());

    // Emulation, reset and initialisation
    r.single ("Emulation Model", 0x58, emulationModelRequest, emulationModelReply, r.C());
    r.noResponse ("Emulation Model Send", 0x583, emulationModelSendRequest);
    r.single ("Emulation Model Sub Ready", 0x584, emulationModelSubReadyRequest, ack, r.none());
    r.single ("Emulation Model Sub Check", 0x585, emulationModelSubCheckRequest, emulationModelSubCheckReply,
              r.C());
    r.noResponse ("Reset Maschine", 0x59, resetMachineRequest);
    r.noResponse ("All Initialize", 0x5A, allInitializeRequest);
    // Gets the acknowledgements that no running command takes, for instance one arriving after its
    // run has ended.
    r.listener ("Respondence", 0x0, { ack }, r.C());
    r.noResponse ("Respondence Send", 0xF00032, ack);

    // Versions, start-up mode, screens, song lists and impulse responses
    r.single ("Version Request", 0xF00006, versionRequest, versionReply, r.C());
    r.single ("Enter Startup Mode", 0xF00016, enterStartupModeRequest, ack, r.none());
    r.single ("Exit Startup Mode", 0xF00017, exitStartupModeRequest, ack, r.none());
    r.single ("App Screen Change", 0xF00022, appScreenChangeRequest, ack, r.none());
    r.single ("Songlist Name Request", 0xF00018, songlistNameRequest, songlistNameMessage, r.L());
    r.single ("IR Info Request", 0xF0001A, irInfoRequest, irInfoReply, r.L());
    r.listener ("IR Info Listener", 0xF1001A, { irInfoReply }, r.L());
    r.single ("AdvancedIR Info Request", 0xF00042, advancedIrInfoRequest, advancedIrInfoReply, r.L());
    r.listener ("AdvancedIR Info Listener", 0xF10043, { advancedIrInfoReply }, r.L());

    // Device notifications and the remaining device functions
    r.listener ("Preselect Patch", 0xF00030, { preselectPatchReply }, r.L());
    r.listener ("Enter Async mode Listener", 0xF00034, { enterAsyncModeMessage }, r.L());
    r.listener ("Exit Async mode Listener", 0xF00035, { exitAsyncModeMessage }, r.L());
    r.listener ("Scan All Efx Prm Info Listener", 0xF00033, { scanAllEfxPrmInfoReply }, r.L());
    // Sends the template that Songlist Name Request receives, so the one message format serves
    // both directions.
    r.single ("Songlist Name Set", 0xF00036, songlistNameMessage, ack, r.L());
    r.single ("Pedal Calibration", 0xF00023, pedalCalibrationRequest, ack, r.none());
    r.single ("Patch Delete", 0xF0001F, patchDeleteRequest, patchData, r.P());
    r.single ("Bank Delete", 0xF0001E, bankDeleteRequest, bankDeleteReply, r.none());
    r.single ("Start IR Load", 0xF00021, startIrLoadRequest, ack, r.none());
    r.single ("Analyze IR", 0xF00027, analyzeIrRequest, ack, r.none());
    r.listener ("Rhythm Looper Info", 0xF0002B, { rhythmLooperInfoReply }, r.L());
    r.single ("All Init Done", 0xF00029, allInitDoneRequest, ack, r.none());
    r.listener ("Enter Tap Mode", 0xF00024, { enterTapModeReply }, r.L());
    r.listener ("Exit Tap Mode", 0xF00025, { exitTapModeReply }, r.L());
    r.listener ("HW Powerdown Listener", 0xF0002C, { hwPowerdownReply }, r.L());
    // Sits in the listener list but is only ever sent: it has a request and takes no message.
    r.noResponse ("HW Powerdown Done", 0xF0002D, hwPowerdownDoneRequest, CommandList::Listeners);
    r.listener ("f_open", 0xF06020, { fsOpenReply }, r.L());
    r.listener ("Reconnect Hw", 0xF0002A, { reconnectHwReply }, r.L());
    r.listener ("Enable UI Listener", 0x640F1, { enableUiMessage }, r.L());
    r.listener ("Disable UI Listener", 0x640E1, { disableUiMessage }, r.L());
    r.noResponse ("Updater Done", 0xF0642F, updaterDoneMessage);
    r.listener ("Updater Done Listener", 0x2F0642F, { updaterDoneMessage }, r.L());

    // The vector is a member of a local object, which a plain return would copy with all its
    // commands; the move hands over the storage instead.
    return std::move (r.commands);
}

void registerDeviceCommands (CommandManager& manager, const CommandHandlers& handlers)
{
    // The temporary table lives until the loop ends. That is long enough, because the manager
    // appends copies and keeps no reference to these entries.
    for (const auto& entry : deviceCommands (handlers))
    {
        if (entry.list == CommandList::Requests)
            manager.addCommand (entry.command);
        else
            manager.addListenerCommand (entry.command);
    }
}
