#pragma once
// Times every debug-output call a loaded module makes, through its import
// table: under Wine each call raises an exception whose cost swings with the
// machine's load from one minute to the next, so the benchmark takes it out
// of the very run it measures instead of estimating it from another.
#include <windows.h>

namespace bench {

// Points the module's import of OutputDebugStringW at the meter. False when
// the module imports no such function or its table cannot be changed.
bool MeterDebugOutput(HMODULE module);

// Starts counting anew; calls on `hostThread` are also counted apart.
void ResetDebugOutputMeter(DWORD hostThread) noexcept;

struct DebugOutputTime {
    long calls = 0;
    double ms = 0;
    long hostCalls = 0;
    double hostMs = 0;
};
DebugOutputTime ReadDebugOutputMeter() noexcept;

} // namespace bench
