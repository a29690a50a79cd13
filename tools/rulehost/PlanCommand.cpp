// plan: what apply would send and change, worked out with the module's own
// comparisons. Loads neither the module nor the engine and writes nothing.
#include <unordered_map>

#include "policy/EngineFit.h"
#include "policy/PassPlan.h"
#include "policy/RuleIndex.h"
#include "tools/rulehost/Commands.h"
#include "tools/rulehost/Console.h"
#include "tools/rulehost/OverlongText.h"
#include "tools/rulehost/RuleFile.h"
#include "tools/rulehost/RuleReport.h"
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

// One record apply would send, in order: a removal, or a rule of the policy
// with its place in it and the stored rule of the same FileName.
struct PlanRecord {
    const wchar_t* mark;
    const IgnoreRuleItem* rule;
    size_t policyIndex = SIZE_MAX; // removals: none
    const IgnoreRuleItem* stored = nullptr; // changed rules only
};

uint32_t ChecksOf(const review::RuleReview& review, size_t policyIndex)
{
    for (const review::RuleFindings& found : review.rules) {
        if (found.rule == policyIndex)
            return found.checks;
    }
    return 0;
}

void WritePlanJson(const std::wstring& policyName, const IgnoreRuleVector& policy, const review::RuleReview& review,
                   const std::wstring& storedPath, const StoredPolicy& stored, const std::wstring& pendingPath,
                   const StoredPolicy& pending, const std::vector<PlanRecord>& records, const size_t (&kinds)[5],
                   bool changes)
{
    JsonWriter json;
    json.BeginDocument(kName).Key(L"policy").String(policyName);
    json.Key(L"storedFile").BeginObject().Key(L"path").String(storedPath).Key(L"exists").Bool(stored.exists);
    json.Key(L"readable").Bool(stored.readable).Key(L"ruleCount").Number(static_cast<int64_t>(stored.rules.size()));
    json.EndObject().Key(L"inFlightRecord");
    if (pending.exists) {
        json.BeginObject().Key(L"path").String(pendingPath).Key(L"readable").Bool(pending.readable);
        json.Key(L"ruleCount").Number(static_cast<int64_t>(pending.rules.size())).EndObject();
    } else {
        json.Null();
    }
    WriteRulesAndFindings(json, policy, review);
    const wchar_t* const names[5] = {L"removals", L"pendingRemovals", L"new", L"changed", L"unchanged"};
    for (size_t i = 0; i < 5; ++i)
        json.Key(names[i]).Number(static_cast<int64_t>(kinds[i]));
    json.Key(L"rowCount").Number(static_cast<int64_t>(records.size())).EndObject();
    json.Key(L"rows").BeginArray();
    for (const PlanRecord& record : records) {
        const uint32_t checks = record.policyIndex == SIZE_MAX ? 0 : ChecksOf(review, record.policyIndex);
        json.BeginObject().Key(L"mark").String(record.mark).Key(L"rule");
        WriteRule(json, *record.rule);
        json.Key(L"policyRuleNumber");
        if (record.policyIndex == SIZE_MAX)
            json.Null();
        else
            json.Number(static_cast<int64_t>(record.policyIndex + 1));
        json.Key(L"wouldBeLeftOut").Bool(OverlongRuleField(*record.rule) != nullptr).Key(L"risk");
        if (checks)
            json.String(RiskCell(checks));
        else
            json.Null();
        json.Key(L"differences").BeginArray();
        if (record.stored) {
            for (const IgnoreRuleField& field : kIgnoreRuleFields) {
                if (EqualsAsciiNoCase(record.stored->*field.member, record.rule->*field.member))
                    continue;
                json.BeginObject().Key(L"field").String(field.name).Key(L"storedValue").String(record.stored->*field.member);
                json.Key(L"policyValue").String(record.rule->*field.member).EndObject();
            }
        }
        json.EndArray().EndObject();
    }
    json.EndArray().Key(L"storedWouldChange").Bool(changes).EndObject();
    OutDocument(json.Text());
}

