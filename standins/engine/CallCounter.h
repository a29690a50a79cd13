#pragma once
// The stand-in engine's count of ExecCmd calls, kept in a named file mapping
// that a test makes and names in SvrSDK.ini (CallCounter=<name>). The counts
// outlive the calling process, so after a kill a test can tell a kill inside
// a call (entered > returned) from one between calls, and how many calls the
// process made.
#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>

#include "win/UniqueHandle.h"

namespace engine {

// In the mapping, both counts are touched only through Interlocked functions.
struct CallCounts {
    LONG entered = 0;  // on entry to ExecCmd
    LONG returned = 0; // just before ExecCmd returns
};
static_assert(sizeof(CallCounts) == 8);
static_assert(offsetof(CallCounts, entered) == 0);
static_assert(offsetof(CallCounts, returned) == 4);

struct ViewUnmapper {
    void operator()(void* view) const noexcept { ::UnmapViewOfFile(view); }
};
using CallCountsView = std::unique_ptr<CallCounts, ViewUnmapper>;

// The engine's side: the mapping the test made, or null when there is none
// of that name (the engine then counts nothing).
CallCountsView OpenCallCounts(const std::wstring& name) noexcept;

// The test's side: a mapping under a name of its own, both counts zero.
class CallCounter {
public:
    // Throws std::runtime_error when the mapping cannot be made.
    CallCounter();

    const std::wstring& Name() const { return m_name; }
    // Only while no process calls the engine.
    void Reset() noexcept;

    // A consistent pair even while calls run: returned is read first, so
    // entered == returned means that at one moment no call was in progress.
    CallCounts Read() const noexcept;

private:
    std::wstring m_name;
    win::UniqueHandle m_mapping;
    CallCountsView m_view;
};

} // namespace engine
