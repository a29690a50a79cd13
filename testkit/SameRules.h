#pragma once
// Two rule lists with the same rules in the same order, every field equal
// exactly (letter case included), as a file written and read back must be.
// An assertion's predicate: a failure says what differs.
#include <gtest/gtest.h>

#include <string>

#include "policy/IgnoreRule.h"
#include "policy/RuleRefs.h"
#include "standins/host/RuleDiff.h"

inline ::testing::AssertionResult SameRules(const IgnoreRuleVector& actual, const IgnoreRuleVector& expected)
{
    const std::string difference = testhost::RuleDifference(actual, expected);
    if (difference.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << difference;
}

// The same for rules that other lists own, as a pass's plan names them.
inline ::testing::AssertionResult SameRules(const RuleRefs& actual, const IgnoreRuleVector& expected)
{
    return SameRules(actual.Copy(), expected);
}
