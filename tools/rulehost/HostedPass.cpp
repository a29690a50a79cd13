#include "tools/rulehost/HostedPass.h"

#include <windows.h>

#include <cwchar>
#include <stdexcept>
#include <utility>

#include "standins/host/HostCodes.h"
#include "standins/host/LeanParam.h"
#include "standins/host/PluginClient.h"
#include "tools/rulehost/BusListener.h"
#include "tools/rulehost/Commands.h"
#include "tools/rulehost/Console.h"
#include "tools/rulehost/Json.h"
#include "tools/rulehost/OverlongText.h"
#include "tools/rulehost/SystemError.h"
#include "tools/rulehost/TextTable.h"
#include "win/UniqueHandle.h"

namespace rulehost {
namespace {

using testhost::kClose;
using testhost::kOpen;
using testhost::kPolicy;
using testhost::kReadyEventName;

int Exec(const testhost::PluginObject& object, uint32_t code, const IgnoreRuleVector& rules = {})
{
    testhost::LeanParam param(code, rules);
    return object.ExecFunCode(&param);
}

// The policy object from creation to its last Release; a close goes first
// once open was sent, whichever way the pass ends.
class PolicySession {
public:
    explicit PolicySession(testhost::PluginObject object) : m_object(object) {}
    ~PolicySession() { End(); }
    PolicySession(const PolicySession&) = delete;
    PolicySession& operator=(const PolicySession&) = delete;