int RunPlan(const Install& install, ArgList& args)
{
    const bool json = args.TakeFlag(L"--json");
    const std::wstring policyName = args.Positional(1, L"POLICY.xml", kName).front();
    IgnoreRuleVector policy;
    if (!ReadRuleFile(policyName, HostPath(policyName), policy))
        return EXIT_BAD_INPUT;
    const std::wstring storedPath = install.StoredPath();
    const StoredPolicy stored = ReadStoredPolicy(storedPath);

    // A damaged record is salvaged by the module, never dropped.
    const StoredPolicy pending = ReadStoredPolicy(install.PendingPath());
    const review::RuleReview review = ReviewForTool(policy);
    if (!json) {
        Out(L"Plan: " + Printable(policyName) + L" (" + std::to_wstring(policy.size()) + L" rules) against " +
            storedPath);
        if (!stored.exists)
            Out(L" (none yet: an empty policy)\n");
        else if (stored.Damaged())
            Out(L" (damaged: " + DescribeRuleFileError(storedPath, stored.error) + L"; the module goes on with the " +
                std::to_wstring(stored.rules.size()) + L" rules it can salvage)\n");
        else
            Out(L" (" + std::to_wstring(stored.rules.size()) + L" rules)\n");
        if (pending.exists)
            Out(L"A pass was cut short before: " + install.PendingPath() +
                (pending.readable
                     ? L" records " + std::to_wstring(pending.rules.size()) + L" rules that may be in the engine\n"
                     : L" is damaged (" + DescribeRuleFileError(install.PendingPath(), pending.error) +
                           L"); the module goes on with the " + std::to_wstring(pending.rules.size()) +
                           L" rules it can salvage as rules that may be in the engine\n"));
        Out(L"\n");
    }

    if (policy.empty()) {
        if (json) {
            const size_t none[5] = {};
            WritePlanJson(policyName, policy, review, storedPath, stored, install.PendingPath(), pending, {}, none,
                          false);
            return EXIT_OK;
        }
        Out(L"The policy holds no rules: apply would send nothing and keep the stored policy as it is.\n");
        return EXIT_OK;
    }

    // The module's own plan of the pass, for an object made now: a record on
    // disk, read or salvaged, is left behind; a damaged stored file counts as
    // behind the policy it stands for, so the pass rewrites it.
    const PassPlan plan = PlanPass(PassInput{stored.rules, policy, pending.rules, pending.exists, stored.Damaged()});
    const size_t removals = plan.storedRemovals + plan.recordRemovals;
    const bool changes = plan.changed;

    const std::vector<bool> unchangedRules =
        RuleIndex(stored.rules, RuleKey::WholeRule).ContainsEach(policy);
    std::unordered_map<std::wstring, size_t> storedByName;
    for (size_t i = 0; i < stored.rules.size(); ++i)
        storedByName.emplace(FoldedAscii(stored.rules[i].fileName), i);

    std::vector<PlanRecord> records;
    for (size_t i = 0; i < removals; ++i)
        records.push_back({plan.KindOf(i) == SendKind::StoredRemoval ? L"-" : L"x", &plan.sends[i]});
    size_t added = 0, changed = 0, unchanged = 0;
    for (size_t i = 0; i < policy.size(); ++i) {
        const IgnoreRuleItem& rule = policy[i];
        if (unchangedRules[i]) {
            ++unchanged;
            records.push_back({L"=", &rule, i});
            continue;
        }
        const auto match = storedByName.find(FoldedAscii(rule.fileName));
        if (match == storedByName.end()) {
            ++added;
            records.push_back({L"+", &rule, i});
            continue;
        }
        ++changed;
        records.push_back({L"~", &rule, i, &stored.rules[match->second]});
    }
    if (json) {
        const size_t kinds[5] = {plan.storedRemovals, plan.recordRemovals, added, changed, unchanged};
        WritePlanJson(policyName, policy, review, storedPath, stored, install.PendingPath(), pending, records, kinds,
                      changes);
        return EXIT_OK;
    }

    std::vector<std::wstring> header = RuleHeader(L"");
    header.emplace_back(L"Risk");
    TextTable table(header);
    for (const PlanRecord& record : records) {
        const uint32_t checks = record.policyIndex == SIZE_MAX ? 0 : ChecksOf(review, record.policyIndex);
        std::vector<std::wstring> cells = RuleCells(record.mark, *record.rule);
        cells.push_back(RiskCell(checks));
        table.AddRow(cells);
        if (OverlongRuleField(*record.rule))
            table.AddNote(L"     ! left out by the module: " + OverlongText());
        else if (record.policyIndex != SIZE_MAX && IsEngineRemoval(*record.rule))
            table.AddNote(L"     - the engine takes it as a removal of its path (AddRule <" + record.rule->addRule + L">)");
        if (record.stored)
            table.AddNote(L"     ~ " + Differences(*record.stored, *record.rule));
        AddFindingNotes(table, checks);
    }

    Out(L"apply would send these " + std::to_wstring(plan.sends.size()) +
        L" records to the engine, in this order:\n\n");
    Out(table.Render());
    Out(L"\n  - removal of a stored rule the policy drops (sent with AddRule 1)\n");
    if (pending.exists)
        Out(L"  x removal of a rule that the cut-short pass may have left in the engine\n");
    Out(L"  + new rule   ~ changed rule (same FileName)   = unchanged rule, sent again\n\n");
    Out(L"Removals: " + std::to_wstring(removals) + L". Rules: " + std::to_wstring(policy.size()) + L" (" +
        std::to_wstring(added) + L" new, " + std::to_wstring(changed) + L" changed, " + std::to_wstring(unchanged) +
        L" unchanged).\n");
    if (review.rules.empty())
        Out(L"Review: no findings.\n");
    else
        Out(L"Review: " + FindingsLine(review, policy.size()) +
            L"; apply sends them all the same (rulehost review lists them alone).\n");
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
    L"usage: rulehost [--install DIR] plan POLICY.xml [--json]\n"
    L"\n"
    L"Compares POLICY.xml with the stored policy DIR\\IgnoreRuleFile.xml (a missing\n"
    L"file counts as empty; of a damaged one, the rules that can be salvaged count, as\n"
    L"they do for the module) using the module's own plan of a pass, and prints the\n"
    L"records apply would send to the engine, in their order:\n"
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
    L"The Risk column gives the worst finding of the module's risk checks for the\n"
    L"rule (critical, high or medium); each finding is listed under its row, as\n"
    L"rulehost review shows them.\n"
    L"\n"
    L"  --json   one JSON document: the stored file, the rules, findings, counts and\n"
    L"           the records in order (see the README)\n"
    L"\n"
    L"Exit codes: 0 done; 2 POLICY.xml cannot be read or parsed (the message gives its\n"
    L"line and column), DIR is missing, no folder or holds no AVIgnoreRulePolicy.dll,\n"
    L"or bad usage.\n",
    &RunPlan,
    kNeedsModule,
};

} // namespace rulehost
