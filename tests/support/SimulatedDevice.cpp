/*
 * Plays the device's end of a MIDI link on one worker thread. receiveBytes() logs a host message
 * and queues it in the inbox; run() takes it out once it is off the simulated wire, answer() gets
 * replies from the rules or the model, and scheduleLocked() passes them through the fault knobs
 * into the outbox, ordered by due time, from which run() delivers them to the sink. One mutex
 * guards the shared state, and one condition variable serves the worker and the waiting callers
 * alike, so wake-ups use notify_all. Sinks, responders and models run with the mutex released.
 */
#include "support/SimulatedDevice.h"

#include <iterator>
#include <sstream>
#include <stdexcept>

namespace
{
// Negative, so that neither wildcard can equal a parsed byte (0 to 0xFF) and hex() can reject both
// with one test.
constexpr int anyByte = -1;
constexpr int anyRun = -2;

using Clock = std::chrono::steady_clock;
} // namespace

// Uses the knob up by one reply and tells whether it applies: a count of 2 gives true, true, then
// false, while a negative count is left alone and stays true.
bool SimulatedDevice::Knob::take()
{
    if (count == 0)
        return false;
    if (count > 0)
        --count;
    return true;
}

SimulatedDevice::SimulatedDevice()
{
    thread = std::thread ([this] { run(); });
    // The id is stored separately because thread.get_id() no longer returns it once stop() has
    // joined the thread.
    std::lock_guard<std::mutex> guard (lock);
    deliveryThread = thread.get_id();
}

SimulatedDevice::~SimulatedDevice()
{
    stop();
}

void SimulatedDevice::setSink (Sink newSink)
{
    std::unique_lock<std::mutex> guard (lock);
    sink = std::move (newSink);
    // run() copies the sink and raises sinkCalls in one locked stretch, so at zero no copy of the
    // old sink is in use. The delivery thread must not wait here: it would be waiting for its own
    // call to end.
    if (!onDeliveryThread())
        changed.wait (guard, [this] { return sinkCalls == 0; });
}

void SimulatedDevice::setModel (Model newModel, ModelOrder order)
{
    std::unique_lock<std::mutex> guard (lock);
    model = std::move (newModel);
    modelOrder = order;
    // The new model is already in place, so later requests use it; only calls that copied the old
    // one are waited for.
    if (!onDeliveryThread())
        changed.wait (guard, [this] { return modelCalls == 0; });
}

void SimulatedDevice::stop()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        stopped = true;
    }
    changed.notify_all();

    // A sink, responder or model may call stop() on the delivery thread, which cannot join itself;
    // the loop then ends after the callback returns, and the join is left to a later call from
    // another thread. Messages still queued are not sent.
    if (thread.joinable() && std::this_thread::get_id() != thread.get_id())
        thread.join();
}

void SimulatedDevice::receive (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    receiveBytes (Bytes (data, data + message.getRawDataSize()));
}

void SimulatedDevice::receiveBytes (const Bytes& bytes)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        log.push_back ({ bytes, Clock::now(), std::this_thread::get_id() });
        fromHost += bytes.size();
        // The log and the byte count change at once, but with pacing on the message is answered
        // only from its ready time.
        inbox.push_back ({ bytes, occupyWireLocked (bytes.size()) });
    }
    changed.notify_all();
}

int SimulatedDevice::replyTo (const std::string& pattern, std::vector<Bytes> replies, int times)
{
    Rule rule;
    rule.replies = std::move (replies);
    rule.times = times;
    return addRule (pattern, std::move (rule));
}

int SimulatedDevice::ignore (const std::string& pattern, int times)
{
    Rule rule;
    rule.times = times;
    return addRule (pattern, std::move (rule));
}

int SimulatedDevice::holdRepliesTo (const std::string& pattern, std::vector<Bytes> replies, int times)
{
    Rule rule;
    rule.replies = std::move (replies);
    rule.hold = true;
    rule.times = times;
    return addRule (pattern, std::move (rule));
}

int SimulatedDevice::respondTo (const std::string& pattern, Responder responder, int times)
{
    Rule rule;
    rule.responder = std::move (responder);
    rule.times = times;
    return addRule (pattern, std::move (rule));
}

