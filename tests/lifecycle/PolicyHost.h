#pragma once
// A host for the policy object's tests: a real install folder with the
// module and the stand-in engine, the module loaded from it by full path,
// the recording bus installed, and the engine's readiness event in hand.
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "policy/IgnoreRule.h"
#include "standins/engine/InstallFolder.h"
#include "standins/host/FakeParam.h"
#include "standins/host/HostCodes.h"
#include "standins/host/PassEnds.h"
#include "standins/host/PluginClient.h"
#include "testkit/SameRules.h"
#include "win/UniqueHandle.h"

namespace lifecycle {

using testhost::kClose;
using testhost::kOpen;
using testhost::kPolicy;
inline constexpr wchar_t kVersion[] = L"5.0.1";

class PolicyHost {
public:
    explicit PolicyHost(const engine::EngineSettings& settings = {}, bool withEngine = true);
    // The same in an install folder of exactly dirUnits units (see
    // engine::InstallFolder).
    PolicyHost(size_t dirUnits, const std::wstring& segment);
    ~PolicyHost();

    const engine::InstallFolder& Install() const { return m_install; }
    std::wstring ModulePath() const { return m_install.Dir() + L"AVIgnoreRulePolicy.dll"; }
    std::wstring EngineFolder() const { return m_install.VersionDir(kVersion); }
    std::wstring EnginePath() const { return EngineFolder() + L"SvrSDK.dll"; }
    std::wstring StoredPath() const { return m_install.Dir() + testhost::kStoredFileName; }
    std::wstring PendingPath() const { return m_install.Dir() + testhost::kRecordFileName; }

    testhost::PluginModule& Module() { return m_module; }
    void LoadModule();
    testhost::PluginObject NewPolicyObject() const;

    // The engine's side of the readiness event.
    void SignalReady() const { ::SetEvent(m_ready.get()); }
    void ResetReady() const { ::ResetEvent(m_ready.get()); }
    bool IsReady() const { return ::WaitForSingleObject(m_ready.get(), 0) == WAIT_OBJECT_0; }
    // Lets the name go, so that a test can give it to another kind of object.
    void DropReadyEvent() { m_ready.reset(); }

    static int Exec(const testhost::PluginObject& object, uint32_t code);
    static int SendPolicy(const testhost::PluginObject& object, const IgnoreRuleVector& rules);

    // Waits until the worker has logged the end of its pass (its summary
    // line); false after the timeout.
    static bool WaitForPassEnd(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // How the first pass the bus has seen end ended; None before.
    static testhost::PassEnd FirstPassEnd();
    // Waits until the bus has seen a message starting with `text`.
    static bool WaitForMessage(const std::wstring& text, std::chrono::milliseconds timeout);
    // Waits until the engine has journaled at least n commands; false after
    // the timeout. A command is journaled before the engine's delay, so the
    // worker is then inside the last of them.
    bool WaitForCommands(size_t n, std::chrono::milliseconds timeout) const;

    std::vector<engine::JournalEntry> Journal() const { return engine::InstallFolder::Journal(EngineFolder()); }
    // Empty when there is no stored file.
    std::string StoredBytes() const;
    IgnoreRuleVector StoredRules() const;

    // Whether a library of this full path is loaded in the process.
    static bool IsLoaded(const std::wstring& path) { return ::GetModuleHandleW(path.c_str()) != nullptr; }
    // Waits until it is not; false after the timeout.
    static bool WaitUnloaded(const std::wstring& path, std::chrono::milliseconds timeout);

private:
    void Prepare(const engine::EngineSettings& settings, bool withEngine);

    engine::InstallFolder m_install;
    win::UniqueHandle m_ready;
    testhost::PluginModule m_module;
};

// Messages the module logged (without its prefix), in order.
std::vector<std::wstring> MessageTexts();
// Index of the first message equal to text at or after `from`; -1 if none.
int FindMessage(const std::vector<std::wstring>& texts, const std::wstring& text, size_t from = 0);
// Index of the first message starting with prefix; -1 if none.
int FindPrefix(const std::vector<std::wstring>& texts, const std::wstring& prefix);

// The rules of a file in the local policy's layout; false when it is missing
// or unreadable.
bool ReadRules(const std::wstring& path, IgnoreRuleVector& rules);

// What the engine received, one text per command: "msgType|path".
std::vector<std::wstring> Sent(const std::vector<engine::JournalEntry>& journal, size_t from = 0);
// The same texts for rules sent with one msgType.
std::vector<std::wstring> Expect(const IgnoreRuleVector& rules, const wchar_t* msgType = L"0");

// A rule list of n rules with distinct file names.
IgnoreRuleVector Rules(int n, const std::wstring& stem = L"C:\\Rules\\r");

} // namespace lifecycle
