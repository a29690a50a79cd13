#pragma once
// The review of a rule list as the tool shows it: in text under a table's
// rows, and in JSON beside the rules.
#include <string>

#include "review/Review.h"
#include "tools/rulehost/Json.h"
#include "tools/rulehost/TextTable.h"

namespace rulehost {

// The review with what this machine knows of its drives.
review::RuleReview ReviewForTool(const IgnoreRuleVector& rules);

// The worst severity of a mask, or empty when it flags nothing.
std::wstring RiskCell(uint32_t checks);
// One note per finding under the table's last row.
void AddFindingNotes(TextTable& table, uint32_t checks);
// "3 findings in 2 of 5 rules (critical 1, high 1, medium 1)".
std::wstring FindingsLine(const review::RuleReview& review, size_t rules);

// A rule as an object of its nine fields.
void WriteRule(JsonWriter& json, const IgnoreRuleItem& rule);
// Members "rules", "findings" and the finding counts in "counts" (opened
// here, so a caller may add its own counts before closing it).
void WriteRulesAndFindings(JsonWriter& json, const IgnoreRuleVector& rules, const review::RuleReview& review);

} // namespace rulehost