int SimulatedDevice::addRule (const std::string& pattern, Rule rule)
{
    // Parsed before the lock is taken and the list touched, so a malformed pattern throws and
    // leaves the rules as they were.
    rule.pattern = parsePattern (pattern);
    std::lock_guard<std::mutex> guard (lock);
    // Ids are not reused, so removing a rule that has already used up its matches does nothing.
    rule.id = nextRuleId++;
    rules.push_back (std::move (rule));
    return rules.back().id;
}

void SimulatedDevice::removeRule (int id)
{
    std::lock_guard<std::mutex> guard (lock);
    for (auto it = rules.begin(); it != rules.end(); ++it)
    {
        if (it->id == id)
        {
            rules.erase (it);
            return;
        }
    }
}

void SimulatedDevice::clearRules()
{
    std::lock_guard<std::mutex> guard (lock);
    rules.clear();
}

size_t SimulatedDevice::heldCount() const
{
    std::lock_guard<std::mutex> guard (lock);
    return held.size();
}

bool SimulatedDevice::waitForHeld (size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (lock);
    // answer() fills held without a wake-up of its own; the notify_all in run() after answer()
    // returns is what ends this wait.
    return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                             [&] { return held.size() >= count; });
}

void SimulatedDevice::releaseHeld()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        auto released = std::move (held);
        held.clear();
        // Held replies meet the fault knobs here, on release, so knobs set while they were held
        // still affect them.
        scheduleLocked (std::move (released));
    }
    changed.notify_all();
}

void SimulatedDevice::sendUnsolicited (const Bytes& bytes)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        // Goes straight to the outbox, past the drop, delay, duplicate and code knobs; clock
        // interleaving and pacing still apply. Entries with equal times keep their order of
        // insertion.
        outbox.emplace (Clock::now(), bytes);
    }
    changed.notify_all();
}

std::vector<SimulatedDevice::Received> SimulatedDevice::received() const
{
    std::lock_guard<std::mutex> guard (lock);
    return log;
}

size_t SimulatedDevice::receivedCount() const
{
    std::lock_guard<std::mutex> guard (lock);
    return log.size();
}

bool SimulatedDevice::waitForReceived (size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (lock);
    return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                             [&] { return log.size() >= count; });
}

void SimulatedDevice::clearReceived()
{
    std::lock_guard<std::mutex> guard (lock);
    log.clear();
}

bool SimulatedDevice::waitForIdle (int timeoutMs) const
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    std::unique_lock<std::mutex> guard (lock);
    for (;;)
    {
        const auto now = Clock::now();
        const auto dueNow = !outbox.empty() && outbox.begin()->first <= now;
        // The two flags cover the gaps where a message has left its queue but is still being
        // worked on. Without answering, a request taken from the inbox whose reply is not yet in
        // the outbox would look idle.
        if (inbox.empty() && !answering && !delivering && !dueNow)
            return true;
        if (now >= deadline)
            return false;

        // A delayed reply falling due wakes nobody, so look again now and then.
        changed.wait_until (guard, std::min (deadline, now + std::chrono::milliseconds (5)));
    }
}

std::thread::id SimulatedDevice::deliveryThreadId() const
{
    std::lock_guard<std::mutex> guard (lock);
    return deliveryThread;
}

void SimulatedDevice::setResponseCode (uint8_t code, int count)
{
    std::lock_guard<std::mutex> guard (lock);
    // Knob takes the count first and the value second, the reverse of this method's parameters.
    responseCode = { count, code };
}

void SimulatedDevice::setFsResponseCode (int32_t code, int count)
{
    std::lock_guard<std::mutex> guard (lock);
    fsResponseCode = { count, code };
}

void SimulatedDevice::dropReplies (int count)
{
    std::lock_guard<std::mutex> guard (lock);
    drop = { count, 0 };
}

void SimulatedDevice::duplicateReplies (int count)
{
    std::lock_guard<std::mutex> guard (lock);
    duplicate = { count, 0 };
}

void SimulatedDevice::delayReplies (int delayMs, int count)
{
    std::lock_guard<std::mutex> guard (lock);
    delay = { count, delayMs };
}

void SimulatedDevice::setClockInterleaved (bool interleaved)
{
    std::lock_guard<std::mutex> guard (lock);
    clockInterleaved = interleaved;
}

