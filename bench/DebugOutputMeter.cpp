#include "bench/DebugOutputMeter.h"

#include <cstring>

namespace bench {
namespace {

using OutputProc = void(WINAPI*)(LPCWSTR);

OutputProc g_real = nullptr;
DWORD g_hostThread = 0;
volatile LONG g_calls = 0;
volatile LONG g_hostCalls = 0;
volatile LONG64 g_ticks = 0;
volatile LONG64 g_hostTicks = 0;

void WINAPI MeteredOutput(LPCWSTR text)
{
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    ::QueryPerformanceCounter(&start);
    g_real(text);
    ::QueryPerformanceCounter(&end);
    const LONG64 ticks = end.QuadPart - start.QuadPart;
    ::InterlockedIncrement(&g_calls);
    ::InterlockedExchangeAdd64(&g_ticks, ticks);
    if (::GetCurrentThreadId() == g_hostThread) {
        ::InterlockedIncrement(&g_hostCalls);
        ::InterlockedExchangeAdd64(&g_hostTicks, ticks);
    }
}

template <typename T>
T* At(HMODULE module, DWORD offset)
{
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + offset);
}

bool IsNamed(const char* a, const char* b)
{
    return ::lstrcmpiA(a, b) == 0;
}

} // namespace

bool MeterDebugOutput(HMODULE module)
{
    if (!module)
        return false;
    if (!g_real)
        g_real = reinterpret_cast<OutputProc>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "OutputDebugStringW")));
    const auto* dos = At<IMAGE_DOS_HEADER>(module, 0);
    const auto* nt = At<IMAGE_NT_HEADERS32>(module, dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!g_real || imports.VirtualAddress == 0)
        return false;
    for (auto* library = At<IMAGE_IMPORT_DESCRIPTOR>(module, imports.VirtualAddress); library->Name; ++library) {
        if (!IsNamed(At<const char>(module, library->Name), "kernel32.dll"))
            continue;
        auto* names = At<IMAGE_THUNK_DATA32>(module, library->OriginalFirstThunk ? library->OriginalFirstThunk
                                                                                : library->FirstThunk);
        auto* slots = At<IMAGE_THUNK_DATA32>(module, library->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal))
                continue;
            const auto* byName = At<IMAGE_IMPORT_BY_NAME>(module, names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "OutputDebugStringW") != 0)
                continue;
            DWORD was = 0;
            if (!::VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &was))
                return false;
            slots->u1.Function = reinterpret_cast<DWORD>(&MeteredOutput);
            ::VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), was, &was);
            return true;
        }
    }
    return false;
}

void ResetDebugOutputMeter(DWORD hostThread) noexcept
{
    g_hostThread = hostThread;
    ::InterlockedExchange(&g_calls, 0);
    ::InterlockedExchange(&g_hostCalls, 0);
    ::InterlockedExchange64(&g_ticks, 0);
    ::InterlockedExchange64(&g_hostTicks, 0);
}

DebugOutputTime ReadDebugOutputMeter() noexcept
{
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    const double msPerTick = 1000.0 / static_cast<double>(frequency.QuadPart);
    DebugOutputTime time;
    time.calls = ::InterlockedCompareExchange(&g_calls, 0, 0);
    time.hostCalls = ::InterlockedCompareExchange(&g_hostCalls, 0, 0);
    time.ms = static_cast<double>(::InterlockedCompareExchange64(&g_ticks, 0, 0)) * msPerTick;
    time.hostMs = static_cast<double>(::InterlockedCompareExchange64(&g_hostTicks, 0, 0)) * msPerTick;
    return time;
}

} // namespace bench
