#include "catalogue/formats/PatchContext.h"

#include <mutex>

namespace
{
struct Installed
{
    std::mutex lock;
    std::shared_ptr<const PatchContext> context;
    const std::shared_ptr<const PatchContext> defaults = std::make_shared<PatchContext>();
};

// Never destroyed: a thread may still ask while the process exits.
Installed& installed()
{
    static auto* instance = new Installed;
    return *instance;
}
} // namespace

PatchContext::~PatchContext() = default;

std::shared_ptr<const PatchContext> PatchContext::get()
{
    auto& slot = installed();
    std::lock_guard<std::mutex> guard (slot.lock);
    return slot.context != nullptr ? slot.context : slot.defaults;
}

std::shared_ptr<const PatchContext> PatchContext::setInstance (std::shared_ptr<const PatchContext> context)
{
    auto& slot = installed();
    std::unique_lock<std::mutex> guard (slot.lock);
    slot.context.swap (context);
    guard.unlock();
    return context; // the one before; released outside the lock if this was its last handle
}