    int Open()
    {
        m_opened = true;
        return Exec(m_object, kOpen);
    }
    int Send(const IgnoreRuleVector& rules) { return Exec(m_object, kPolicy, rules); }
    void End()
    {
        if (m_opened)
            Exec(m_object, kClose);
        m_opened = false;
        if (m_object)
            m_object.Release();
        m_object = testhost::PluginObject();
    }

private:
    testhost::PluginObject m_object;
    bool m_opened = false;
};

void SetReady(HANDLE event)
{
    if (!::SetEvent(event)) {
        const DWORD error = ::GetLastError();
        throw std::runtime_error("cannot signal the readiness event: error " + std::to_string(error));
    }
}

// The readiness event is the engine's: an engine that had signalled it finds
// it signalled again when this pass ends, however it ends, so that a module
// beside the tool does not wait for a readiness the engine gave long ago.
class ReadinessKept {
public:
    explicit ReadinessKept(HANDLE event) noexcept
        : m_event(event), m_wasReady(::WaitForSingleObject(event, 0) == WAIT_OBJECT_0)
    {
    }
    ~ReadinessKept()
    {
        if (m_wasReady)
            ::SetEvent(m_event);
    }
    ReadinessKept(const ReadinessKept&) = delete;
    ReadinessKept& operator=(const ReadinessKept&) = delete;

private:
    HANDLE m_event;
    bool m_wasReady;
};

void PrintFindings(const ApplyTally& tally)
{
    if (tally.findings.empty())
        return;
    Out(L"  review:         " + Printable(tally.review) + L"\n");
    for (const std::wstring& finding : tally.findings)
        Out(L"    " + Printable(finding) + L"\n");
}

void PrintModuleErrors(const ApplyTally& tally, Stream stream)
{
    if (tally.errors.empty())
        return;
    Write(stream, L"  the module reported:\n");
    for (const std::wstring& error : tally.errors)
        Write(stream, L"    " + Printable(error) + L"\n");
}

std::wstring SentLine(const testhost::SentCount& count)
{
    std::wstring line = std::to_wstring(count.sent);
    if (count.sent < count.of)
        line += L" of " + std::to_wstring(count.of) + L" (" + std::to_wstring(count.of - count.sent) +
                L" left out)";
    return line;
}

std::wstring Field(const testhost::PassSummaryLine& line, const wchar_t* name)
{
    const auto found = line.fields.find(name);
    return found == line.fields.end() ? std::wstring() : found->second;
}

// A pass that completed: what it sent and what became of the stored file.
int Completed(const PassLabel& label, const Install& install, const ApplyTally& tally, bool endedInTime)
{
    const testhost::PassSummaryLine& line = *tally.summary;
    const std::wstring stored = install.StoredPath();
    Out(label.done + L" through " + install.ModulePath() + L"\n");
    Out(L"  removals sent:  " + SentLine(line.removals) + L"\n");
    Out(L"  rules sent:     " + SentLine(line.rules) + L"\n");
    if (line.leftOut > 0)
        Out(L"  left out:       " + Field(line, L"left out") + L" (overlong=" + Field(line, L"overlong") +
            L", no service=" + Field(line, L"no service") + L"; overlong: " + OverlongText() +
            L"; no service: no engine interface)\n");
    int code = EXIT_OK;
    switch (tally.end) {
    case PassEnd::Changed:
        Out(L"  stored policy:  changed, saved to " + stored + L"\n");
        break;
    case PassEnd::Unchanged:
        Out(L"  stored policy:  unchanged (the same rules as before), " + stored + L"\n");
        break;
    default:
        Out(L"  stored policy:  changed, NOT saved: " + stored + L" still holds the policy before\n");
        code = EXIT_NOT_SAVED;
        break;
    }
    if (line.recordLeft == L"kept")
        Out(L"  record:         " + install.PendingPath() +
            L" stays; the next policy removes what it names where that policy lacks it\n");
    if (!endedInTime)
        Out(L"  (the pass ended only after --timeout, while close waited for the worker)\n");
    PrintFindings(tally);
    PrintModuleErrors(tally, Stream::Out);
    if (code == EXIT_NOT_SAVED)
        Err(L"rulehost: the pass sent its rules but the module could not save " + stored +
            L" (see the errors above); the engine holds the new rules, the stored file the old ones\n");
    return code;
}

int Summary(const PassOptions& options, const PassLabel& label, const Install& install, const ApplyTally& tally,
            bool endedInTime)
{
    const std::wstring stored = install.StoredPath();
    switch (tally.end) {
    case PassEnd::Changed:
    case PassEnd::Unchanged:
    case PassEnd::NotSaved:
        return Completed(label, install, tally, endedInTime);
    case PassEnd::EmptyPolicy:
        Out(L"Nothing was applied: " + label.what +
            L" holds no rules, so the module sent nothing to the engine and kept the stored policy.\n");
        Out(L"  stored policy:  unchanged, " + stored + L"\n");
        PrintModuleErrors(tally, Stream::Out);
        return EXIT_OK;
    case PassEnd::Stopped:
        if (options.ready == Ready::Never) {
            Out(L"Nothing was applied: the engine did not signal readiness (--ready never), so the worker left its "
                L"wait when close was sent (" + Printable(tally.endText) + L").\n");
            Out(L"  stored policy:  unchanged, " + stored + L"\n");
            PrintModuleErrors(tally, Stream::Out);
            return EXIT_OK;
        }
        Err(L"rulehost: the pass did not complete: the worker stopped before it applied anything (" +
            Printable(tally.endText) + L"); the stored policy is unchanged\n");
        PrintModuleErrors(tally, Stream::Err);
        return EXIT_NOT_COMPLETED;
    case PassEnd::Abandoned:
        Err(L"rulehost: the pass did not complete: the module's worker gave up its pass: " +
            Printable(tally.endText) + L"\n");
        PrintModuleErrors(tally, Stream::Err);
        return EXIT_NOT_COMPLETED;
    case PassEnd::None:
        break;
    }
    Err(L"rulehost: the pass did not complete: the module's worker did not finish its pass within " +
        std::to_wstring(options.timeoutMs) + L" ms (--timeout), nor while close waited for it; it had taken up " +
        std::to_wstring(tally.reached) +
        L" rules. The rest of its pass ends with this process: the engine may hold part of the policy, the "
        L"stored policy is the one before.\n");
    PrintModuleErrors(tally, Stream::Err);
    return EXIT_NOT_COMPLETED;
}

} // namespace

PassOptions TakePassOptions(ArgList& args, const wchar_t* command)
{
    PassOptions options;
    options.command = command;
    options.verbose = args.TakeFlag(L"--verbose");
    options.json = args.TakeFlag(L"--json");
    if (auto ready = args.TakeValue(L"--ready", command)) {
        if (*ready == L"now") {
            options.ready = Ready::Now;
        } else if (*ready == L"never") {
            options.ready = Ready::Never;
        } else if (ready->compare(0, 6, L"after=") == 0) {
            options.ready = Ready::After;
            options.readyAfterMs = ParseMilliseconds(ready->substr(6), L"--ready after=", command);
        } else {
            throw UsageError{L"--ready takes now, after=MS or never, not '" + *ready + L"'", command};
        }
    }
    if (auto timeout = args.TakeValue(L"--timeout", command))
        options.timeoutMs = ParseMilliseconds(*timeout, L"--timeout", command);
    return options;
}

int RunHostedPass(const Install& install, const IgnoreRuleVector& rules, const PassOptions& options,
                  const PassLabel& label)
{
    BusListener::Start({options.verbose, IsConsole(Stream::Out) && !options.verbose, rules.size()});

    testhost::PluginModule module;
    DWORD error = 0;
    if (!module.Load(install.ModulePath(), &error)) {
        Err(L"rulehost: cannot load the module " + install.ModulePath() + L": " + SystemErrorText(error) + L"\n");
        if (error == ERROR_PROC_NOT_FOUND)
            Err(L"  (the library loaded but has no export CreateFunPlugin)\n");
        else
            Err(L"  (give its folder with --install DIR; see rulehost --help)\n");
        return EXIT_FAILED;
    }
    const testhost::PluginObject bus = module.Create(testhost::kSetMainBusPluginId);
    if (!bus) {
        Err(L"rulehost: the module made no bus object (CreateFunPlugin(0xff000001) answered null)\n");
        return EXIT_FAILED;
    }
    bus.SetMainBusCall(reinterpret_cast<void*>(BusListener::Callback()));

    // As the engine service: not ready until this pass says so.
    const win::UniqueHandle readyEvent(::CreateEventW(nullptr, TRUE, FALSE, kReadyEventName));
    if (!readyEvent) {
        error = ::GetLastError();
        Err(L"rulehost: cannot open the event \"av_anti_virus_exec_policy\": " + SystemErrorText(error) + L"\n");
        return EXIT_FAILED;
    }
    const ReadinessKept kept(readyEvent.get());
    ::ResetEvent(readyEvent.get());

    const testhost::PluginObject object = module.Create(testhost::kPolicyPluginId);
    if (!object) {
        Err(L"rulehost: the module made no policy object (CreateFunPlugin(0x90104) answered null)\n");
        PrintModuleErrors(BusListener::Tally(), Stream::Err);
        return EXIT_FAILED;
    }
    PolicySession session(object);
    if (const int answer = session.Open(); answer != 0) {
        Err(L"rulehost: the module answered " + std::to_wstring(answer) + L" to open\n");
        PrintModuleErrors(BusListener::Tally(), Stream::Err);
        return EXIT_FAILED;
    }
    if (const int answer = session.Send(rules); answer != 0) {
        session.End();
        Err(L"rulehost: the module refused the policy (answer " + std::to_wstring(answer) + L")\n");
        PrintModuleErrors(BusListener::Tally(), Stream::Err);
        return EXIT_FAILED;
    }

    switch (options.ready) {
    case Ready::Now:
        SetReady(readyEvent.get());
        break;
    case Ready::After:
        if (!BusListener::WaitForEnd(options.readyAfterMs))
            SetReady(readyEvent.get());
        break;
    case Ready::Never:
        break;
    }
    const bool endedInTime = options.ready != Ready::Never && BusListener::WaitForEnd(options.timeoutMs);
    session.End();
    module.Unload();
    const ApplyTally tally = BusListener::Tally();
    const int code = Summary(options, label, install, tally, endedInTime);
    if (options.json)
        WritePassDocument(options, label.what, tally.summary ? &*tally.summary : nullptr, code);
    return code;
}

void WritePassDocument(const PassOptions& options, const std::wstring& what,
                       const testhost::PassSummaryLine* summary, int code)
{
    JsonWriter json;
    json.BeginDocument(options.command).Key(L"policy").String(what).Key(L"exitCode").Number(code);
    if (!summary) {
        json.Key(L"end").Null().Key(L"storedOutcome").Null().Key(L"record").Null().Key(L"counts").Null();
        json.Key(L"anchor").Null().Key(L"anchorState").Null();
        OutDocument(json.EndObject().Text());
        return;
    }
    const testhost::PassSummaryLine& line = *summary;
    json.Key(L"end").String(line.endName).Key(L"storedOutcome").String(line.storedFile);
    json.Key(L"record").BeginObject().Key(L"made").String(line.recordMade).Key(L"left").String(line.recordLeft);
    json.EndObject().Key(L"counts").BeginObject();
    json.Key(L"received").Number(static_cast<int64_t>(line.rules.of));
    json.Key(L"removalsFound").Number(static_cast<int64_t>(line.removals.of));
    json.Key(L"removalsSent").Number(static_cast<int64_t>(line.removals.sent));
    json.Key(L"rulesSent").Number(static_cast<int64_t>(line.rules.sent));
    json.Key(L"leftOut").Number(static_cast<int64_t>(line.leftOut));
    for (const auto& [key, field] : {std::pair{L"overlong", L"overlong"}, std::pair{L"noService", L"no service"},
                                     std::pair{L"critical", L"findings critical"}, std::pair{L"high", L"high"},
                                     std::pair{L"medium", L"medium"}})
        json.Key(key).Number(static_cast<int64_t>(std::wcstoll(Field(line, field).c_str(), nullptr, 10)));
    const std::wstring anchor = Field(line, L"history");
    json.EndObject().Key(L"anchor");
    // "none" when the pass sent nothing, "not written" when its entry failed.
    if (anchor.find(L':') != std::wstring::npos)
        json.String(anchor);
    else
        json.Null();
    json.Key(L"anchorState").String(anchor.find(L':') != std::wstring::npos ? L"written" : anchor);
    OutDocument(json.EndObject().Text());
}

} // namespace rulehost
