#pragma once
// Rule lists as a management host sends them: distinct paths of 30 to 60
// characters, extension rules beside path rules, and remarks.
#include "policy/IgnoreRule.h"

namespace bench {

IgnoreRuleVector RealisticRules(int count);

} // namespace bench
