#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/**
    A stand-in for the RKV-9 on the far side of the MIDI link.

    The host hands it every outgoing message through `receive`; it answers through its sink, which the
    host points at whatever takes incoming MIDI (the command queue, a virtual MIDI input). It never answers
    on the thread that sent: received messages are queued and every reply, like every unsolicited message,
    leaves from the device's own delivery thread, as the MIDI input thread delivers them in the
    application.

    What it answers is set by rules, tried newest first (so a rule overrides those added before it): a request
   pattern (hex bytes, "??" for any byte, "..." once for any run of bytes, F0/F7 framing included) mapped to
   replies, to silence, to replies held until the test releases them, or to a function for exchanges with
   state. Replies are raw bytes written from the device's side of the protocol; the helpers below build the
   common layouts without any of the host's code. A message that no rule takes gets no answer.

    A model (DeviceModel) can answer besides the rules, from its own state. By default the rules come
    first and the model answers only what no rule takes, so that a rule overrides the model for one
    exchange (a held reply, a silence, a wrong answer); with ModelFirst the model answers what it knows
    and the rules only the rest, as a catch-all behind it.

    Every received message is recorded with its bytes, time and sending thread. Fault knobs bend the
    replies: a chosen response code, dropped, duplicated or late replies, MIDI clock interleaved.
*/
class SimulatedDevice
{
public:
    using Bytes = std::vector<uint8_t>;
    using Sink = std::function<void (const juce::MidiMessage&)>;
    /** Computes the replies to one request, on the delivery thread. */
    using Responder = std::function<std::vector<Bytes> (const Bytes& request)>;
    /** Answers a request from the model's state into replies, on the delivery thread; false when the
        message is none of the model's. */
    using Model = std::function<bool (const Bytes& request, std::vector<Bytes>& replies)>;

    enum class ModelOrder
    {
        RulesFirst,
        ModelFirst
    };

    struct Received
    {
        Bytes bytes;
        std::chrono::steady_clock::time_point time;
        std::thread::id thread;
    };

    SimulatedDevice();
    ~SimulatedDevice();

    SimulatedDevice (const SimulatedDevice&) = delete;
    SimulatedDevice& operator= (const SimulatedDevice&) = delete;

    /** Where replies go. Replacing it waits until no delivery to the old sink is under way (unless called
        from inside one), so the old sink may die right afterwards. */
    void setSink (Sink sink);

    /** Ends delivery: no sink call begins afterwards, and none is under way when it returns. */
    void stop();

    // The host's side.
    void receive (const juce::MidiMessage& message);
    void receiveBytes (const Bytes& bytes);

    // Rules; each returns an id for removeRule. times < 0: for ever, else that many matches.
    int replyTo (const std::string& pattern, std::vector<Bytes> replies, int times = -1);
    int ignore (const std::string& pattern, int times = -1);
    int holdRepliesTo (const std::string& pattern, std::vector<Bytes> replies, int times = -1);
    int respondTo (const std::string& pattern, Responder responder, int times = -1);
    void removeRule (int id);
    void clearRules();

    /** Puts a model beside the rules (an empty one takes it away). Like setSink, replacing it waits until
        no call of the old model is under way (unless called from inside one), so that it may die right
        afterwards. Replies of the model pass the fault knobs like those of rules. */
    void setModel (Model model, ModelOrder order = ModelOrder::RulesFirst);

    // Held replies.
    size_t heldCount() const;
    bool waitForHeld (size_t count, int timeoutMs = 5000) const;
    /** Sends everything held so far, in order. A request is answered on the delivery thread a little after
        it was received, so wait with waitForHeld before releasing. */
    void releaseHeld();

    /** Sends a message of the device's own, after whatever is already due. */
    void sendUnsolicited (const Bytes& bytes);

    // What it received.
    std::vector<Received> received() const;
    size_t receivedCount() const;
    /** Waits until at least count messages were received. */
    bool waitForReceived (size_t count, int timeoutMs = 5000) const;
    void clearReceived();

    /** Waits until every received message has been answered and every due message delivered (held and
        delayed replies that are not yet due do not count). */
    bool waitForIdle (int timeoutMs = 5000) const;

    std::thread::id deliveryThreadId() const;

