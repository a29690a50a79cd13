#pragma once
#include "policy/ApplyCounts.h"
#include "policy/IgnoreRule.h"
#include "policy/RuleRefs.h"
#include "service/AVService.h"

// Hands every rule to the engine, one ExecCmd call per rule, in list order,
// and counts what it sent and left out; the first `removals` rules count as
// removals. What the engine answered is not known.
ApplyCounts SetIgnoreRulePolicy(IAVService* service, const IgnoreRuleVector& rules, size_t removals = 0);
// The same for rules that other lists own.
ApplyCounts SetIgnoreRulePolicy(IAVService* service, const RuleRefs& rules, size_t removals = 0);

// Fills a cleared record from one rule and logs both. False when the rule
// is left out because a text it needs does not fit in its field; the record
// must then not be sent.
bool ConvertIgnoreRule(const IgnoreRuleItem& input, AV_IGNORE_RULE_INFO& out);
