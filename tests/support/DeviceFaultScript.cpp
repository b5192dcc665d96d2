/*
 * Decides, message by message, whether the device model answers, stays silent, sends a code or is
 * unplugged. The setters turn a relative k into an absolute number by adding the running count;
 * take advances that count and looks the new number up. One lock guards the count and the pending
 * faults together.
 */
#include "support/DeviceFaultScript.h"

#include <algorithm>
#include <stdexcept>

void DeviceFaultScript::stopAnsweringAfter (int k)
{
    if (k < 0)
        throw std::invalid_argument ("a message number is not negative");
    std::lock_guard<std::mutex> guard (lock);
    // With 5 messages taken, k = 2 stores 7: messages 6 and 7 are answered and 8 is the first left
    // silent.
    silentAfter = count + k;
}

void DeviceFaultScript::answerWithCode (int k, int32_t code)
{
    if (k < 1)
        throw std::invalid_argument ("messages are numbered from 1");
    std::lock_guard<std::mutex> guard (lock);
    scripted[count + k] = { Action::Code, code };
}

void DeviceFaultScript::unplugAt (int k)
{
    if (k < 1)
        throw std::invalid_argument ("messages are numbered from 1");
    std::lock_guard<std::mutex> guard (lock);
    scripted[count + k] = { Action::Unplug, 0 };
}

void DeviceFaultScript::strayAcknowledgementBefore (std::vector<uint8_t> prefix)
{
    if (prefix.empty())
        throw std::invalid_argument ("a stray acknowledgement needs a message to go before");
    std::lock_guard<std::mutex> guard (lock);
    strayPrefixes.push_back (std::move (prefix));
}

void DeviceFaultScript::clear()
{
    std::lock_guard<std::mutex> guard (lock);
    // count is kept, so a later k still starts from the next message.
    silentAfter = -1;
    scripted.clear();
    strayPrefixes.clear();
}

DeviceFaultScript::Verdict DeviceFaultScript::take (const std::vector<uint8_t>& request)
{
    std::lock_guard<std::mutex> guard (lock);
    const auto number = ++count;

    bool stray = false;
    const auto prefix = std::find_if (strayPrefixes.begin(), strayPrefixes.end(),
                                      [&request] (const std::vector<uint8_t>& p) {
                                          return request.size() >= p.size() &&
                                                 std::equal (p.begin(), p.end(), request.begin());
                                      });
    if (prefix != strayPrefixes.end())
    {
        stray = true;
        // One use per entry: a prefix set twice serves two messages.
        strayPrefixes.erase (prefix);
    }

    Verdict verdict;
    // A scripted fault wins over silence, so a code can still go out after stopAnsweringAfter.
    const auto it = scripted.find (number);
    if (it != scripted.end())
    {
        verdict = it->second;
        scripted.erase (it);
    }
    else if (silentAfter >= 0 && number > silentAfter)
        verdict = { Action::Silence, 0 };
    // Set last, because both branches above replace the whole verdict.
    verdict.strayAcknowledgementFirst = stray;
    return verdict;
}

int DeviceFaultScript::taken() const
{
    std::lock_guard<std::mutex> guard (lock);
    return count;
}
