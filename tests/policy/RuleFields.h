#pragma once
// Rules as lists of their nine texts, compared exactly (case included), so
// that gtest shows which field of which rule differs.
#include <string>
#include <vector>

#include "policy/IgnoreRule.h"

inline std::vector<std::wstring> Fields(const IgnoreRuleItem& rule)
{
    std::vector<std::wstring> fields;
    for (const IgnoreRuleField& field : kIgnoreRuleFields)
        fields.push_back(rule.*field.member);
    return fields;
}

inline std::vector<std::vector<std::wstring>> Fields(const IgnoreRuleVector& rules)
{
    std::vector<std::vector<std::wstring>> all;
    for (const IgnoreRuleItem& rule : rules)
        all.push_back(Fields(rule));
    return all;
}

// The copy of `rule` that marks it for removal.
inline IgnoreRuleItem Marked(IgnoreRuleItem rule)
{
    rule.csAddRule = L"1";
    return rule;
}
