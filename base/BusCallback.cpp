#include "base/BusCallback.h"

#include <atomic>

namespace {
// Written by the host's thread, read by the worker's: atomic so the read is
// never torn, relaxed since nothing else is published with it.
std::atomic<MainBusProc> g_pfnMainBus{nullptr};
} // namespace

void SetMainBusCallback(MainBusProc callback) noexcept
{
    if (callback)
        g_pfnMainBus.store(callback, std::memory_order_relaxed);
}

MainBusProc GetMainBusCallback() noexcept
{
    return g_pfnMainBus.load(std::memory_order_relaxed);
}
