// apply: the tool plays the plug-in host towards the module and the engine
// service towards its readiness event.
#include <windows.h>

#include <stdexcept>

#include "standins/host/HostCodes.h"
#include "standins/host/LeanParam.h"
#include "standins/host/PluginClient.h"
#include "tools/rulehost/BusListener.h"
#include "tools/rulehost/Commands.h"
#include "tools/rulehost/Console.h"
#include "tools/rulehost/RuleFile.h"
#include "tools/rulehost/SystemError.h"
#include "tools/rulehost/TextTable.h"
#include "win/UniqueHandle.h"

namespace rulehost {
namespace {

constexpr wchar_t kName[] = L"apply";
using testhost::kClose;
using testhost::kOpen;
using testhost::kPolicy;
using testhost::kReadyEventName;
constexpr unsigned long kDefaultTimeoutMs = 60000;

enum class Ready { Now, After, Never };

struct ApplyOptions {
    Ready ready = Ready::Now;
    unsigned long readyAfterMs = 0;
    unsigned long timeoutMs = kDefaultTimeoutMs;
    bool verbose = false;
    std::wstring policy;
};

ApplyOptions ParseOptions(ArgList& args)
{
    ApplyOptions options;
    options.verbose = args.TakeFlag(L"--verbose");
    if (auto ready = args.TakeValue(L"--ready", kName)) {
        if (*ready == L"now") {
            options.ready = Ready::Now;
        } else if (*ready == L"never") {
            options.ready = Ready::Never;
        } else if (ready->compare(0, 6, L"after=") == 0) {
            options.ready = Ready::After;
            options.readyAfterMs = ParseMilliseconds(ready->substr(6), L"--ready after=", kName);
        } else {
            throw UsageError{L"--ready takes now, after=MS or never, not '" + *ready + L"'", kName};
        }
    }
    if (auto timeout = args.TakeValue(L"--timeout", kName))
        options.timeoutMs = ParseMilliseconds(*timeout, L"--timeout", kName);
    options.policy = args.Positional(1, L"POLICY.xml", kName).front();
    return options;
}

int Exec(const testhost::PluginObject& object, uint32_t code, const IgnoreRuleVector& rules = {})
{
    testhost::LeanParam param(code, rules);
    return object.ExecFunCode(&param);
}

// The policy object from creation to its last Release; a close goes first
// once open was sent, whichever way the apply ends.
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
// it signalled again when this apply ends, however it ends, so that a module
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

std::wstring SentLine(int sent, int leftOut)
{
    std::wstring line = std::to_wstring(sent);
    if (leftOut > 0)
        line += L" of " + std::to_wstring(sent + leftOut) + L" (" + std::to_wstring(leftOut) +
                L" left out: a text longer than 259 characters)";
    return line;
}

int Summary(const ApplyOptions& options, const Install& install, size_t ruleCount, const ApplyTally& tally,
            bool endedInTime)
{
    const std::wstring stored = install.StoredPath();
    switch (tally.end) {
    case PassEnd::Changed:
    case PassEnd::Unchanged:
        Out(L"Applied " + Printable(options.policy) + L" (" + std::to_wstring(ruleCount) + L" rules) through " +
            install.ModulePath() + L"\n");
        Out(L"  removals sent:  " + SentLine(tally.removalsSent, tally.removalsLeftOut) + L"\n");
        Out(L"  rules sent:     " + SentLine(tally.rulesSent, tally.rulesLeftOut) + L"\n");
        if (tally.end == PassEnd::Changed)
            Out(L"  stored policy:  changed, saved to " + stored + L"\n");
        else
            Out(L"  stored policy:  unchanged (the same rules as before), " + stored + L"\n");
        if (!endedInTime)
            Out(L"  (the pass ended only after --timeout, while close waited for the worker)\n");
        PrintFindings(tally);
        PrintModuleErrors(tally, Stream::Out);
        return EXIT_OK;
    case PassEnd::EmptyPolicy:
        Out(L"Nothing was applied: " + Printable(options.policy) +
            L" holds no rules, so the module sent nothing to the engine and kept the stored policy.\n");
        Out(L"  stored policy:  unchanged, " + stored + L"\n");
        PrintModuleErrors(tally, Stream::Out);
        return EXIT_OK;
    case PassEnd::Stopped:
        Out(L"Nothing was applied: the engine did not signal readiness (--ready never), so the worker left its "
            L"wait when close was sent (" + Printable(tally.endText) + L").\n");
        Out(L"  stored policy:  unchanged, " + stored + L"\n");
        PrintModuleErrors(tally, Stream::Out);
        return EXIT_OK;
    case PassEnd::Abandoned:
        Err(L"rulehost: the module's worker gave up its pass: " + Printable(tally.endText) + L"\n");
        PrintModuleErrors(tally, Stream::Err);
        return EXIT_FAILED;
    case PassEnd::None:
        break;
    }
    Err(L"rulehost: the module's worker did not finish its pass within " + std::to_wstring(options.timeoutMs) +
        L" ms (--timeout), nor while close waited for it; it had taken up " + std::to_wstring(tally.reached) +
        L" rules. The rest of its pass ends with this process: the engine may hold part of the policy, the "
        L"stored policy is the one before.\n");
    PrintModuleErrors(tally, Stream::Err);
    return EXIT_FAILED;
}

int RunApply(const Install& install, ArgList& args)
{
    const ApplyOptions options = ParseOptions(args);
    IgnoreRuleVector rules;
    if (!ReadRuleFile(options.policy, HostPath(options.policy), rules))
        return EXIT_BAD_INPUT;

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

    // As the engine service: not ready until this apply says so.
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
    return Summary(options, install, rules.size(), BusListener::Tally(), endedInTime);
}

} // namespace

const Command kApplyCommand = {
    kName,
    L"send a policy to the module, play the engine's readiness, wait for the pass",
    L"usage: rulehost [--install DIR] apply POLICY.xml [--ready now|after=MS|never]\n"
    L"                                [--verbose] [--timeout MS]\n"
    L"\n"
    L"Plays the plug-in host: loads DIR\\AVIgnoreRulePolicy.dll, installs its bus\n"
    L"callback, creates a policy object, sends open and the policy read from\n"
    L"POLICY.xml (the layout of IgnoreRuleFile.xml). Plays the engine service: resets\n"
    L"the event \"av_anti_virus_exec_policy\", then signals it (an event signalled\n"
    L"before is signalled again at the end, whatever --ready). Waits for the module's\n"
    L"worker to end its pass, sends close, releases the object and unloads the module.\n"
    L"Prints the removals and rules sent, whether the stored policy changed and where\n"
    L"it is stored; all of it learnt from the module's log records.\n"
    L"\n"
    L"  --ready now       signal readiness as soon as the policy is accepted (default)\n"
    L"  --ready after=MS  signal it MS milliseconds later\n"
    L"  --ready never     do not signal it: the worker cannot pass its wait, close\n"
    L"                    stops it and nothing is applied\n"
    L"  --verbose         print every log record of the module, with its level, as it\n"
    L"                    arrives\n"
    L"  --timeout MS      wait at most MS milliseconds for the pass to end once\n"
    L"                    readiness is signalled (default 60000); then close is sent\n"
    L"                    and the exit code is 1\n"
    L"\n"
    L"On a terminal a long apply shows \"rules sent N of M\" while it runs.\n"
    L"Exit codes: 0 applied (or nothing to apply); 1 the module cannot be loaded,\n"
    L"refused the policy, failed or timed out; 2 POLICY.xml cannot be read or parsed\n"
    L"(the message gives its line and column), or bad usage.\n",
    &RunApply,
};

} // namespace rulehost
