#pragma once

#include "support/DeviceEffectEngine.h"
#include "support/DeviceFaultScript.h"
#include "support/DeviceFlash.h"
#include "support/DeviceIdentityBlock.h"
#include "support/DeviceInitializer.h"
#include "support/DeviceInstaller.h"
#include "support/DevicePatchMemory.h"
#include "support/SimulatedDevice.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class SimulatedDevicePorts;

/**
    A device model for the simulated device: it answers from its own state, written from the device's
    side with its own encoders (DeviceCodec), never with the host's codecs or templates. It plugs into a
    SimulatedDevice beside its rules (rules first by default, see SimulatedDevice) and leaves alone what it
    does not know.

    What it answers (all replies carry device byte 00):
    - Identity, versions, support records, emulated model and sub check: DeviceIdentityBlock.
    - The file system (DeviceFlash), F0 52 00 6E 60 xx ... F7, in this form:
      - a packet: 60 04 op 00 00 04 00 and the payload, op being the request it answers;
      - a status: 60 03 and a signed 32-bit status in five groups (-1 is 7F 7F 7F 7F 0F).
      The host's 60 05 00 ("next") after a packet fetches what is due: the status 0, or the data packet of
      a read chunk.

      | request | answer | then on 60 05 00 |
      |---|---|---|
      | 60 11 (InfoRead) | packet: four 14-bit figures | status 0 |
      | 60 02 (GetDescriptor) | packet: 4 zero bytes, three 32-bit values | status 0 |
      | 60 29 (Space) | packet: total, free (32-bit) | status 0 |
      | 60 25 00 00 name[13] ... (Find) | packet: 4 zero bytes, name[13], 2 zero bytes, size (32-bit); or
   status -6 | status 0 | | 60 27 (end of find) | status 0 | | | 60 20 mode 00 x9 name[13] (open, mode 1
   write, 2 read) | packet: handle, status 0 (32-bit each); or a status | status 0 | | 60 22 handle len (read,
   len up to 760) | packet: the chunk length (32-bit); or -8 at the end | packet: the chunk packed 8-to-7, its
   CRC-32; then status 0 | | 60 23 handle n packed[n] crc (write) | packet: n (32-bit); or -100, -4, -101, -5,
   -2 | status 0 | | 60 21 handle (close) | status | | | 60 24 name[13] (unlink) | status (-6 missing, -7
   open) | | | 60 09 (flush) | 60 05 00 | |

      A malformed request gets -2 and is listed in protocolErrors(), as is a 60 05 00 with nothing due
      (answered -1).
    - The effect engine, the song list and the IR slots (64 11, 0A, 04, 05, 02, 18, 1A, 42):
      DeviceEffectEngine, which also sends the device's own notices.
    - Tuner: "Enter Tuner" (64 0B) and "Leave Tuner" (64 0C) switch its tuner mode and are echoed, as the
      device reports its mode; readings go out on demand (sendTunerReading).
    - Patches: layout, stored patches, edit buffer, parameter messages and selections (DevicePatchMemory).
    - The general acknowledgement F0 52 00 6E 00 00 F7 for the mode, audio and front-panel requests (50 51
      52 53 56 57, 64 0E 64 0F, 58 04, 64 16 64 17, 64 21, 64 22 xx, 64 29).

    Transfers the device starts: startFileTransfer sends "f_open" (60 20, a 32-bit value, the file size,
    the name in 12 bytes) and plays the device's part of the exchange that the host answers with
    "Rewrite Effects": it expects the host's open packet (60 04 20 .. handle status), sends 60 05 00,
    expects the status, then for each chunk of up to 760 bytes sends 60 23 host-handle n packed crc,
    expects the host's packet 60 04 23 .. n status, sends 60 05 00 and expects a status; at the end it
    sends 60 21 host-handle and expects the closing status. transfer() reports what the host answered.

    Faults: DeviceFaultScript (faults()) and the knobs of SimulatedDevice, which bend the model's replies
    as they bend those of rules. An unplug needs the ports: unplugWith.

    Threads: requests are answered on the device's delivery thread; everything else may be called from
    any thread. The model's lock is never held while it sends or unplugs. Destroy the model before the
    device, and the ports it unplugs after it (or not at all).

    @code
    VirtualMidiBackend backend;
    SimulatedDevice device;
    SimulatedDevicePorts ports (backend, device);
    DeviceModel model (device);           // rules first, the model behind them
    model.unplugWith (ports);
    ports.plug();

    model.flash().putFile ("FLST_SEQ.VN2", list);
    model.identity().setSystemVersion ("1.10");
    ... connect the host to the ports and run it ...
    EXPECT_EQ (model.flash().file ("TEST.VF2"), expected);
    EXPECT_TRUE (model.protocolErrors().empty());

    model.startFileTransfer ("PATCH.VF2", bytes);   // the device sends a file to the host
    ASSERT_TRUE (model.waitForTransfer());
    EXPECT_EQ (model.transfer().closeStatus, 0);
    @endcode
*/
class DeviceModel
{
public:
    using Bytes = SimulatedDevice::Bytes;

