// plan: what apply would send and change, worked out with the module's own
// comparisons. Loads neither the module nor the engine and writes nothing.
#include <unordered_map>

#include "policy/PassPlan.h"
#include "policy/RuleIndex.h"
#include "service/ApplyRules.h"
#include "tools/rulehost/Commands.h"
#include "tools/rulehost/Console.h"
#include "tools/rulehost/RuleFile.h"
#include "tools/rulehost/StoredPolicy.h"
#include "tools/rulehost/TextTable.h"

namespace rulehost {
namespace {

constexpr wchar_t kName[] = L"plan";

std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

std::wstring Differences(const IgnoreRuleItem& was, const IgnoreRuleItem& now)
{
    std::wstring text;
    for (const IgnoreRuleField& field : kIgnoreRuleFields) {
        if (EqualsAsciiNoCase(was.*field.member, now.*field.member))
            continue;
        if (!text.empty())
            text += L", ";
        text += std::wstring(field.name) + L" " + Quoted(was.*field.member) + L" -> " + Quoted(now.*field.member);
    }
    return text;
}

void AddRecord(TextTable& table, const wchar_t* mark, const IgnoreRuleItem& rule)
{
    table.AddRow(RuleCells(mark, rule));
    if (OverlongRuleField(rule))
        table.AddNote(L"     ! left out by the module: a text longer than 259 characters");
}

int RunPlan(const Install& install, ArgList& args)
{
    const std::wstring policyName = args.Positional(1, L"POLICY.xml", kName).front();
    IgnoreRuleVector policy;
    if (!ReadRuleFile(policyName, HostPath(policyName), policy))
        return EXIT_BAD_INPUT;
    const std::wstring storedPath = install.StoredPath();
    const StoredPolicy stored = ReadStoredPolicy(storedPath);

    Out(L"Plan: " + Printable(policyName) + L" (" + std::to_wstring(policy.size()) + L" rules) against " +
        storedPath);
    if (!stored.exists)
        Out(L" (none yet: an empty policy)\n");
    else if (!stored.readable)
        Out(L" (unreadable, so the module takes it as empty: " +
            DescribeRuleFileError(storedPath, stored.error) + L")\n");
    else
        Out(L" (" + std::to_wstring(stored.rules.size()) + L" rules)\n");
    // An unreadable record is removed by the module without effect.
    const StoredPolicy pending = ReadStoredPolicy(install.PendingPath());
    if (pending.exists)
        Out(L"A pass was cut short before: " + install.PendingPath() +
            (pending.readable ? L" records " + std::to_wstring(pending.rules.size()) + L" rules that may be in the engine\n"
                              : L" is unreadable, so the module removes it and ignores it (" +
                                    DescribeRuleFileError(install.PendingPath(), pending.error) + L")\n"));
    Out(L"\n");

    if (policy.empty()) {
        Out(L"The policy holds no rules: apply would send nothing and keep the stored policy as it is.\n");
        return EXIT_OK;
    }

    // The module's own plan of the pass, for an object made now: it finds
    // the stored file saved and, when readable, the record left behind.
    const PassPlan plan = PlanPass(PassInput{stored.rules, policy, pending.rules, pending.readable, false});
    const size_t removals = plan.storedRemovals + plan.recordRemovals;
    const bool changes = plan.changed;

    const std::vector<bool> unchangedRules =
        RuleIndex(stored.rules, RuleKey::WholeRule).ContainsEach(policy);
    std::unordered_map<std::wstring, size_t> storedByName;
    for (size_t i = 0; i < stored.rules.size(); ++i)
        storedByName.emplace(FoldedAscii(stored.rules[i].csFileName), i);

    TextTable table(RuleHeader(L""));
    for (size_t i = 0; i < removals; ++i)
        AddRecord(table, plan.KindOf(i) == SendKind::StoredRemoval ? L"-" : L"x", plan.sends[i]);
    size_t added = 0, changed = 0, unchanged = 0;
    for (size_t i = 0; i < policy.size(); ++i) {
        const IgnoreRuleItem& rule = policy[i];
        if (unchangedRules[i]) {
            ++unchanged;
            AddRecord(table, L"=", rule);
            continue;
        }
        const auto match = storedByName.find(FoldedAscii(rule.csFileName));
        if (match == storedByName.end()) {
            ++added;
            AddRecord(table, L"+", rule);
            continue;
        }
        ++changed;
        AddRecord(table, L"~", rule);
        table.AddNote(L"     ~ " + Differences(stored.rules[match->second], rule));
    }

    Out(L"apply would send these " + std::to_wstring(plan.sends.size()) +
        L" records to the engine, in this order:\n\n");
    Out(table.Render());
    Out(L"\n  - removal of a stored rule the policy drops (sent with AddRule 1)\n");
    if (pending.readable)
        Out(L"  x removal of a rule that the cut-short pass may have left in the engine\n");
    Out(L"  + new rule   ~ changed rule (same FileName)   = unchanged rule, sent again\n\n");
    Out(L"Removals: " + std::to_wstring(removals) + L". Rules: " + std::to_wstring(policy.size()) + L" (" +
        std::to_wstring(added) + L" new, " + std::to_wstring(changed) + L" changed, " + std::to_wstring(unchanged) +
        L" unchanged).\n");
    if (changes)
        Out(std::wstring(L"The stored policy would change: IgnoreRuleFile.xml would be ") +
            (stored.exists ? L"rewritten" : L"written") + L" with the rules of " +
            Printable(policyName) + L".\n");
    else
        Out(L"No change: the stored policy already holds these rules (order and repeats do not count); "
            L"IgnoreRuleFile.xml would stay as it is.\n");
    return EXIT_OK;
}

} // namespace

const Command kPlanCommand = {
    kName,
    L"show what apply would send and change (a dry run: loads nothing, writes nothing)",
    L"usage: rulehost [--install DIR] plan POLICY.xml\n"
    L"\n"
    L"Compares POLICY.xml with the stored policy DIR\\IgnoreRuleFile.xml (a missing or\n"
    L"unreadable file counts as empty, as it does for the module) using the module's\n"
    L"own comparisons, and prints the records apply would send to the engine, in\n"
    L"their order:\n"
    L"  -  a stored rule the policy drops, sent for removal (AddRule 1)\n"
    L"  +  a rule of the policy whose FileName the stored policy lacks\n"
    L"  ~  a rule whose FileName is stored with other fields (the fields that differ\n"
    L"     are listed under it)\n"
    L"  =  a rule stored as it is; apply sends every rule of the policy again\n"
    L"and whether the stored file would be rewritten. A record of a pass that was cut\n"
    L"short (DIR\\IgnoreRuleFile.pending.xml) adds removals:\n"
    L"  x  a rule of that pass whose FileName the policy lacks\n"
    L"and makes the pass a change. Never loads the module or the engine and never\n"
    L"writes a file.\n"
    L"\n"
    L"Exit codes: 0 done; 2 POLICY.xml cannot be read or parsed (the message gives its\n"
    L"line and column), or bad usage.\n",
    &RunPlan,
};

} // namespace rulehost
