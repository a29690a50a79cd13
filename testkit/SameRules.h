#pragma once
// Two rule lists with the same rules in the same order, every field equal
// exactly (letter case included), as a file written and read back must be.
#include "policy/IgnoreRule.h"

inline bool SameRules(const IgnoreRuleVector& a, const IgnoreRuleVector& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        for (const IgnoreRuleField& field : kIgnoreRuleFields) {
            if (a[i].*field.member != b[i].*field.member)
                return false;
        }
    }
    return true;
}
