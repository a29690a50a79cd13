#include "bench/BenchBus.h"

#include <cstdarg>
#include <cwchar>

#include "win/UniqueHandle.h"

namespace bench {
namespace {

constexpr int kBusQuery = 0x700003;
constexpr int kBusWrite = 0x700002;

volatile LONG g_queries = 0;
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
    if (code == kBusQuery) {
        ::InterlockedIncrement(&g_queries);
        if (g_workerTaken == 0)
            TakeWorker(::GetCurrentThreadId());
        return g_keepLengths;
    }
    if (code == kBusWrite && g_keepLengths) {
        va_list args;
        va_start(args, code);
        va_arg(args, int);            // module id
        va_arg(args, uint32_t);       // level
        va_arg(args, const char*);    // source path
        va_arg(args, int);            // line
        va_arg(args, const wchar_t*); // format, always "%s"
        va_list inner = va_arg(args, va_list);
        const wchar_t* text = va_arg(inner, const wchar_t*);
        va_end(args);
        const uint32_t length = text ? static_cast<uint32_t>(std::wcslen(text)) : 0;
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
    ::InterlockedExchange(&g_keepLengths, keepLengths ? 1 : 0);
    ::InterlockedExchange(&g_workerTaken, 0);
}

long BenchBus::Queries() noexcept
{
    return ::InterlockedCompareExchange(&g_queries, 0, 0);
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
