#include "tests/recovery/RuleHostChild.h"

#include <stdexcept>

#include "standins/engine/InstallFolder.h"

#ifndef AVIRP_RULEHOST
#error "the build names the host tool's file"
#endif

namespace recovery {
namespace {

// A trailing backslash would escape the closing quote.
std::wstring Quoted(std::wstring text)
{
    while (!text.empty() && text.back() == L'\\')
        text.pop_back();
    return L"\"" + text + L"\"";
}

} // namespace

RuleHostChild::RuleHostChild(const std::wstring& installDir, const std::wstring& policyFile, const wchar_t* ready)
    : RuleHostChild(installDir, std::vector<std::wstring>{L"apply", policyFile, L"--ready", ready})
{
}

RuleHostChild::RuleHostChild(const std::wstring& installDir, const std::vector<std::wstring>& words)
{
    SECURITY_ATTRIBUTES inherited = {sizeof(inherited), nullptr, TRUE};
    const win::UniqueFile nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            &inherited, OPEN_EXISTING, 0, nullptr));
    if (!nul) {
        const DWORD error = ::GetLastError();
        throw std::runtime_error("cannot open NUL: error " + std::to_string(error));
    }
    std::wstring command = Quoted(engine::WindowsPath(AVIRP_RULEHOST)) + L" --install " + Quoted(installDir);
    for (const std::wstring& word : words)
        command += L" " + Quoted(word);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul.get();
    startup.hStdOutput = nul.get();
    startup.hStdError = nul.get();
    PROCESS_INFORMATION info{};
    // No console: one of its own would be served by a console host process
    // that outlives a child killed while it starts, holding the test's
    // output open.
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr,
                          &startup, &info)) {
        const DWORD error = ::GetLastError();
        throw std::runtime_error("cannot start rulehost: error " + std::to_string(error));
    }
    const win::UniqueHandle thread(info.hThread);
    m_process.reset(info.hProcess);
    m_pid = info.dwProcessId;
}

RuleHostChild::~RuleHostChild()
{
    if (m_process && !HasEnded()) {
        ::TerminateProcess(m_process.get(), kKilledExitCode);
        ::WaitForSingleObject(m_process.get(), 30000);
    }
}

bool RuleHostChild::Kill()
{
    const bool terminated = ::TerminateProcess(m_process.get(), kKilledExitCode) != 0;
    if (::WaitForSingleObject(m_process.get(), 30000) != WAIT_OBJECT_0)
        throw std::runtime_error("a killed rulehost did not end");
    DWORD code = 0;
    ::GetExitCodeProcess(m_process.get(), &code);
    return terminated && code == kKilledExitCode;
}

DWORD RuleHostChild::WaitForExit(DWORD timeoutMs) const
{
    if (::WaitForSingleObject(m_process.get(), timeoutMs) != WAIT_OBJECT_0)
        return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(m_process.get(), &code);
    return code;
}

} // namespace recovery
