#pragma once
// What of a rule the engine's record can carry. A rule with a text that does
// not fit is never sent, so it can neither replace nor remove whatever the
// engine holds for its path: the plan of a pass and the conversion into the
// record must agree on which rules those are.
#include <cstddef>
#include <cstdint>
#include <string>

#include "policy/IgnoreRule.h"

// UTF-16 units of each text field of the engine's record, the NUL included.
inline constexpr size_t kEngineTextUnits = 260;

// A number field as the engine's record takes it: digits up to the first
// other character, clamped to the 32-bit limits.
int32_t RuleNumber(const std::wstring& text);

// Whether the engine takes the rule as a removal. The engine reads addRule
// as a number, so "1", "01", " 1" and "1x" all remove the rule of the path;
// whatever predicts what the engine holds (the plan's record, the review,
// the tests' engine model) asks this, while the list comparison keeps its
// own text mark, IsMarkedForRemoval.
inline bool IsEngineRemoval(const IgnoreRuleItem& rule)
{
    return RuleNumber(rule.addRule) == 1;
}

// Whether the engine's record carries the rule's extension: for rule kind 1
// alone, as the engine reads ruleType.
inline bool UsesExtension(const IgnoreRuleItem& rule)
{
    return RuleNumber(rule.ruleType) == 1;
}

// The field ("csFileName" or "csFileExt", as the log names it) whose text does not fit its place
// in the engine's record, so that the rule is left out; null when the rule
// fits. The extension counts only for rule kind 1.
const wchar_t* OverlongRuleField(const IgnoreRuleItem& rule);
