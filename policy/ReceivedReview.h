#pragma once
// The review of a received policy inside the module: made by the worker
// when its pass starts, logged once the engine is ready.
#include "policy/IgnoreRule.h"
#include "policy/RiskChecks.h"

// Never throws: a review that runs out of memory is logged and left empty,
// and the policy is applied all the same.
RuleReview ReviewReceivedRules(const IgnoreRuleVector& rules) noexcept;

// One line per finding (error for critical and high, information for
// medium), then one line with the counts. Nothing when there is no finding.
void LogRuleReview(const IgnoreRuleVector& rules, const RuleReview& review) noexcept;
