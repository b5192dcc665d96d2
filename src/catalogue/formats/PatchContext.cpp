#include "catalogue/formats/PatchContext.h"

#include <atomic>

namespace
{
std::atomic<PatchContext*> installed{ nullptr };

const PatchContext& defaults()
{
    static const PatchContext context{};
    return context;
}
} // namespace

PatchContext::~PatchContext() = default;

const PatchContext& PatchContext::get()
{
    const PatchContext* context = installed.load (std::memory_order_acquire);
    return context != nullptr ? *context : defaults();
}

PatchContext* PatchContext::setInstance (PatchContext* context)
{
    return installed.exchange (context, std::memory_order_acq_rel);
}