    // Fault knobs. count < 0: every reply from now on; 0 switches the knob off.
    /** General acknowledgements (52 dd 6E 00 cc) go out with this code instead of their own. */
    void setResponseCode (uint8_t code, int count = -1);
    /** File-system acknowledgements (52 dd 6E 60 03 and five groups) go out with this status. */
    void setFsResponseCode (int32_t code, int count = -1);
    void dropReplies (int count = -1);
    void duplicateReplies (int count = -1);
    /** Replies leave delayMs late, e.g. after the host's time-out. */
    void delayReplies (int delayMs, int count = -1);
    /** A MIDI clock byte before and after every message the device sends. */
    void setClockInterleaved (bool interleaved);
    void clearFaults();

    // Layouts of the device's messages, built from bytes alone.
    /** "F0 52 00 6E 00 00 F7" style text to bytes; "??" and "..." are not allowed here. */
    static Bytes hex (const std::string& text);
    /** F0 52 00 6E, the command bytes, the arguments, F7. */
    static Bytes makerMessage (const Bytes& commandAndArguments);
    /** The general acknowledgement with its status byte. */
    static Bytes respondence (uint8_t code);
    /** The file-system acknowledgement with its signed 32-bit status in five 7-bit groups. */
    static Bytes fsStatus (int32_t code);
    /** A 32-bit value as five 7-bit groups, least significant first, as the device writes numbers. */
    static Bytes sevenBitGroups (uint32_t value);
    static Bytes midiClock() { return { 0xF8 }; }

    /** Whether the bytes fit the pattern (see the class comment). */
    static bool matches (const std::string& pattern, const Bytes& bytes);

    //==============================================================================
    // Pacing: the wire between host and device

    /** Holds what it receives and what it sends to bytesPerSecond, both directions on one clock, as
        they share one bus: a message takes size / rate on the wire, after whatever is on it already.
        A received message is answered once it has arrived whole; a reply leaves once it has been sent
        whole. 0 (the default) switches pacing off. */
    void setByteRate (double bytesPerSecond);

    /** The bytes that arrived from the host, and that went to it (MIDI clock bytes included), since
        the device was made or the counts were reset. */
    uint64_t bytesFromHost() const;
    uint64_t bytesToHost() const;
    void resetByteCounts();

private:
    struct Rule
    {
        int id = 0;
        std::vector<int> pattern;
        std::vector<Bytes> replies;
        Responder responder;
        bool hold = false;
        int times = -1;
    };

    struct Knob
    {
        int count = 0;
        int value = 0;

        bool take();
    };

    static std::vector<int> parsePattern (const std::string& pattern);
    static bool matchesParsed (const std::vector<int>& pattern, const Bytes& bytes);

    int addRule (const std::string& pattern, Rule rule);
    void run();
    void answer (const Bytes& request);
    bool answerByRule (const Bytes& request, std::vector<Bytes>& replies, bool& hold);
    bool answerByModel (const Bytes& request, std::vector<Bytes>& replies);
    void scheduleLocked (std::vector<Bytes> replies);
    void deliver (const Sink& target, const Bytes& bytes);
    Bytes applyCodes (Bytes bytes);
    bool onDeliveryThread() const;

    struct Arrival
    {
        Bytes bytes;
        /** When its last byte is off the wire. */
        std::chrono::steady_clock::time_point ready;
    };

    /** Takes the wire for length bytes; when they are through. */
    std::chrono::steady_clock::time_point occupyWireLocked (size_t length);

    mutable std::mutex lock;
    mutable std::condition_variable changed;

    std::vector<Received> log;
    std::deque<Arrival> inbox;
    std::multimap<std::chrono::steady_clock::time_point, Bytes> outbox;
    std::vector<Bytes> held;
    std::vector<Rule> rules;
    int nextRuleId = 1;
    bool answering = false;
    bool delivering = false;

    Knob responseCode;
    Knob fsResponseCode;
    Knob drop;
    Knob duplicate;
    Knob delay;
    bool clockInterleaved = false;

    Model model;
    ModelOrder modelOrder = ModelOrder::RulesFirst;
    int modelCalls = 0;

    // Pacing
    double byteRate = 0.0;
    std::chrono::steady_clock::time_point wireFreeAt{};
    uint64_t fromHost = 0;
    uint64_t toHost = 0;

    Sink sink;
    int sinkCalls = 0;
    bool stopped = false;
    std::thread::id deliveryThread;
    std::thread thread;
};
