#pragma once
#include "policy/IgnoreRule.h"

// The copy of `rule` that marks it for removal.
inline IgnoreRuleItem Marked(IgnoreRuleItem rule)
{
    MarkForRemoval(rule);
    return rule;
}
