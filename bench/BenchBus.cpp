#include "bench/BenchBus.h"

#include <cstdarg>
#include <cwchar>

#include "standins/host/BusCall.h"
#include "win/UniqueHandle.h"

namespace bench {
namespace {

volatile LONG g_queries = 0;
volatile LONG g_hostQueries = 0;
volatile LONG g_keepLengths = 0;
volatile LONG g_workerTaken = 0;
DWORD g_hostThread = 0;
win::UniqueHandle g_worker;
win::UniqueHandle g_workerSeen;
SRWLOCK g_lengthsLock = SRWLOCK_INIT;
std::vector<uint32_t> g_lengths;

void TakeWorker(DWORD thread) noexcept
{
    if (thread == g_hostThread || ::InterlockedCompareExchange(&g_workerTaken, 1, 0) != 0)
        return;
    g_worker.reset(::OpenThread(SYNCHRONIZE, FALSE, thread));
    ::SetEvent(g_workerSeen.get());
}

int __cdecl BusProc(int code, ...)
{
    va_list args;
    va_start(args, code);
    const testhost::BusCall call = testhost::DecodeBusCall(code, args);
    va_end(args);
    if (call.IsQuery()) {
        ::InterlockedIncrement(&g_queries);
        if (::GetCurrentThreadId() == g_hostThread)
            ::InterlockedIncrement(&g_hostQueries);
        else if (g_workerTaken == 0)
            TakeWorker(::GetCurrentThreadId());
        return g_keepLengths;
    }
    if (call.IsWrite() && g_keepLengths) {
        const uint32_t length = call.text ? static_cast<uint32_t>(std::wcslen(call.text)) : 0;
        ::AcquireSRWLockExclusive(&g_lengthsLock);
        try {
            g_lengths.push_back(length);
        } catch (...) {
        }
        ::ReleaseSRWLockExclusive(&g_lengthsLock);
    }
    return 0;
}

} // namespace

MainBusProc BenchBus::Callback() noexcept
{
    return &BusProc;
}

void BenchBus::Begin(bool keepLengths)
{
    g_hostThread = ::GetCurrentThreadId();
    g_worker.reset();
    g_workerSeen.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    g_lengths.clear();
    ::InterlockedExchange(&g_queries, 0);
    ::InterlockedExchange(&g_hostQueries, 0);
    ::InterlockedExchange(&g_keepLengths, keepLengths ? 1 : 0);
    ::InterlockedExchange(&g_workerTaken, 0);
}

long BenchBus::Queries() noexcept
{
    return ::InterlockedCompareExchange(&g_queries, 0, 0);
}

long BenchBus::HostQueries() noexcept
{
    return ::InterlockedCompareExchange(&g_hostQueries, 0, 0);
}

std::vector<uint32_t> BenchBus::TakeLengths()
{
    ::AcquireSRWLockExclusive(&g_lengthsLock);
    std::vector<uint32_t> lengths;
    lengths.swap(g_lengths);
    ::ReleaseSRWLockExclusive(&g_lengthsLock);
    return lengths;
}

bool BenchBus::WaitWorkerEnd(DWORD timeoutMs)
{
    if (::WaitForSingleObject(g_workerSeen.get(), timeoutMs) != WAIT_OBJECT_0)
        return false;
    return g_worker && ::WaitForSingleObject(g_worker.get(), timeoutMs) == WAIT_OBJECT_0;
}

} // namespace bench
