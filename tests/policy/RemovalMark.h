#pragma once
#include "policy/IgnoreRule.h"

// The copy of `rule` that marks it for removal.
inline IgnoreRuleItem Marked(IgnoreRuleItem rule)
{
    rule.csAddRule = L"1";
    return rule;
}
