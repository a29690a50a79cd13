#include "tools/rulehost/RuleReport.h"

namespace rulehost {

review::RuleReview ReviewForTool(const IgnoreRuleVector& rules)
{
    return review::ReviewList(rules, review::MachineContext());
}

std::wstring RiskCell(uint32_t checks)
{
    review::Severity worst;
    return review::WorstSeverity(checks, worst) ? review::SeverityName(worst) : L"";
}

void AddFindingNotes(TextTable& table, uint32_t checks)
{
    for (const review::Check& check : review::FlaggedChecks(checks))
        table.AddNote(L"     ! " + std::wstring(review::SeverityName(check.severity)) + L" " + check.id + L": " +
                      check.reason);
}

std::wstring FindingsLine(const review::RuleReview& review, size_t rules)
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

void WriteRulesAndFindings(JsonWriter& json, const IgnoreRuleVector& rules, const review::RuleReview& review)
{
    json.Key(L"rules").BeginArray();
    for (const IgnoreRuleItem& rule : rules)
        WriteRule(json, rule);
    json.EndArray();
    json.Key(L"findings").BeginArray();
    for (const review::RuleFindings& found : review.rules) {
        for (const review::Check& check : review::FlaggedChecks(found.checks)) {
            json.BeginObject()
                .Key(L"ruleNumber")
                .Number(found.rule + 1)
                .Key(L"severity")
                .String(review::SeverityName(check.severity))
                .Key(L"check")
                .String(check.id)
                .Key(L"reason")
                .String(check.reason)
                .EndObject();
        }
    }
    json.EndArray();
    json.Key(L"counts").BeginObject();
    json.Key(L"ruleCount").Number(static_cast<int64_t>(rules.size()));
    json.Key(L"findingCount").Number(static_cast<int64_t>(review.Findings()));
    json.Key(L"critical").Number(static_cast<int64_t>(review.counts[0]));
    json.Key(L"high").Number(static_cast<int64_t>(review.counts[1]));
    json.Key(L"medium").Number(static_cast<int64_t>(review.counts[2]));
}

} // namespace rulehost
