#pragma once
// What differs between two rule lists taken exactly: the same rules in the
// same order, every field equal, letter case included, as a file written and
// read back must be. The answer is one line a reader can act on.
#include <string>

#include "policy/IgnoreRule.h"

namespace testhost {

// Empty when both lists are the same. Otherwise, in UTF-8 with control
// characters escaped: the counts when they differ, then the first rule
// (counted from 0) with a field that differs, its name and both values, or,
// when the shorter list is a prefix of the longer, the first rule only one
// side holds. Long values are cut near where they differ and carry their
// lengths.
std::string RuleDifference(const IgnoreRuleVector& actual, const IgnoreRuleVector& expected);

} // namespace testhost
