#include "tools/rulehost/RuleReport.h"

#include "policy/RemoteDrives.h"

namespace rulehost {

RuleReview ReviewForTool(const IgnoreRuleVector& rules)
{
    ReviewContext context;
    context.remoteDrives = RemoteDriveMask();
    return ReviewRules(rules, context);
}

std::wstring RiskCell(uint32_t checks)
{
    RiskSeverity worst;
    return WorstSeverity(checks, worst) ? SeverityName(worst) : L"";
}

void AddFindingNotes(TextTable& table, uint32_t checks)
{
    const auto all = RiskChecks();
    for (size_t c = 0; c < all.size(); ++c) {
        if (checks >> c & 1u)
            table.AddNote(L"     ! " + std::wstring(SeverityName(all[c].severity)) + L" " + all[c].id + L": " +
                          all[c].reason);
    }
}

std::wstring FindingsLine(const RuleReview& review, size_t rules)
{
    return std::to_wstring(review.Findings()) + (review.Findings() == 1 ? L" finding in " : L" findings in ") + std::to_wstring(review.rules.size()) + L" of " +
           std::to_wstring(rules) + L" rules (critical " + std::to_wstring(review.counts[0]) + L", high " +
           std::to_wstring(review.counts[1]) + L", medium " + std::to_wstring(review.counts[2]) + L")";
}

void WriteRule(JsonWriter& json, const IgnoreRuleItem& rule)
{
    json.BeginObject();
    for (const IgnoreRuleField& field : kIgnoreRuleFields)
        json.Key(field.name).String(rule.*field.member);
    json.EndObject();
}

void WriteRulesAndFindings(JsonWriter& json, const IgnoreRuleVector& rules, const RuleReview& review)
{
    json.Key(L"rules").BeginArray();
    for (const IgnoreRuleItem& rule : rules)
        WriteRule(json, rule);
    json.EndArray();
    json.Key(L"findings").BeginArray();
    const auto checks = RiskChecks();
    for (const RuleFindings& found : review.rules) {
        for (size_t c = 0; c < checks.size(); ++c) {
            if (!(found.checks >> c & 1u))
                continue;
            json.BeginObject()
                .Key(L"rule")
                .Number(found.rule + 1)
                .Key(L"severity")
                .String(SeverityName(checks[c].severity))
                .Key(L"check")
                .String(checks[c].id)
                .Key(L"reason")
                .String(checks[c].reason)
                .EndObject();
        }
    }
    json.EndArray();
    json.Key(L"counts").BeginObject();
    json.Key(L"rules").Number(static_cast<int64_t>(rules.size()));
    json.Key(L"findings").Number(static_cast<int64_t>(review.Findings()));
    json.Key(L"critical").Number(static_cast<int64_t>(review.counts[0]));
    json.Key(L"high").Number(static_cast<int64_t>(review.counts[1]));
    json.Key(L"medium").Number(static_cast<int64_t>(review.counts[2]));
}

} // namespace rulehost
