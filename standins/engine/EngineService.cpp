#include "standins/engine/EngineService.h"

#include <utility>

#include "standins/engine/Journal.h"

namespace engine {

EngineService::EngineService(std::wstring folder, EngineSettings settings)
    : m_csJournalPath(std::move(folder) + JOURNAL_FILE_NAME), m_settings(std::move(settings)),
      m_calls(OpenCallCounts(m_settings.callCounter))
{
}

namespace {

// Counts a call on entry and once more when it leaves by any way.
class CountedCall {
public:
    explicit CountedCall(CallCounts* counts) noexcept : m_counts(counts)
    {
        if (m_counts)
            ::InterlockedIncrement(&m_counts->entered);
    }
    ~CountedCall()
    {
        if (m_counts)
            ::InterlockedIncrement(&m_counts->returned);
    }
    CountedCall(const CountedCall&) = delete;
    CountedCall& operator=(const CountedCall&) = delete;

private:
    CallCounts* m_counts;
};

} // namespace

int EngineService::ExecCmd(AV_SERVICE_CMD* cmd)
{
    if (m_settings.firstCallDelayMs && ::InterlockedExchange(&m_firstCallTaken, 1) == 0)
        ::Sleep(m_settings.firstCallDelayMs);
    const CountedCall counted(m_calls.get());
    // A table entry: nothing may escape into the caller's frames.
    try {
        if (m_settings.journal)
            Journal(FormatJournalLine(cmd, ::GetCurrentThreadId()));
        // The delay comes after the line, so a test that sees the line knows
        // the call is still in progress.
        if (m_settings.delayMs)
            ::Sleep(m_settings.delayMs);
        return m_settings.execResult;
    } catch (...) {
        return -1;
    }
}

void EngineService::Journal(const std::string& line) noexcept
{
    // Opened per line, so a reader may take the journal away at any time;
    // appends keep whole lines together.
    ::AcquireSRWLockExclusive(&m_lock);
    AppendToFile(m_csJournalPath, line);
    ::ReleaseSRWLockExclusive(&m_lock);
}

} // namespace engine