void SimulatedDevice::clearFaults()
{
    // Affects only replies scheduled or delivered from now on: one already in the outbox keeps its
    // delay and its rewritten code. The byte rate is no fault knob and stays.
    std::lock_guard<std::mutex> guard (lock);
    responseCode = {};
    fsResponseCode = {};
    drop = {};
    duplicate = {};
    delay = {};
    clockInterleaved = false;
}

SimulatedDevice::Bytes SimulatedDevice::hex (const std::string& text)
{
    Bytes bytes;
    for (const auto token : parsePattern (text))
    {
        if (token < 0)
            throw std::invalid_argument ("wildcards in a message: " + text);
        bytes.push_back ((uint8_t) token);
    }
    return bytes;
}

SimulatedDevice::Bytes SimulatedDevice::makerMessage (const Bytes& commandAndArguments)
{
    Bytes bytes{ 0xF0, 0x52, 0x00, 0x6E };
    bytes.insert (bytes.end(), commandAndArguments.begin(), commandAndArguments.end());
    bytes.push_back (0xF7);
    return bytes;
}

SimulatedDevice::Bytes SimulatedDevice::respondence (uint8_t code)
{
    return makerMessage ({ 0x00, code });
}

SimulatedDevice::Bytes SimulatedDevice::fsStatus (int32_t code)
{
    Bytes body{ 0x60, 0x03 };
    // The cast keeps the two's complement bits, so -1 gives the groups 7F 7F 7F 7F 0F.
    const auto groups = sevenBitGroups ((uint32_t) code);
    body.insert (body.end(), groups.begin(), groups.end());
    return makerMessage (body);
}

SimulatedDevice::Bytes SimulatedDevice::sevenBitGroups (uint32_t value)
{
    // Four groups carry 28 bits, which leaves 4 for the last, hence its narrower mask. For
    // example, 300 becomes 2C 02 00 00 00, since 300 = 2 * 128 + 44.
    return { (uint8_t) (value & 0x7F), (uint8_t) ((value >> 7) & 0x7F), (uint8_t) ((value >> 14) & 0x7F),
             (uint8_t) ((value >> 21) & 0x7F), (uint8_t) ((value >> 28) & 0x0F) };
}

bool SimulatedDevice::matches (const std::string& pattern, const Bytes& bytes)
{
    return matchesParsed (parsePattern (pattern), bytes);
}

std::vector<int> SimulatedDevice::parsePattern (const std::string& pattern)
{
    std::vector<int> tokens;
    std::istringstream in (pattern);
    std::string token;
    bool haveRun = false;
    while (in >> token)
    {
        if (token == "??")
            tokens.push_back (anyByte);
        else if (token == "...")
        {
            // matchesParsed() splits a pattern into one head and one tail, so a second run could
            // not be honoured.
            if (haveRun)
                throw std::invalid_argument ("more than one \"...\" in: " + pattern);
            haveRun = true;
            tokens.push_back (anyRun);
        }
        else
        {
            size_t used = 0;
            const auto value = std::stoi (token, &used, 16);
            // stoi accepts signs and stops quietly at the first character that is no hex digit, so
            // its result needs checking: "1G" fails on used, "100" on its length and "-1" on its
            // sign. Text without a leading digit makes stoi itself throw.
            if (used != token.size() || token.size() > 2 || value < 0 || value > 0xFF)
                throw std::invalid_argument ("not a byte: " + token + " in: " + pattern);
            tokens.push_back (value);
        }
    }
    return tokens;
}

bool SimulatedDevice::matchesParsed (const std::vector<int>& pattern, const Bytes& bytes)
{
    const auto fits = [] (int token, uint8_t byte) { return token == anyByte || token == byte; };

    // An index equal to the pattern's size means that there is no run, and then the lengths must
    // agree exactly.
    size_t run = pattern.size();
    for (size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] == anyRun)
            run = i;

    if (run == pattern.size())
    {
        if (bytes.size() != pattern.size())
            return false;
        for (size_t i = 0; i < bytes.size(); ++i)
            if (!fits (pattern[i], bytes[i]))
                return false;
        return true;
    }

    // A fixed head, any run, a fixed tail.
    const auto tail = pattern.size() - run - 1;
    // Keeps head and tail from overlapping and the index below from wrapping. "F0 52 ... F7" has
    // run = 2 and tail = 1, so F0 52 F7 fits with an empty run, but F0 F7 is too short.
    if (bytes.size() < run + tail)
        return false;
    for (size_t i = 0; i < run; ++i)
        if (!fits (pattern[i], bytes[i]))
            return false;
    for (size_t i = 0; i < tail; ++i)
        if (!fits (pattern[run + 1 + i], bytes[bytes.size() - tail + i]))
            return false;
    return true;
}

