#pragma once

#include "catalogue/effects/VfxEffect.h"
#include "catalogue/formats/ClipData.h"
#include "catalogue/formats/CompatRecord.h"
#include "catalogue/formats/DevicePatch.h"
#include "controller/ClipOperations.h"
#include "controller/ConnectionControl.h"
#include "controller/ControllerModel.h"
#include "controller/CurrentModelName.h"
#include "controller/DeviceSignal.h"
#include "controller/DeviceStatus.h"
#include "controller/EffectEditing.h"
#include "controller/EffectLibrary.h"
#include "controller/EffectPedalData.h"
#include "controller/EffectTypeChoice.h"
#include "controller/FxGlobalData.h"
#include "controller/FxParamInfo.h"
#include "controller/GlobalSettings.h"
#include "controller/IrSlotList.h"
#include "controller/PatchCompatibility.h"
#include "controller/PatchSaving.h"
#include "controller/PatchSelection.h"
#include "controller/PatchSnapshots.h"
#include "controller/PatchStorage.h"
#include "controller/PatchWriteOutcome.h"
#include "controller/RhythmLooperInfo.h"
#include "controller/SongList.h"
#include "controller/TonewrightDeviceDelegate.h"
#include "controller/TunerReadings.h"
#include "device/ThreadSafeBroadcaster.h"
#include "device/TrackedThreads.h"
#include "device/VornDevice.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ServerConnection;
struct EmulatableModel;
struct ServerModelInfo;

