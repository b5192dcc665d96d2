#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

/**
    Faults the device model plays at chosen messages: it numbers the messages it takes as its own (those
    it recognises; the rules of SimulatedDevice and messages it does not know do not count), and at the
    chosen ones it falls silent, answers with a response code instead of acting, or is unplugged.

    k counts from the moment the fault is set: 1 is the next message the model takes.

    - stopAnsweringAfter(k): messages 1 to k are answered, every later one is taken and left unanswered
      (a hung device). stopAnsweringAfter(0) silences it from now on.
    - answerWithCode(k, code): message k is not acted on; it is answered with code alone, as the
      file-system status (F0 52 00 6E 60 03 and five groups) for a file-system request, else as the
      general acknowledgement (F0 52 00 6E 00 cc F7, the low 7 bits of code).
    - unplugAt(k): message k arrives and the device vanishes before answering: the model calls its unplug
      action (see DeviceModel::unplugWith) and, as after a power loss, forgets its open handles and
      transfers; the files stay.
    - strayAcknowledgementBefore(prefix): the next message that begins with prefix is answered as usual,
      but the general acknowledgement F0 52 00 6E 00 00 F7 goes out just before its answer, as a late
      acknowledgement of an earlier command would.

    Threads: one internal lock; set from the test while the device's delivery thread consults it.

    @code
    model.faults().answerWithCode (3, DeviceFlash::crcError);  // the third message gets -100
    model.faults().unplugAt (5);                               // the fifth pulls the plug
    model.faults().strayAcknowledgementBefore ({ 0xF0, 0x52, 0x00, 0x6E, 0x60, 0x21 });  // before a close
    @endcode
*/
class DeviceFaultScript
{
public:
    enum class Action
    {
        Answer,
        Silence,
        Code,
        Unplug
    };

    struct Verdict
    {
        Action action = Action::Answer;
        int32_t code = 0;
        /** The general acknowledgement goes out before whatever answers the message. */
        bool strayAcknowledgementFirst = false;
    };

    void stopAnsweringAfter (int k);
    void answerWithCode (int k, int32_t code);
    void unplugAt (int k);
    void strayAcknowledgementBefore (std::vector<uint8_t> prefix);
    void clear();

    /** Numbers request, the next message the model takes, and says what to do with it. */
    Verdict take (const std::vector<uint8_t>& request);
    /** Messages taken so far. */
    int taken() const;

private:
    mutable std::mutex lock;
    int count = 0;
    int silentAfter = -1;
    std::map<int, Verdict> scripted;
    std::vector<std::vector<uint8_t>> strayPrefixes;
};
