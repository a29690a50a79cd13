#pragma once
// The two list comparisons as plain nested scans, each rule of one list
// against the other list from the start. Slow, but plainly right: the
// reference the indexed versions must agree with. Logs nothing.
#include "policy/IgnoreRule.h"

namespace nested {

inline bool EachHasPartner(const IgnoreRuleVector& rules, const IgnoreRuleVector& partners)
{
    for (const IgnoreRuleItem& rule : rules) {
        bool found = false;
        for (const IgnoreRuleItem& partner : partners) {
            if (IsSameRule(rule, partner)) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

inline int IsPolicyChanged(const IgnoreRuleVector& newPlc, const IgnoreRuleVector& locPlc)
{
    if (newPlc.size() != locPlc.size())
        return 1;
    return EachHasPartner(newPlc, locPlc) && EachHasPartner(locPlc, newPlc) ? 0 : 1;
}

inline void MarkDroppedRules(const IgnoreRuleVector& locPlc, const IgnoreRuleVector& newPlc, IgnoreRuleVector& out)
{
    out.clear();
    for (const IgnoreRuleItem& local : locPlc) {
        if (IsMarkedForRemoval(local))
            continue;
        bool found = false;
        for (const IgnoreRuleItem& rule : newPlc) {
            if (EqualsAsciiNoCase(rule.fileName, local.fileName)) {
                found = true;
                break;
            }
        }
        if (!found) {
            out.push_back(local);
            MarkForRemoval(out.back());
        }
    }
}

} // namespace nested
