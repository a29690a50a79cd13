// withdraw: takes every exclusion the module has put into the engine away
// again, for an uninstall or a machine that leaves management. It goes
// through the module as its host sends a policy, never around it: the
// policy is every rule the stored file and a record of a policy in flight
// name, each marked for removal, so that the module sends each as a removal
// and stores that policy; the stored file then names only removals, which
// a later policy never sends again, and that policy starts clean.
#include "policy/PassPlan.h"
#include "tools/rulehost/Commands.h"
#include "tools/rulehost/Console.h"
#include "tools/rulehost/HostedPass.h"
#include "tools/rulehost/RuleFile.h"
#include "tools/rulehost/StoredPolicy.h"
#include "tools/rulehost/TextTable.h"

namespace rulehost {
namespace {

constexpr wchar_t kName[] = L"withdraw";

// A rule marked "1" went to the engine as a removal: it never left its path
// there, and withdrawing it again would send nothing new.
void AppendWithdrawals(IgnoreRuleVector& to, const IgnoreRuleVector& rules)
{
    for (const IgnoreRuleItem& rule : rules) {
        if (rule.addRule == L"1")
            continue;
        to.push_back(rule);
        to.back().addRule = L"1";
    }
}

bool Readable(const std::wstring& path, const StoredPolicy& file)
{
    if (!file.Damaged())
        return true;
    if (file.readError != 0) {
        Err(L"rulehost: " + DescribeRuleFileError(path, file.error) +
            L"\n  (its bytes cannot be read whole, so what it names is not known; nothing was sent. Run withdraw "
            L"again once no other program holds it.)\n");
        return false;
    }
    Out(L"Note: " + DescribeRuleFileError(path, file.error) + L"; the " + std::to_wstring(file.rules.size()) +
        L" rules that can be salvaged of it are withdrawn, as the module salvages them.\n");
    return true;
}

void PrintDryRun(const Install& install, const StoredPolicy& stored, const StoredPolicy& pending,
                 const IgnoreRuleVector& withdrawal, size_t fromStored)
{
    // The module's own plan of the pass: its removals, if any, and the
    // withdrawal's rules, each of which the engine receives as a removal.
    const PassPlan plan =
        PlanPass(PassInput{stored.rules, withdrawal, pending.rules, pending.exists, stored.Damaged()});
    TextTable table(RuleHeader(L""));
    const size_t removals = plan.storedRemovals + plan.recordRemovals;
    for (size_t i = 0; i < plan.sends.size(); ++i) {
        const bool ofStored = i < removals ? plan.KindOf(i) == SendKind::StoredRemoval : i - removals < fromStored;
        table.AddRow(RuleCells(ofStored ? L"-" : L"x", plan.sends[i]));
    }
    Out(L"withdraw would send these " + std::to_wstring(plan.sends.size()) +
        L" records to the engine, each for removal (AddRule 1), in this order:\n\n");
    Out(table.Render());
    Out(L"\n  - a rule of " + install.StoredPath() + L"\n  x a rule of " + install.PendingPath() +
        L", which a cut-short pass left\n\n");
    Out(L"Then " + install.StoredPath() +
        L" would name only these removals, so that a later policy starts clean. Nothing was sent.\n");
}

int RunWithdraw(const Install& install, ArgList& args)
{
    const bool dryRun = args.TakeFlag(L"--dry-run");
    const PassOptions options = TakePassOptions(args, kName);
    args.Positional(0, L"", kName);
    const StoredPolicy stored = ReadStoredPolicy(install.StoredPath());
    const StoredPolicy pending = ReadStoredPolicy(install.PendingPath());
    if (!Readable(install.StoredPath(), stored) || !Readable(install.PendingPath(), pending))
        return EXIT_BAD_INPUT;

    IgnoreRuleVector withdrawal;
    AppendWithdrawals(withdrawal, stored.rules);
    const size_t fromStored = withdrawal.size();
    AppendWithdrawals(withdrawal, pending.rules);
    if (withdrawal.empty()) {
        Out(L"Nothing to withdraw: " +
            (stored.exists ? install.StoredPath() + L" names only removals" : install.StoredPath() + L" does not exist") +
            (pending.exists ? L" and " + install.PendingPath() + L" only removals" : std::wstring()) +
            L", so the module has put no rule into the engine that is still there. Nothing was sent.\n");
        if (options.json)
            WritePassDocument(options, L"the withdrawal", nullptr, EXIT_OK);
        return EXIT_OK;
    }
    if (dryRun) {
        PrintDryRun(install, stored, pending, withdrawal, fromStored);
        if (options.json)
            WritePassDocument(options, L"the withdrawal", nullptr, EXIT_OK);
        return EXIT_OK;
    }
    const int code =
        RunHostedPass(install, withdrawal, options,
                      {L"Withdrew " + std::to_wstring(fromStored) + L" rules of the stored policy and " +
                           std::to_wstring(withdrawal.size() - fromStored) + L" of a policy in flight",
                       L"the withdrawal"});
    if (code == EXIT_OK)
        Out(L"Every rule was sent for removal; " + install.StoredPath() +
            L" now names only removals, so that a later policy starts clean.\n");
    return code;
}

} // namespace

const Command kWithdrawCommand = {
    kName,
    L"take away every exclusion the module has put into the engine (uninstall)",
    L"usage: rulehost [--install DIR] withdraw [--dry-run] [--ready now|after=MS|never]\n"
    L"                                   [--verbose] [--timeout MS] [--json]\n"
    L"\n"
    L"For an uninstall, or a machine that leaves management: takes away every\n"
    L"exclusion the module has put into the engine. Reads DIR\\IgnoreRuleFile.xml and\n"
    L"a record of a cut-short pass (DIR\\IgnoreRuleFile.pending.xml; a damaged file\n"
    L"counts with the rules that can be salvaged, as for the module) and sends the\n"
    L"module, as apply does, a policy of every rule they name, each marked for\n"
    L"removal (AddRule 1); rules already marked are left out. The module sends each\n"
    L"to the engine as a removal, along with the removals of its own comparison, and\n"
    L"stores that policy, so the stored file names only removals and a later policy\n"
    L"starts clean. A second withdraw finds nothing to send. A withdraw cut short is\n"
    L"mended by the next withdraw or policy, as any pass is.\n"
    L"\n"
    L"  --dry-run   show what would be sent, in order; loads nothing, writes nothing\n"
    L"  --ready, --verbose, --timeout, --json   as for apply\n"
    L"\n"
    L"Run it before the module is removed from the host's folder, while the engine\n"
    L"runs; then remove the module and its two state files.\n"
    L"Exit codes: 0 withdrawn, or nothing to withdraw; 1 the module cannot be loaded\n"
    L"or refused the policy, or rulehost failed unexpectedly; 2 a state file cannot\n"
    L"be read whole, DIR is no install folder, or bad usage; 4 the pass did not\n"
    L"complete (stopped, abandoned, or not ended in time); 5 the pass completed but\n"
    L"the stored policy could not be saved.\n",
    &RunWithdraw,
    kNeedsModule | kNeedsEngine,
};

} // namespace rulehost
