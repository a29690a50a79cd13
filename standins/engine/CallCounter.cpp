#include "standins/engine/CallCounter.h"

#include <stdexcept>

namespace engine {
namespace {

CallCountsView MapCounts(HANDLE mapping) noexcept
{
    return CallCountsView(
        static_cast<CallCounts*>(::MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(CallCounts))));
}

} // namespace

CallCountsView OpenCallCounts(const std::wstring& name) noexcept
{
    if (name.empty())
        return nullptr;
    // The view keeps the section alive; the handle is not needed after it.
    const win::UniqueHandle mapping(::OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name.c_str()));
    if (!mapping)
        return nullptr;
    return MapCounts(mapping.get());
}

CallCounter::CallCounter()
{
    static volatile LONG s_sequence = 0;
    m_name = L"avirp-engine-calls-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
             std::to_wstring(::InterlockedIncrement(&s_sequence));
    m_mapping.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(CallCounts),
                                         m_name.c_str()));
    if (!m_mapping) {
        const DWORD error = ::GetLastError();
        throw std::runtime_error("cannot make the engine's call counter: error " + std::to_string(error));
    }
    m_view = MapCounts(m_mapping.get());
    if (!m_view) {
        const DWORD error = ::GetLastError();
        throw std::runtime_error("cannot map the engine's call counter: error " + std::to_string(error));
    }
    Reset();
}

void CallCounter::Reset() noexcept
{
    ::InterlockedExchange(&m_view->entered, 0);
    ::InterlockedExchange(&m_view->returned, 0);
}

CallCounts CallCounter::Read() const noexcept
{
    CallCounts counts;
    counts.returned = ::InterlockedCompareExchange(&m_view->returned, 0, 0);
    counts.entered = ::InterlockedCompareExchange(&m_view->entered, 0, 0);
    return counts;
}

} // namespace engine
