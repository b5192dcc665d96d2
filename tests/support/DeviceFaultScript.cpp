#include "support/DeviceFaultScript.h"

#include <stdexcept>

void DeviceFaultScript::stopAnsweringAfter (int k)
{
    if (k < 0)
        throw std::invalid_argument ("a message number is not negative");
    std::lock_guard<std::mutex> guard (lock);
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

void DeviceFaultScript::clear()
{
    std::lock_guard<std::mutex> guard (lock);
    silentAfter = -1;
    scripted.clear();
}

DeviceFaultScript::Verdict DeviceFaultScript::take()
{
    std::lock_guard<std::mutex> guard (lock);
    const auto number = ++count;
    const auto it = scripted.find (number);
    if (it != scripted.end())
    {
        const auto verdict = it->second;
        scripted.erase (it);
        return verdict;
    }
    if (silentAfter >= 0 && number > silentAfter)
        return { Action::Silence, 0 };
    return {};
}

int DeviceFaultScript::taken() const
{
    std::lock_guard<std::mutex> guard (lock);
    return count;
}