void SimulatedDevice::setByteRate (double bytesPerSecond)
{
    std::lock_guard<std::mutex> guard (lock);
    byteRate = bytesPerSecond > 0.0 ? bytesPerSecond : 0.0;
}

uint64_t SimulatedDevice::bytesFromHost() const
{
    std::lock_guard<std::mutex> guard (lock);
    return fromHost;
}

uint64_t SimulatedDevice::bytesToHost() const
{
    std::lock_guard<std::mutex> guard (lock);
    return toHost;
}

void SimulatedDevice::resetByteCounts()
{
    std::lock_guard<std::mutex> guard (lock);
    fromHost = 0;
    toHost = 0;
}

Clock::time_point SimulatedDevice::occupyWireLocked (size_t length)
{
    const auto now = Clock::now();
    if (byteRate <= 0.0)
        return now;

    // Messages queue behind one another in either direction. At 1000 bytes per second, 100 bytes
    // sent at 0 ms are through at 100 ms, and 50 more sent at 20 ms are through at 150 ms, not 70.
    const auto start = std::max (now, wireFreeAt);
    wireFreeAt = start + std::chrono::duration_cast<Clock::duration> (
                             std::chrono::duration<double> ((double) length / byteRate));
    return wireFreeAt;
}

// Each pass does one thing and then looks at everything again, because the queues may have changed
// while the lock was released. A request that has arrived goes before any reply that is due.
void SimulatedDevice::run()
{
    std::unique_lock<std::mutex> guard (lock);
    while (!stopped)
    {
        if (!inbox.empty() && inbox.front().ready > Clock::now())
        {
            // Still on the wire; a reply already due may go out meanwhile.
            const auto ready = inbox.front().ready;
            if (outbox.empty() || outbox.begin()->first > Clock::now())
            {
                // Sleeps until the request has arrived or the next reply falls due, whichever is
                // sooner; a notification can end the sleep earlier. If a reply is due already,
                // control falls through to the outbox instead.
                changed.wait_until (guard, outbox.empty() ? ready : std::min (ready, outbox.begin()->first));
                continue;
            }
        }
        else if (!inbox.empty())
        {
            auto request = std::move (inbox.front().bytes);
            inbox.pop_front();
            answering = true;
            guard.unlock();

            answer (request);

            guard.lock();
            answering = false;
            changed.notify_all();
            continue;
        }

        if (!outbox.empty())
        {
            const auto first = outbox.begin();
            if (first->first > Clock::now())
            {
                changed.wait_until (guard, first->first);
                continue;
            }

            auto bytes = std::move (first->second);
            outbox.erase (first);
            // Sink and clock setting are copied under the lock, since either may be changed while
            // the delivery runs without it.
            const auto target = sink;
            const auto withClock = clockInterleaved;
            delivering = true;
            ++sinkCalls;

            // With the clock on, a 7-byte reply counts as 9 bytes, both in the total and on the
            // wire.
            const auto length = bytes.size() + (withClock ? 2 * midiClock().size() : 0);
            toHost += length;
            const auto through = occupyWireLocked (length);
            // The wait releases the lock, so host messages are still accepted meanwhile. Only
            // stop() cuts it short, and the message is then delivered at once.
            changed.wait_until (guard, through, [this] { return stopped; });
            guard.unlock();

            if (withClock)
                deliver (target, midiClock());
            deliver (target, bytes);
            if (withClock)
                deliver (target, midiClock());

            guard.lock();
            --sinkCalls;
            delivering = false;
            changed.notify_all();
            continue;
        }

        changed.wait (guard);
    }
}

void SimulatedDevice::answer (const Bytes& request)
{
    ModelOrder order;
    {
        std::lock_guard<std::mutex> guard (lock);
        order = modelOrder;
    }

    std::vector<Bytes> replies;
    bool hold = false;
    // A rule without replies still counts as an answer, so ignore() silences the model too when
    // rules come first. The hold flag is set by rules alone; a model's replies are scheduled
    // directly.
    bool answered = order == ModelOrder::ModelFirst && answerByModel (request, replies);
    if (!answered)
        answered = answerByRule (request, replies, hold);
    if (!answered && order == ModelOrder::RulesFirst)
        answered = answerByModel (request, replies);
    if (!answered)
        return;

    std::lock_guard<std::mutex> guard (lock);
    if (hold)
        held.insert (held.end(), replies.begin(), replies.end());
    else
        scheduleLocked (std::move (replies));
}

