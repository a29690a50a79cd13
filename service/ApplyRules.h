#pragma once
#include "policy/IgnoreRule.h"
#include "service/AVService.h"

// Hands every rule to the engine, one ExecCmd call per rule, in list order.
// The outcome shows only in the log.
void SetIgnoreRulePolicy(IAVService* service, const IgnoreRuleVector& vecRules);

// The field ("csFileName" or "csFileExt") whose text does not fit its
// 260-unit place in the engine's record, so that the rule is left out; null
// when the rule fits. The extension counts only for rule kind 1.
const wchar_t* OverlongRuleField(const IgnoreRuleItem& rule);

// Fills a cleared record from one rule and logs both. False when the rule
// is left out because a text it needs does not fit in its field; the record
// must then not be sent.
bool ConvertIgnoreRule(const IgnoreRuleItem& input, AV_IGNORE_RULE_INFO& out);
