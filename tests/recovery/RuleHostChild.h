#pragma once
// One run of the host tool, `rulehost --install DIR apply POLICY --ready now`
// (or another --ready),
// as its own process with its standard streams on NUL. It applies the policy
// through the module in DIR and ends with 0 once the module's pass ran to
// its end.
#include <windows.h>

#include <string>
#include <vector>

#include "win/UniqueHandle.h"

namespace recovery {

// The exit code a killed child is given; the tool itself never answers it.
inline constexpr DWORD kKilledExitCode = 0xDEAD;

class RuleHostChild {
public:
    // Throws std::runtime_error when the process cannot be started.
    RuleHostChild(const std::wstring& installDir, const std::wstring& policyFile, const wchar_t* ready = L"now");
    // Any command: `rulehost --install DIR WORDS...`.
    RuleHostChild(const std::wstring& installDir, const std::vector<std::wstring>& words);
    // One still running when the test gives up on it is killed.
    ~RuleHostChild();
    RuleHostChild(const RuleHostChild&) = delete;
    RuleHostChild& operator=(const RuleHostChild&) = delete;

    DWORD Pid() const { return m_pid; }
    bool HasEnded() const { return ::WaitForSingleObject(m_process.get(), 0) == WAIT_OBJECT_0; }

    // Terminates the process and waits until it is gone; false when it had
    // ended by itself first.
    bool Kill();
    // Its exit code once it ended within the time, else STILL_ACTIVE.
    DWORD WaitForExit(DWORD timeoutMs) const;

private:
    win::UniqueHandle m_process;
    DWORD m_pid = 0;
};

} // namespace recovery
