// apply: the tool plays the plug-in host towards the module and the engine
// service towards its readiness event.
#include "tools/rulehost/Commands.h"
#include "tools/rulehost/Console.h"
#include "tools/rulehost/HostedPass.h"
#include "tools/rulehost/RuleFile.h"
#include "tools/rulehost/TextTable.h"

namespace rulehost {
namespace {

constexpr wchar_t kName[] = L"apply";

int RunApply(const Install& install, ArgList& args)
{
    const PassOptions options = TakePassOptions(args, kName);
    const std::wstring policy = args.Positional(1, L"POLICY.xml", kName).front();
    IgnoreRuleVector rules;
    if (!ReadRuleFile(policy, HostPath(policy), rules))
        return EXIT_BAD_INPUT;
    return RunHostedPass(install, rules, options,
                         {L"Applied " + Printable(policy) + L" (" + std::to_wstring(rules.size()) + L" rules)",
                          Printable(policy)});
}

} // namespace

const Command kApplyCommand = {
    kName,
    L"send a policy to the module, play the engine's readiness, wait for the pass",
    L"usage: rulehost [--install DIR] apply POLICY.xml [--ready now|after=MS|never]\n"
    L"                                [--verbose] [--timeout MS] [--json]\n"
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
    L"                    and the exit code is 4\n"
    L"  --json            one JSON document on stdout (what was sent, how the pass\n"
    L"                    ended, its history anchor; see the README); the text goes\n"
    L"                    to stderr\n"
    L"\n"
    L"On a terminal a long apply shows \"rules sent N of M\" while it runs. How the\n"
    L"pass ended is read from the module's \"Policy pass summary\" line.\n"
    L"Exit codes: 0 applied, nothing to apply, or --ready never as asked; 1 the module\n"
    L"cannot be loaded or refused the policy, or rulehost failed unexpectedly; 2 POLICY.xml cannot be read or parsed\n"
    L"(the message gives its line and column), DIR is no install folder, or bad\n"
    L"usage; 4 the pass did not complete (stopped, abandoned, or not ended in time);\n"
    L"5 the pass completed but the stored policy could not be saved.\n",
    &RunApply,
    kNeedsModule | kNeedsEngine,
};

} // namespace rulehost
