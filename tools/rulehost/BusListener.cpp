#include "tools/rulehost/BusListener.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "standins/host/BusCall.h"
#include "standins/host/HostCodes.h"
#include "tools/rulehost/Console.h"
#include "tools/rulehost/TextTable.h"
#include "win/UniqueHandle.h"

namespace rulehost {
namespace {

constexpr ULONGLONG kProgressAfterMs = 300;
constexpr ULONGLONG kProgressEveryMs = 100;

struct State {
    std::mutex lock;
    ListenOptions options;
    ApplyTally tally;
    win::UniqueHandle ended; // manual reset
    ULONGLONG startTick = 0;
    ULONGLONG lastDrawTick = 0;
};

State& Shared()
{
    static State state;
    return state;
}

std::wstring LevelName(uint32_t level)
{
    if (level == testhost::kLevelInfo)
        return L"info ";
    if (level == testhost::kLevelError)
        return L"error";
    wchar_t text[16];
    std::swprintf(text, std::size(text), L"0x%X", static_cast<unsigned>(level));
    return text;
}

void OnRecord(uint32_t level, const wchar_t* text)
{
    State& state = Shared();
    const std::wstring message = testhost::WithoutModulePrefix(text ? text : L"");
    std::lock_guard<std::mutex> guard(state.lock);
    const PassEnd before = state.tally.end;
    state.tally.Add(level, message);
    if (state.options.verbose)
        Out(L"[" + LevelName(level) + L"] " + Printable(message) + L"\n");
    if (state.options.progress && state.tally.reached > 0 && state.tally.end == PassEnd::None) {
        const ULONGLONG now = ::GetTickCount64();
        if (now - state.startTick >= kProgressAfterMs && now - state.lastDrawTick >= kProgressEveryMs) {
            state.lastDrawTick = now;
            const size_t total = state.options.policyRules + static_cast<size_t>(state.tally.removals);
            Status(L"rules sent " + std::to_wstring(state.tally.reached) + L" of " + std::to_wstring(total));
        }
    }
    if (before == PassEnd::None && state.tally.end != PassEnd::None) {
        ClearStatus();
        ::SetEvent(state.ended.get());
    }
}

// Called by the module on its threads: nothing may unwind into its frames.
int __cdecl BusProc(int code, ...)
{
    va_list args;
    va_start(args, code);
    const testhost::BusCall call = testhost::DecodeBusCall(code, args);
    va_end(args);
    try {
        if (call.IsWrite())
            OnRecord(call.level, call.text);
    } catch (...) {
        // A record lost is better than a host that takes the module down.
    }
    return call.IsQuery() ? 1 : 0;
}

} // namespace

MainBusProc BusListener::Callback() noexcept
{
    return &BusProc;
}

void BusListener::Start(const ListenOptions& options)
{
    State& state = Shared();
    std::lock_guard<std::mutex> guard(state.lock);
    state.options = options;
    state.tally = ApplyTally();
    state.startTick = ::GetTickCount64();
    state.lastDrawTick = 0;
    if (!state.ended) {
        state.ended.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!state.ended) {
            const DWORD error = ::GetLastError();
            throw std::runtime_error("cannot make an event: error " + std::to_string(error));
        }
    }
    ::ResetEvent(state.ended.get());
}

bool BusListener::WaitForEnd(DWORD ms)
{
    const DWORD result = ::WaitForSingleObject(Shared().ended.get(), ms);
    if (result == WAIT_OBJECT_0)
        return true;
    if (result == WAIT_TIMEOUT)
        return false;
    const DWORD error = ::GetLastError();
    throw std::runtime_error("waiting for the module failed: error " + std::to_string(error));
}

ApplyTally BusListener::Tally()
{
    State& state = Shared();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.tally;
}

} // namespace rulehost