    /** A file the device sends to the host, and what the host answered. */
    struct Transfer
    {
        std::string name;
        Bytes contents;
        /** The exchange is over: closed, refused or cut short. */
        bool finished = false;
        /** Cut short by a power loss (unplug fault). */
        bool aborted = false;
        uint32_t hostHandle = 0;
        std::optional<int32_t> openStatus;
        /** The chunk lengths sent, and the lengths the host acknowledged for them. */
        std::vector<uint32_t> sentLengths;
        std::vector<uint32_t> acknowledgedLengths;
        /** The host's answer to the close. */
        std::optional<int32_t> closeStatus;
        /** "Updater Done" arrived after the exchange. */
        bool updaterDone = false;
    };

    explicit DeviceModel (SimulatedDevice& device,
                          SimulatedDevice::ModelOrder order = SimulatedDevice::ModelOrder::RulesFirst);
    /** Detaches from the device; waits for an answer under way. */
    ~DeviceModel();

    DeviceModel (const DeviceModel&) = delete;
    DeviceModel& operator= (const DeviceModel&) = delete;

    DeviceFlash& flash() { return fileSystem; }
    DeviceIdentityBlock& identity() { return identityBlock; }
    DeviceFaultScript& faults() { return script; }

    // Effect engine and the device's notices
    /** The effect engine (DeviceEffectEngine), asked before the general acknowledgements. */
    DeviceEffectEngine& effects() { return effectEngine; }
    // Installation: impulse responses, the firmware image, the power-down handshake (DeviceInstaller).
    DeviceInstaller& installer() { return installerPart; }
    // Patch memory: its layout, patches, edit buffer and parameter messages (DevicePatchMemory).
    DevicePatchMemory& patches() { return patchMemory; }
    // All Initialize and the emulation switch: the delayed acknowledgement, the factory patches and the
    // model named by "MODEL.VRB" (DeviceInitializer).
    DeviceInitializer& initializer() { return initializerPart; }

    /** What an unplug fault does: here, these ports are unplugged. */
    void unplugWith (SimulatedDevicePorts& ports);
    void setUnplugAction (std::function<void()> action);

    // Messages the device sends by itself.
    /** B0 62 lsb, then B0 63 msb (the host reacts to the MSB). */
    void sendTunerReading (uint8_t lsb, uint8_t msb);
    /** F0 52 00 6E 00 code F7. */
    void sendRespondence (uint8_t code);
    /** Starts sending a file to the host (see the class comment); throws std::logic_error while another
        runs and std::invalid_argument for a bad name. openValue is the first value of "f_open". Without
        announce the "f_open" is not sent: the test starts the host's side itself. */
    void startFileTransfer (const std::string& name, Bytes contents, uint32_t openValue = 1,
                            bool announce = true);
    bool waitForTransfer (int timeoutMs = 5000) const;
    Transfer transfer() const;

    bool inTunerMode() const;
    /** What the model found wrong in the host's messages, in order. */
    std::vector<std::string> protocolErrors() const;

    /** The device's side of one request: the SimulatedDevice model hook. */
    bool answer (const Bytes& request, std::vector<Bytes>& replies);

    // The device's layouts, for tests that spell out exchanges.
    static Bytes fsStatus (int32_t status);
    static Bytes fsPacket (uint8_t op, const Bytes& payload);
    static Bytes fsNext();

private:
    enum class Family
    {
        None,
        Identity,
        FileSystem,
        Effects,
        General,
        Patch
    };

    enum class Stage
    {
        None,
        AwaitOpen,
        AwaitOpenStatus,
        AwaitWriteAck,
        AwaitChunkStatus,
        AwaitCloseStatus,
        Done
    };

    Family familyOf (const Bytes& request) const;
    void answerFileSystem (const Bytes& request, std::vector<Bytes>& replies);
    void answerHostPacket (const Bytes& request, std::vector<Bytes>& replies);
    void answerHostStatus (const Bytes& request, std::vector<Bytes>& replies);
    void answerGeneral (const Bytes& request, std::vector<Bytes>& replies);
    Bytes nextTransferMessage();
    void finishTransfer();
    void protocolError (const std::string& what);
    void powerLoss();

    SimulatedDevice& device;
    DeviceFlash fileSystem;
    DeviceIdentityBlock identityBlock;
    DeviceFaultScript script;
    DeviceEffectEngine effectEngine{ device };
    DeviceInstaller installerPart{ device };
    DevicePatchMemory patchMemory;
    DeviceInitializer initializerPart{ device, patchMemory, fileSystem, identityBlock };

    mutable std::mutex lock;
    mutable std::condition_variable transferChanged;
    std::function<void()> unplugAction;
    // What the host's next 60 05 00 fetches.
    std::deque<Bytes> dueOnNext;
    Stage stage = Stage::None;
    Transfer outgoing;
    size_t outgoingOffset = 0;
    bool tunerMode = false;
    std::vector<std::string> errors;
};