bool SimulatedDevice::answerByRule (const Bytes& request, std::vector<Bytes>& replies, bool& hold)
{
    Rule rule;
    bool found = false;
    {
        std::lock_guard<std::mutex> guard (lock);
        for (auto it = rules.rbegin(); it != rules.rend(); ++it)
        {
            if (!matchesParsed (it->pattern, request))
                continue;

            // Copied because the original may be erased just below, or by another thread while the
            // responder runs.
            rule = *it;
            found = true;
            // A reverse iterator's base() is one element further on, so the next one's base() is
            // this very rule. Erasing invalidates the iterator, and the loop is left straight
            // afterwards.
            if (it->times > 0 && --it->times == 0)
                rules.erase (std::next (it).base());
            break;
        }
    }
    if (!found)
        return false;

    // A responder may take its time or keep state; it runs without the lock.
    replies = rule.responder ? rule.responder (request) : rule.replies;
    hold = rule.hold;
    return true;
}

bool SimulatedDevice::answerByModel (const Bytes& request, std::vector<Bytes>& replies)
{
    Model current;
    {
        std::lock_guard<std::mutex> guard (lock);
        if (!model)
            return false;
        current = model;
        ++modelCalls;
    }

    // Like a responder, the model runs without the lock; setModel waits for it to return.
    const auto taken = current (request, replies);
    // The copy must be gone before modelCalls falls, or setModel() could return while this thread
    // still held the old model and what it captured.
    current = nullptr;

    {
        std::lock_guard<std::mutex> guard (lock);
        --modelCalls;
    }
    changed.notify_all();
    return taken;
}

// The caller holds the lock and sees to the wake-up. A dropped reply uses up no other knob, and
// one delayed reply can be overtaken by later ones that are not delayed.
void SimulatedDevice::scheduleLocked (std::vector<Bytes> replies)
{
    for (auto& reply : replies)
    {
        if (drop.take())
            continue;

        auto due = Clock::now();
        if (delay.take())
            due += std::chrono::milliseconds (delay.value);

        reply = applyCodes (std::move (reply));
        // Both copies share one due time and any rewritten code, and they leave one after the
        // other.
        if (duplicate.take())
            outbox.emplace (due, reply);
        outbox.emplace (due, std::move (reply));
    }
}

SimulatedDevice::Bytes SimulatedDevice::applyCodes (Bytes bytes)
{
    // The pattern is tested before take(), so replies of other kinds do not use up the count. Byte
    // 5 is the status, after F0, three header bytes and 00.
    if (matchesParsed (parsePattern ("F0 52 ?? 6E 00 ?? F7"), bytes) && responseCode.take())
        bytes[5] = (uint8_t) responseCode.value;
    else if (matchesParsed (parsePattern ("F0 52 ?? 6E 60 03 ?? ?? ?? ?? ?? F7"), bytes) &&
             fsResponseCode.take())
    {
        const auto groups = sevenBitGroups ((uint32_t) fsResponseCode.value);
        // The five groups fill bytes 6 to 10 of the 12-byte message, between 60 03 and the closing
        // F7.
        std::copy (groups.begin(), groups.end(), bytes.begin() + 6);
    }
    return bytes;
}

void SimulatedDevice::deliver (const Sink& target, const Bytes& bytes)
{
    if (!target || bytes.empty())
        return;

    // createSysExMessage() adds F0 and F7 itself, so the framing is stripped here to avoid
    // doubling it. Anything else, such as a clock byte, is passed on as raw bytes.
    if (bytes.size() >= 2 && bytes.front() == 0xF0 && bytes.back() == 0xF7)
        target (juce::MidiMessage::createSysExMessage (bytes.data() + 1, (int) bytes.size() - 2));
    else
        target (juce::MidiMessage (bytes.data(), (int) bytes.size()));
}

// Reads deliveryThread without locking, so callers must already hold the lock, as setSink() and
// setModel() do.
bool SimulatedDevice::onDeliveryThread() const
{
    return std::this_thread::get_id() == deliveryThread;
}