/**
    The controller of the connected device: the device link with the device's own connect sequence,
    the source of every device event the views hear (its delegate list), and the holder of the picture
    of the device (ControllerModel): identity, effect engine, patches, global values, editing state.
    It takes in every reply and unsolicited message through its five reply handlers, one per family of
    commands, and answers the patch records' questions (PatchContext) through an object it shares.

    Construction: the application uses the one instance of getInstance and calls shutdown on it before
    exit, so that nothing waits for the device at static destruction. Tests build their own with the
    MIDI backend and the server connection to use. Whoever destroys one calls shutdown first, on the
    message thread: the destructor shuts down as well, but only once the object has begun to go, while
    the link's threads may still be calling into it.

    Locks:
    - The model lock guards the whole ControllerModel. It is held only for copying or changing it: never
      across a wait for the device or another thread, never while a delegate runs, and never around code
      that asks PatchContext (whose answers take it again).
    - The device-operation lock keeps the long device operations from overlapping: the connect sequence
      now; All Initialize, the emulation change, the IR load and the firmware update take it too (the
      firmware update runs inside the connect's hold and does not take it again).
    - The disconnect lock is held by disconnect while its commands wait and the queue drains; neither
      the MIDI input thread nor the command worker ever takes it.

    Threads: the message thread (views), the MIDI input thread (reply handlers, which never wait for the
    device), the connect thread, and operation threads of its own, all tracked. The destructor shuts the
    link down, switches the delegates off, waits for every broadcast and operation thread and takes its
    PatchContext answers back before any member goes.

    Broadcasts go out with `call` (a thread per delegate) unless said otherwise; a patch they carry is a
    copy kept for the controller's life (PatchSnapshots). While the link is stopping, state changes are
    not broadcast; while the delegate list is switched off, nothing is, and nothing is replayed later.

    Errors: the failures of its own operations are recorded in its error list and thrown as
    std::runtime_error with the same text.
*/
class TW : public VornDevice,
           public ThreadSafeBroadcaster<TonewrightDeviceDelegate*>,
           public DeviceStatus,
           public ConnectionControl,
           public EffectEditing,
           public PatchSaving,
           public GlobalSettings,
           public CurrentModelName,
           public EffectLibrary,
           public ClipOperations,
           public PatchStorage,
           public PatchCompatibility,
           // The effect picker and the tuner displays
           public EffectTypeChoice,
           public TunerReadings,
           // The patch list
           public PatchSelection
{
public:
    /** The device file names travel in a 13-byte field that ends in a zero. */
    static constexpr size_t deviceFileNameField = 13;

    /** The one instance of the application, made on first use. */
    static TW* getInstance();

    /** Offline, nothing known of a device; the commands are registered and the patch records' answers
        installed. Without a backend the system's MIDI ports are used. */
    TW (std::shared_ptr<MidiBackend> midiBackend, ServerConnection& server);
    ~TW() override;

    //==============================================================================
    // Connection

    /** The first call starts the device link (the presence check); later calls do nothing. */
    void start() override;

    /** The connect sequence, on the connect thread, under the device-operation lock: after the settle
        wait the ports are opened (Loading) and the device identified; the completion then reports
        success. Any failure restores the state from before and reports false. A shut-down during the
        settle wait ends it without a report. */
    void connect (std::function<void (bool)> completion) override;

    /** Ends the connection, unless it is Disconnected already, under the disconnect lock: forgets the
        device's id, versions, installed effects, patches, editing indexes and unedited copy; when
        Connected, sends "Exit Async mode" (not while the editor page is active) and "Exit Sync mode",
        whose failures are swallowed; waits, bounded, for the queued commands, then closes the ports
        (Disconnected). */
    void disconnect() override;

    /** The editor page is shown: on the message thread, waiting for the device (each wait bounded by
        the timing table). On a device that is not embedded the editing patch is kept as the unedited
        copy; "FX Param Info" is read when it has not been since the effects changed; then "Exit Async
        mode", the edit dump and the display parameters, and the editor page is active. A failure ends
        it at that step, silently, the flag as it was. */
    void EnterEditorPage() override;

    /** The editor page is left (message thread): on a device that is not embedded editorPageLeft is
        told and "Enter Async mode" sent (its failure swallowed); the flag is cleared in every case. */
    void LeaveEditorPage() override;

    /** Stops the device link (see VornDevice), then waits for the controller's operation threads and
        broadcasts, which may still call into it; after it returns nothing of the controller runs on
        its own. Call on the message thread. */
    void shutdown() override;

    /** Stores the state and tells the delegates, unless the link is stopping. */
    void setState (DeviceState newState) override;

    /** Runs the request and waits for it as executeCommand does (whose failures pass through), then
        checks the reply's response code. Returns the caller's copy of the command as its run ended.
        Records and throws "ERROR executing command, no reply received : <name> - <state>" when the
        command matched no reply or has none, and "ERROR in command response : <name> - <code text>"
        when the code is not 0. */
    Command* executeCommandChecked (const CommandRequest& request);

    //==============================================================================
    // The device as the controller knows it (copies)

    DeviceIdentity getDeviceIdentity() const;
    uint32_t getDeviceId() const override;
    GlobalParams getGlobalParams() const override;
    uint32_t getEmulatedModel() const;

    // What the views read through DeviceStatus (TW.cpp)
    DeviceState getState() const override { return VornDevice::getState(); }
    bool isConnected() const override { return VornDevice::isConnected(); }
    std::string getFirmwareVersion() const override;
    uint32_t getEffectGenerationMask() const override;
    bool areAllEffectsLoaded() const override;
    std::string getLastError() const override { return ErrorReporter::getLastError(); }
    bool addDelegate (TonewrightDeviceDelegate* delegate) override { return add (delegate); }
    bool removeDelegate (TonewrightDeviceDelegate* delegate) override { return remove (delegate); }
    void resetConnection() override { VornDevice::resetConnection(); }

    // The undoable actions' patch storage (TW.cpp): deep copies taken under the model lock, and the
    // connection serial, raised by setState each time the state becomes Connected.
    uint64_t getConnectionSerial() const override { return connectionSerial.load(); }
    std::vector<DevicePatch> getDevicePatches() const override;
    std::optional<DevicePatch> getDevicePatch (uint32_t slot) const override;
    bool replaceDevicePatches (const std::vector<DevicePatch>& patches) override;

    /** The patch being edited; nothing when the editing index is -1 or past the patches. */
    std::optional<DevicePatch> getEditingPatch() const override;

    /** The modules installed on the device, in list order. */
    std::vector<VfxEffect*> getInstalledEffects() const override;

    // What the effect page and the Effect Pool read through EffectLibrary (TW.cpp)
    uint32_t getDspCapacity() const override;
    uint32_t getStorageTotal() const override;
    uint32_t getStorageFree() const override;
    CompatRecord getDeviceEffectCompatibility() const override;
    bool isEffectCompatible (const CompatRecord& required) const override;

    /** The installed effect with the id in any version, added to the installed list when the registry
        has it; null when there is none. */
    VfxEffect* findInstalledEffect (uint32_t effectId);

    /** 0 unless Connected; then 9, or 11 on an embedded device. */
    uint32_t getMaxEffectUnits() const override;

    /** Bit 1 of the patch compatibility record's generation mask. */
    bool isEmbedded() const;

    /** The editing patch's unit that covers the slot position; the slot itself without an editing patch
        or a unit that covers it. */
    uint8_t getUnitIndexAtSlot (uint8_t slot) const;

    /** Whether texts are English; the language the server connection found last. */
    bool isEnglish() const;

    /** The shared rule: a common generation, a common model, a version at least the one required, and
        for at least one common model a level at least the one required. */
    static bool isVersionCompatible (const CompatRecord& required, const CompatRecord& available);

    /** Stands for an empty slot (id 0) and for an id that cannot be resolved (0xFFFFFFFF). */
    VfxEffect* getBypassEffect() override { return &bypassEffect; }
    VfxEffect* getInvalidEffect() { return &invalidEffect; }

    //==============================================================================
    // Files on the device

    /** Writes the data into the device's flash file system as name, after unlinking it first when
        asked; waits timeoutMs (the timing table's file-write time-out when 0). With releaseData the
        block belongs to the write and is freed when the write has ended, whatever its outcome; without,
        the caller keeps it and may free it once this returns. A name of 13 characters or more, which
        its field cannot end with a zero, is refused: "ERROR writing file to device : name longer than
        12 characters - <name>", recorded and thrown. Command failures pass through as executeCommand
        throws them. Returns the caller's copy of the command as its run ended. */
    Command* writeFileToDevice (const std::string& name, bool unlinkFirst, bool releaseData,
                                juce::MemoryBlock* data, uint32_t timeoutMs);

    //==============================================================================
    // Effect modules on the device

    /** What an effect-list write does to each effect: its favourite mark, removal, installation, or a
        newer version written over a listed module. */
    enum class FxCmd
    {
        modify = 0,
        remove = 1,
        add = 2,
        restore = 3
    };

    /** Applies the command to each effect on the device and rewrites the device's effect list. With
        wait, runs on the calling thread and returns the number of effects whose module (for an add or
        a restore) and list entry were both written; without, queues the write on a thread of its own
        and returns 0. Effect-list writes run one at a time, waited or not (the effect-list write flag,
        taken by polling). Never throws: a failure stops the loop and is logged; the file-system flush,
        the space reply and effectListChanged follow whatever happened. */
    uint32_t writeVfxList (std::vector<VfxEffect*> effects, FxCmd command, bool wait);

    //==============================================================================
    // Effect installation, impulse responses, device files and firmware

    /** Queue an add of one effect, or run an add of several and wait; the parameter info is read
        again afterwards. */
    void addEffectToDevice (VfxEffect* effect) override;
    void addEffectsToDevice (const std::vector<VfxEffect*>& effects) override;

    /** Queue a write of the favourite mark of an installed effect; nothing for one not installed. */
    void setEffectFavorite (uint32_t effectId, bool favourite);
    void toggleEffectFavorite (uint32_t effectId) override;

    /** Queue the removal of an installed effect; nothing for one not installed. */
    void deleteEffectFromDevice (uint32_t effectId) override;

    /** One effect's change: the list edit in the controller's copy, its transfers, then the list
        written back (the list bytes are kept, and rewritten at the next list write when the device
        refused them twice). True when the change reached the device. The caller holds the
        effect-list write flag (writeVfxList). Transfer failures pass through as executeCommand
        throws them. */
    bool syncVfxListOnDevice (VfxEffect* effect, FxCmd command);

    /** Copies the local file into the device's file system; false (logged) when it cannot be read or
        the write fails, after which the partly written file is unlinked (best effort). timeoutMs 0 is
        the timing table's file-write time-out. Never throws for a failed write. */
    bool uploadFileToDevice (const std::string& deviceName, const std::string& localPath,
                             uint32_t timeoutMs = 0);

    /** Fills the patch's missingEffectIds (a cache: a filled list is kept) with the ids of its model
        effects that are not installed; whether there are any. */
    bool collectMissingEffects (DevicePatch& patch) override;

    /** Asynchronous effect-list writes started and not yet finished. */
    uint32_t getPendingEffectListWrites() const { return pendingEffectListWrites.load(); }

    /** Loads the WAV file's first 80 KiB into the IR slot under the name, under the device-operation
        lock: "Start IR Load", the file as "SOURCE.WAV", then analyzeIR. False when "Start IR Load"
        fails or the file cannot be read; the transfer's and the analysis' failures are thrown. */
    bool loadIRFile (uint32_t slot, const juce::File& file, const std::string& name);

    /** Asks the device to analyse "SOURCE.WAV" into the slot under the name's first 9 characters,
        under the device-operation lock, then keeps that name and flushes. A response code other
        than 0 or no reply is thrown as executeCommandChecked does; the names change only after a
        good analysis. */
    bool analyzeIR (uint16_t slot, std::string name);

    /** Fetches the connected model's firmware archive and writes its one image to the device as
        "<model>.VFW", in the state UpdatingFirmware, which it never leaves. Tells the delegates
        progressChanged 0 at the start and 3 on failure (the file-system replies send 1 and the
        device's "Updater Done" 2). After a failed upload the partial image is unlinked and audio
        enabled again, as best effort. Runs on the caller's thread (the connect sequence's, inside its
        device-operation lock); returns at once without a firmware entry or a current model. Never
        throws. */
    void updateFirmware();

    //==============================================================================
    // Device services

    /** Waits up to timeoutMs for the device's own acknowledgement ("Respondence") since the signal was
        last armed; true when it came. Otherwise records the message in the error list and throws it as
        std::runtime_error. A time-out of 0 or less only takes an acknowledgement that is already in. */
    bool waitForDeviceSignal (const std::string& message, int32_t timeoutMs);

    /** Switches the emulating unit to the model (TWEmulation.cpp), on a tracked thread under the
        device-operation lock, and returns at once. It runs only while Connected, with every patch that
        "Patch Info" counted in the list (a change asked for during a connect waits for it and does
        nothing when it failed); a model that cannot be found is only logged. With makeBackup the
        patches and favourites of the model left are stored first, each whole; a failed backup ends in
        Error before anything is sent. The new model's patch set (the user's backup, else its initial
        set) is written slot by slot with "Patch Write Only", with the delegates off until then. Any
        failure enables the delegates again, sends a best-effort "Enable Audio" once audio was
        disabled, and ends in Error with the message in the error list. Throws std::system_error when
        the thread cannot be started. */
    void changeEmulation (uint32_t modelId, bool makeBackup);

    /** The navigation bar's change: with backups. */
    void changeEmulation (uint32_t modelId) override { changeEmulation (modelId, true); }

    // All Initialize (TWAllInitialize.cpp)
    /** Has the device initialize all its data, on a tracked thread under the device-operation lock,
        and returns at once: the patches and installed effects are forgotten, "All Initialize" sent and
        its acknowledgement awaited (the timing table's All Initialize wait), with the delegates off
        meanwhile. A device that is not embedded then runs the full connect (its emulation backups in
        the Library cache deleted before the send); an embedded one reloads its patches, settings and
        display, ends with "All Init Done" and is Connected. Any failure enables the delegates again,
        sends a best-effort "Enable Audio" (and front panel on) where they had been switched off, and
        ends in Error. Throws std::system_error when the thread cannot be started. */
    void AllInitialize() override;

    /** The device asked to store a file on the computer ("f_open"): on a thread of its own the file
        is received into a staged copy beside its target in "VORN K615" of the documents folder (".VF2"
        in "TW", ".svg" in "EffectIcons"), which replaces the old copy only after a good close, and then
        "Updater Done" is sent. A name that is not one plain name is answered with no file: every chunk
        acknowledged with length 0 and the close with -1. The exchange times out when the device stays
        silent for the timing table's receive chunk time-out. A second request waits for the first
        exchange to end. Throws std::system_error when the thread cannot be started. */
    void receiveDeviceFile (uint32_t openValue, std::string name);

    /** The device announced it is powering down: "HW Powerdown Done" is sent from a thread of its
        own; a failure is logged. Throws std::system_error when the thread cannot be started. */
    void acknowledgePowerdown();

    //==============================================================================
    // Effects, display parameters and the device's notifications

    /** The catalogue's record of the model the device is now (the emulated one on an emulating
        device); null when the server lists none. */
    ServerModelInfo* getCurrentModel() const override;

    /** The emulatable model with the id (255: the one emulated now); null unless the device emulates. */
    EmulatableModel* findEmulatableModel (uint32_t modelId) const override;

    /** Asks for the song list names from first to last and waits; the reply names its own range. */
    void requestSonglistNames (uint32_t first, uint32_t last);

    /** Asks the device for the display parameters of the editing patch's slots (255: all of them),
        after delayMs; only while Connected or All Initializing. Requests are serialised by the
        display-parameter lock, held while they wait. A failed request ends the refresh silently. async runs
       it on a tracked thread of its own and returns at once. */
    void requestFxDisplayParams (uint8_t slot, bool async, uint32_t delayMs);

    /** Selects the patch on the device (unless skipSelect) and has the device send its edit buffer,
        which becomes the editing patch; import writes the patch to the device first. Waits for each
        command; a failure skips the rest. Always ends with editingPatchChanged. */
    void selectEditingPatch (const DevicePatch& patch, bool import, bool skipSelect);

    /** Reads the device's effect list and every module the catalogue lacks, then restores outdated
        modules (UpgradingFx meanwhile) and tells effectsUpdated. A list entry that is free, whose
        name is no plain file name, or whose module cannot be read or stored is left out and clears
        the effects-read flag. Throws when the list file cannot be read. */
    void getFxParamInfo (bool disableUi);

    /** Reads the record's module file from the device and parses it into the record; the caller's
        copy of the read, null on any failure. */
    Command* readVfxFromDevice (VfxEffect* effect);

    /** Front panel off or on, on an embedded device; failures are swallowed. */
    void disableHwUi (bool disable);

    /** Counts the patches' uses of each installed effect and lists each patch's missing effects;
        with markIncompatible the current model's effects the device cannot run are marked. Tells
        effectListChanged. */
    void countFxUsage (bool markIncompatible);

    /** Copies, taken under the model lock. */
    std::vector<FxParamInfo> getDisplayParams() const;
    FxGlobalData getFxGlobals() const;
    SongList getSongList() const;
    IrSlotList getIrSlots() const;
    RhythmLooperInfo getLooperInfo() const;

    // Patches (TWPatches.cpp)

    /** Rebuilds the patch list from the device: empties it, then executes "Patch Load" for each index
        below the patch count, waiting for each; an index without an address (no layout yet) is skipped.
        Command failures pass through as executeCommand throws them. Not on the MIDI input thread. */
    void loadAllPatches();

    /** Copies the editing patch into the unedited copy; nothing without an editing patch. */
    void saveUneditedCopy();

    /** Puts the unedited copy back into the patch list at its index, when it holds a patch and its index
        is inside the list, then tells the views (editingPatchRestored). Nothing is sent to the device. */
    void ResetCurrentPatchToUnedited() override;

    /** Makes the patch at index the editing patch because the device selected it: drops the edits of
        the patch left when auto-save is off, then, for another patch, has the device dump it on a
        tracked thread and tells patchEvent(7) once it has. */
    void setEditingPatchFromHw (uint32_t index);

    //==============================================================================
    // Patch editing (TWPatchEditing.cpp). The views call these on the message thread. "Queued" returns
    // at once (dropped while Offline); "waits" blocks for the device's answer and throws on failure.

    /** "Patch Param Change" (or its second-generation form) [0, module, parameter, value], waited for;
        the device answers with its edit buffer, which becomes the editing patch. With notify a tracked
        thread then refreshes the display parameters and tells editingPatchChanged. False on any
        failure. */
    bool effectParamChange (uint32_t value, uint8_t parameter, uint8_t module, bool notify);

    /** "Patch Param Scroll" (scroll) or "Patch Param FSW", second-generation forms by the device:
        queued when enqueue, else waited for. Queued requests are never collapsed on a device that is
        not embedded. Failures are logged, never thrown. */
    void sendPatchParam (uint8_t module, uint8_t parameter, uint32_t value, bool enqueue, bool scroll);

    /** The two-message parameter commands ("Patch Param Edit", "Patch Param Type Change" and their
        second-generation forms): with a display position below 255 a window message goes first. The
        fields travel in the request, so only a waiting request of the same command, module, parameter
        and display position gives way to a later one. Queued when enqueue, else waited for (its
        failures pass through). */
    void enqueueParamChange (uint8_t displayPosition, uint8_t module, uint8_t parameter, uint32_t value,
                             uint64_t commandId, bool enqueue, bool noCollapse);

    /** A patch value (0: level, 57 to 61) stored in the editing patch and sent when it changed. */
    void applyPatchChange (uint8_t type, uint32_t value);

    /** A knob of a unit: moves the window to it when needed and queues the value, collapsible. */
    void setEffectParam (uint8_t unit, uint8_t parameterIndex, uint32_t value) override;

    /** A unit's on/off, by the device's generation and the effect's category. */
    void setEffectOnOff (uint8_t unit, uint32_t state, uint32_t category, bool enqueue) override;

    /** On/off through the device's display on an embedded device, waited for; failures are logged. */
    void SetBypass (uint8_t unit, uint32_t state, uint32_t category);

    /** Moves the editing patch's window to the slot, skipping hidden slots; the shift. */
    int32_t scrollDisplayToUnit (uint8_t slot);

    /** An effect's type, on a tracked thread; queued, collapsible. */
    void changeEffectType (uint8_t unit, uint32_t effectId, bool unitIsSlotPosition) override;

    /** Add, delete and move of effect units, each waited for on a tracked thread. */
    void addEffectUnit (uint8_t position);
    void deleteEffectUnit (uint8_t unit);
    void moveEffectUnit (uint8_t from, uint8_t to);

    /** Makes the patch the editing patch for the views, on a tracked thread: selects it on the device
        (unless alreadySelected) and has it dumped (selectEditingPatch), then makes it the editing index
        and clears the pending index. The patch already being edited, without import and without a
        pending reselection, only tells editingPatchChanged. */
    void SelectEditingPatch (const DevicePatch& patch, bool import, bool alreadySelected) override;

    /** Auditions the patch: "Patch Select" with its data packed to the patch data size and the CRC,
        queued; remembered as the audition index. */
    void selectPatch (const DevicePatch& patch) override;

    // What the patch list reads and sets through PatchSelection (TWPatchEditing.cpp; the auto-save
    // setting in TWGlobalParams.cpp)
    int getEditingPatchIndex() const override;
    bool isAutoSaveOn() const override;
    void setForceReselect() override;
    int getPatchesPerGroup() const override;

    /** The slot position of the unit in the editing patch (the unit itself without one). */
    uint8_t getUnitSlotPosition (uint8_t unit, bool embeddedLayout) const;

    /** Whether the device is of the second generation (highest bit of its generation mask above 0). */
    bool isSecondGeneration() const;

    //==============================================================================
    // Global settings (TWGlobalParams.cpp)

    /** Stores a global setting by its id and sends it as a parameter of the patch module (queued).
        The tempo (id 2) is sent only when it changed, and then tells patchEvent(4). */
    void SetGlobalParam (uint8_t id, uint32_t value) override;

    // What the device settings panel reads through GlobalSettings
    uint32_t getInstrumentType() const override
    {
        return withModel ([] (const ControllerModel& m) { return m.engine.instrumentType; });
    }

    // What the tuner displays read through TunerReadings
    bool isColourTuner() const override { return getFxGlobals().colourTuner; }

    //==============================================================================
    // Patch writes and saves (TWPatchWrites.cpp)

    /** What Save does: store the device's edit buffer in a slot, or read the edit buffer again. */
    using SaveCommand = PatchSaving::SaveCommand;

    /** Called once when a list write has ended, on its thread, after patchListChanged. */
    using PatchWriteCompletion = std::function<void (const PatchWriteOutcome&)>;

    /** Writes the patch (null: every changed patch, renumbered first) to its slot. With nameOnly only
        the ten name characters go, each waited for; false when any of them failed. Otherwise false, with
        nothing sent or stored, for a patch the device cannot take or a slot outside the patch list.
        While the editor page is shown the patch is queued as an import. Through "Patch Write Only" the
        write always waits; the patch is stored in the patch list, its changed flag cleared, only once the
        device acknowledged it with code 0. Through "Patch Write" (and for all patches) it is queued when
        enqueue is set, else waited for. A waited write that fails throws (recorded in the error list) and
        leaves the listed record and its flag as they were. Not on the MIDI input thread. */
    bool WritePatch (DevicePatch* patch, bool nameOnly, bool throughPatchWrite, uint8_t disableUi,
                     bool enqueue) override;

    /** Writes the patches in order on a tracked thread, between "Disable Audio" and "Enable Audio"
        (names only while the editor page is shown). It stops at the first failure; "Enable Audio" and
        patchListChanged (callSync, on that thread) follow in any case, then the completion. */
    void WritePatch (std::vector<DevicePatch>& patches, PatchWriteCompletion completion = nullptr) override;

    /** As the list above for patch files, file i into slot i, under the disconnect lock. A file that
        cannot be read or parsed, or a slot outside the list, ends the list as a failure. */
    void WritePatch (std::vector<juce::File>& files, std::vector<unsigned int> slots,
                     PatchWriteCompletion completion = nullptr) override;

    /** Reads and parses the file and writes it to the slot with the first WritePatch, storing it there
        once written. False when the file cannot be read or parsed, the slot is outside the list or the
        write refused it; a failed waited write throws. */
    bool writePatchFileToSlot (const juce::File& file, uint32_t slot, bool throughPatchWrite,
                               uint8_t disableUi) override;

    /** saveToSlot: "Patch Save" of the slot (-1: the editing index), waited for. reloadEditBuffer with
        a slot of 0 or more: "FX Edit Patch Dump", waited for, then editingPatchChanged. Failures are
        logged and swallowed. */
    void Save (SaveCommand command, int slot) override;

    /** Whether the editing patch differs from its unedited copy in what the device plays: the name,
        units, ids and patch values 0 to 8, 14 to 18 and 20 to 24 (not the comment). Only while edits
        are compared, and, on a device that is not embedded, while the editor page is shown. */
    bool isEditingPatchModified() const override;

    /** The patch's record against the device's patch record by isVersionCompatible. */
    bool isPatchCompatible (const DevicePatch& patch) const override;

    /** The slot's label as the device numbers its patches (bank-page-number, or a plain number). */
    std::string getPatchNumberString (uint32_t index) const override;

    // Patch saving (TWPatchSaving.cpp)
    /** A copy of the patch list, taken under the model lock. */
    std::vector<DevicePatch> copyDevicePatches() const override;

    //==============================================================================
    // App screens, tuner mode and small queries (TWScreens.cpp)

    /** Tells the device which page the application shows: 8, 9 and 11 put an embedded device into
        asynchronous mode (waited for and checked; false when that fails), 10 sends nothing, any other
        screen goes as "App Screen Change", checked when wait is set (false on failure). Nothing is sent
        unless Connected. Message thread. */
    bool setAppScreen (uint32_t screen, bool wait) override;

    /** 0 queues "Enter Tuner", 1 "Leave Tuner"; any other mode sends nothing. */
    void setTunerMode (int mode);

    /** The name of the device's model in the server's catalogue; "---" when it has none. */
    std::string getCurrentModelName() const override;

    /** The clip's effects' DSP loads as a percentage of the device's DSP capacity; 0 while the
        capacity is not known. */
    float getDspLoadPercent (const ClipData& clip) const override;

    //==============================================================================
    // Effect unit data for the pedals (TWUnitData.cpp)

    /** The patch index that stands for the editing patch. */
    static constexpr uint32_t editingPatchIndex = 0xFFFFFFFF;

    /** Fills the record for the slot of the patch (editingPatchIndex: the editing patch): the effect,
        its on state and flags, and four knobs from the device's parameter records, the display
        parameters and the global tempo. Knobs already in the record are written over. False, logged,
        for an index outside the patch list (the record untouched), or when the patch lacks the unit
        that covers the slot or its effect (the record left as far as it was filled). The patch,
        display parameters and parameter records are copied under the model lock. */
    bool GetEffect (EffectPedalData& record, uint8_t slot, uint32_t patchIndex) override;

    // Effect pedal knobs (TWUnitData.cpp)
    /** The knob's value into the editing patch's unit, under the model lock, so that it cannot
        interleave with the MIDI input thread's rewrite of the same patch; false, nothing stored,
        without an editing patch or for a unit or parameter it lacks. */
    bool storeEffectParamValue (uint8_t unit, uint8_t parameterIndex, uint32_t value) override;
    /** The global tempo (setting 2), under the model lock. */
    uint32_t getGlobalTempo() const override;

    //==============================================================================
    // Clip files and clip import (TWClips.cpp)

    /** Writes the clip through a temporary beside the file, renamed over it once complete; the file,
        or an empty File when it could not be written (the previous copy then stays). */
    juce::File writeClipFile (juce::File file, const ClipData& clip) override;

    /** The editing patch's units firstUnit up to endUnit as a clip, written to the file; an empty
        File when there is no editing patch, no patch data, or the write failed. */
    juce::File createClipFromEditingPatch (juce::File file, const std::string& name, uint8_t firstUnit,
                                           uint8_t endUnit) override;

    /** Reads the file into out (passed empty) and resolves its ids through the effect list of the
        catalogue's record of the device's model: 1 gives nothing, 0 the Bypass record, an unlisted
        0xFFFFFFFF the Invalid record, any other unlisted id nothing. Without such a model nothing
        resolves. False for a missing, empty or malformed file. */
    bool readClipFile (const juce::File& file, ClipData* out) override;

    /** The clip's masks share nothing with the device's patch record, or one of its effects is
        invalid or not for this device. */
    bool clipHasIncompatibleEffects (const ClipData& clip) const override;

    /** Whether the clip may be dropped on the editing patch: compatible, and every effect placeable
        in every slot. */
    bool isClipCompatible (const ClipData& clip) const override;

    /** Whether the effect may occupy the slot of the editing patch (a slot past its ids: one to be
        added, only while Connected and below the unit limit). */
    bool canPlaceEffectInUnit (uint32_t effectId, uint8_t slot) const override;

    /** Splices the clip into the editing patch after unit afterUnit and sends it as an import. When
        the patch would exceed the device's slots, empty slots are deleted on the device first, the
        highest first, with the delegates switched off while each deletion runs. The spliced patch then
        becomes the editing patch as an import through SelectEditingPatch, which sends it on a tracked
        thread and tells editingPatchChanged. False, with nothing changed, without an editing patch, for
        a clip without records, whose ids and records differ in number or whose records differ in size
        from the patch's, or with too few empty slots; false after changes on the device when a
        deletion fails. Waits for the deletions; not on the MIDI input thread. */
    bool importClipIntoEditingPatch (const ClipData& clip, uint8_t afterUnit) override;

protected:
    /** Runs f on the model under the model lock. f must not wait, broadcast or ask PatchContext. */
    template <typename F>
    auto withModel (F&& f) -> decltype (f (std::declval<ControllerModel&>()))
    {
        std::lock_guard<std::mutex> guard (modelLock);
        return f (model);
    }

    template <typename F>
    auto withModel (F&& f) const -> decltype (f (std::declval<const ControllerModel&>()))
    {
        std::lock_guard<std::mutex> guard (modelLock);
        return f (model);
    }

    /** Tells every delegate through fn, each on a thread of its own. A delegate whose thread cannot be
        started is not told; that is logged, never thrown. */
    void notify (const std::function<void (TonewrightDeviceDelegate*)>& fn);

    /** effectParamValueChanged with a kept copy of the editing patch; nothing without one. */
    void notifyEffectParamValueChanged();

    /** editingPatchRestored with a kept copy of the unedited patch. */
    void notifyEditingPatchRestored();

    DeviceSignal& deviceSignal() { return signal; }

    /** Waits for the operation threads started so far, and those they start. Not from one of them. */
    void waitForOperationThreads() { operationThreads.joinAll(); }

    /** Arms the device signal for a command about to be sent: once the queue has emptied (bounded by the
        timing table's signal-arm wait), so that an acknowledgement of an earlier command cannot count. */
    void armDeviceSignal();

    //==============================================================================
    // Reply handlers, bound to the registry's command families

    /** Identity, versions, support records, emulation, tuner and unsolicited acknowledgements. Always
        true. A reply that cannot be read fails the run; the reader's text is recorded by the command. */
    bool commandReceived (Command& command, bool isReply);

    /** The flash file system: its figures, searches and chunked transfers. False until the command has
        matched a reply. A reply that cannot be read fails the run. */
    bool filesystemCommandReceived (Command& command, bool isReply);

    /** The effect engine: product data, global data, parameter records, the edit dump and display
        parameters. False until the command has matched a reply, or when a reply could not be read
        (logged; what was stored before stays). */
    bool fxCommandReceived (Command& command, bool isReply);

    /** Song list, IR slots and the device's own notifications. False only when a message could not
        be read (logged). Follow-ups that wait for the device run on tracked threads. */
    bool linuxCommandReceived (Command& command, bool isReply);

    /** Patches and parameter messages: first the device's parameter message, when the reply is one, is
        applied to the editing patch and the global settings (under the model lock, with the edit-compare
        flag cleared for the while); then the command's own branch. With isReply false it builds the next
        request of the commands whose requests depend on the controller's state. A reply or message that
        cannot be read is logged ("Error processing command <name> : <text>"), fails the run and gives
        false; what was stored before stays. Never waits: follow-ups that wait for the device run on
        tracked threads. */
    bool patchCommandReceived (Command& command, bool isReply);

private:
    using Branch = void (TW::*) (Command&);
    using BranchTable = std::map<uint64_t, Branch>;

    class Answers;

    static const BranchTable& identityBranches();
    static const BranchTable& fileSystemBranches();

    /** Runs the command's branch of the table, if it has one. A reply that cannot be read fails the
        run (it must not complete as if it had been read) and the exception goes on to the command. */
    void runBranch (const BranchTable& table, Command& command);

    /** The reply the command matched last; null when it has matched none. */
    static const SysExMessage* lastReply (const Command& command);

    /** The reply a file-system figures or search command matched last, unless it is a status (a bad
        one fails the run) or the run has ended; then null. */
    static const SysExMessage* figuresReply (Command& command);

    // Identity, versions and tuner (TWIdentity.cpp)
    void onIdentity (Command& command);
    void onVersion (Command& command);
    void onSupportPatch (Command& command);
    void onSupportVfx (Command& command);
    void onEmulationModel (Command& command);
    void onSubCheck (Command& command);
    void onTunerDataLsb (Command& command);
    void onTunerDataMsb (Command& command);
    void onEnterTuner (Command& command);
    void onLeaveTuner (Command& command);
    void onRespondence (Command& command);

    // The file system (TWFileSystem.cpp)
    void onFsGetDescriptor (Command& command);
    void onFsInfoRead (Command& command);
    void onFsSpace (Command& command);
    void onFsFind (Command& command);
    void onFsRead (Command& command);
    void onFsWrite (Command& command);
    void onRewriteEffects (Command& command);

    /** Runs f with the block of a file write (null when the write has none or has ended), under the
        lock that keeps the writer from freeing it meanwhile. */
    void withWriteBlock (uint64_t token, const std::function<void (const juce::MemoryBlock*)>& f);

    // Effect replies (TWEffects.cpp)
    void onFxProductInfo (Command& command);
    void onFxGlobalData (Command& command);
    void onFxParamInfo (Command& command);
    void onFxEditPatchDump (Command& command);
    void onFxDisplayParam (Command& command);

    // Device notifications (TWNotifications.cpp)
    void onSongList (Command& command);
    void onIrInfo (Command& command);
    void reconnectHw();
    // Effect installation, device files and firmware
    /** writeVfxList's waited run; the caller holds the effect-list write flag. */
    uint32_t writeVfxListHeld (const std::vector<VfxEffect*>& effects, FxCmd command);
    /** Writes the list bytes as the device's effect list, once more when the first write fails;
        false, recorded, and the list due again at the next list write when both fail. */
    bool writeEffectListFile (const juce::MemoryBlock& list);
    void receiveDeviceFileNow (const std::string& name);
    /** analyzeIR's body; the caller holds the device-operation lock. */
    bool analyzeIRHeld (uint16_t slot, std::string name);
    // Patch replies (TWPatches.cpp)
    static const BranchTable& patchBranches();
    static const BranchTable& patchRequestBuilders();
    void onParameterMessage (Command& command);
    void onPatchInfo (Command& command);
    void onPatchLoad (Command& command);
    void onPatchDump (Command& command);
    void onPatchSelected (Command& command);
    void onPatchSelectEditor (Command& command);
    void onPatchSelectionListen (Command& command);
    void onPatchWrite (Command& command);
    void onPatchImportClipboard (Command& command);
    void onParamCommandDump (Command& command);
    void onPatchChangeListen (Command& command);
    void buildSelectEditorRequest (Command& command);
    void buildParamCommandRequest (Command& command);
    /** A parsed dump into the editing patch; false without one. */
    bool replaceEditingPatch (const juce::MemoryBlock& data);
    /** Follows a selection of MSB, LSB and program (the first three bytes); throws before the patch
        layout is known. */
    void followSelection (const std::array<uint8_t, 6>& bytes);
    /** Fills the command's own request with the patch's address, its data packed to the data size and
        the CRC, and clears its changed flag; the caller holds the model lock. */
    static void buildPatchDataPayload (const PatchBank& bank, Command& command, DevicePatch& patch);
    /** A patch's data message body: its address, the data size, the data padded to that size and
        packed, and the CRC of the padded data. */
    static std::vector<uint8_t> patchDataPayload (const PatchBank& bank, const DevicePatch& patch);
    bool checkBasicResponse (Command& command);
    /** The display parameters of a slot (255: all) after delayMs; async on a thread of its own. */
    void refreshDisplayParams (uint8_t slot, bool async, uint32_t delayMs);
    /** The effect usage of the patches after a change of the patch list. */
    void recountEffectUsage();
    /** 100 when the test holds, else 10. */
    static uint8_t patchModuleFor (bool test) { return test ? 100 : 10; }

    // Patch writes (TWPatchWrites.cpp)
    /** "Enable Audio", waited for; a failure is logged. */
    void enableAudioAfterList();
    /** "Enable Audio" after a failed operation; its own failure is logged, since the device may be
        the reason for the first. */
    void enableAudioBestEffort();
    /** The end of a list write: "Enable Audio" (unless sent already), the usage count, patchListChanged
        on this thread, then the completion. */
    void finishPatchList (const PatchWriteOutcome& outcome, const PatchWriteCompletion& completion,
                          bool enableAudio = true);

    // Clips and small queries (TWClips.cpp, TWScreens.cpp)
    bool effectSuitsDevice (const VfxEffect& effect) const;

    // All Initialize (TWAllInitialize.cpp)
    void runAllInitialize();
    // Emulation change (TWEmulation.cpp)
    void runEmulationChange (uint32_t modelId, bool makeBackup);
    /** The patches and favourites of the model left, each stored whole; throws when one fails. */
    void writeEmulationBackups();
    /** The embedded device's reload after its acknowledgement. */
    void reloadAfterAllInitialize();

    // Connection (TWConnect.cpp)
    /** The sequence after the ports are open; false when it ended without a report (a model the
        server does not know, a firmware update). Throws what its steps throw. */
    bool runConnectSequence();
    /** The failure ending: the previous state back and the completion told false; a device whose
        ports have gone is taken down instead (Disconnected, no report), as a vanished one is. */
    void failConnect (DeviceState previous, const std::function<void (bool)>& completion);
    /** Starts the emulation downloads and reads the emulated model; the downloads' future once ready
        (bounded by the timing table). */
    std::future<bool> prepareEmulatingUnit();
    /** Writes the cached identity file under key to the device as "MODEL.VRB" and has the device
        rebuild its effect list; "ERROR loading identity data! From: <key>" when it is not cached. */
    void writeIdentityFile (const std::string& key);
    /** Waits, bounded, until every installed module that was queued for loading has finished. */
    void waitForEffectLoads();
    /** Has the message thread drop the current model's icon pictures, so that the views make them anew. */
    void dropCachedIcons();
    void identifyDevice();
    /** Forgets the device: its identity, effects, patches, editing indexes and unedited copy. */
    void forgetDevice();
    /** Waits, bounded by the timing table, until the command queue is empty. */
    void waitForQueueToDrain();

    ServerConnection& server;

    mutable std::mutex modelLock;
    ControllerModel model;

    VfxEffect bypassEffect;
    VfxEffect invalidEffect;

    std::mutex deviceOperationLock;
    std::mutex disconnectLock;

    std::atomic<bool> started{ false };
    /** While false, the editing patch never counts as modified. */
    std::atomic<bool> editCompare{ true };
    /** Effect-list writes waiting to run. */
    std::atomic<uint32_t> pendingEffectListWrites{ 0 };

    // Effect installation
    /** Set while one effect-list write runs. */
    std::atomic<bool> effectListWriting{ false };
    /** The device refused the last list write twice: the next list write sends the kept bytes. */
    std::atomic<bool> effectListRewriteDue{ false };

    DeviceSignal signal;
    PatchSnapshots snapshots;

    // The blocks of the file writes under way, by the token their requests carry.
    std::mutex writeBlocksLock;
    std::map<uint64_t, const juce::MemoryBlock*> writeBlocks;
    std::atomic<uint64_t> nextWriteToken{ 1 };

    // Effects and display parameters
    std::mutex displayParamsLock;
    /** IR records reported by the current "FX Param Info" run; slot i's record is the i-th. */
    std::atomic<uint32_t> irRecordCount{ 0 };

    TrackedThreads operationThreads;
    std::shared_ptr<Answers> answers;

    // The undoable actions' patch storage
    std::atomic<uint64_t> connectionSerial{ 0 };
};
