#pragma once
// The stored policy read the way a new policy object reads it: a missing or
// unreadable file is an empty policy.
#include <string>

#include "policy/IgnoreRule.h"
#include "store/LocalPolicyFile.h"

namespace rulehost {

struct StoredPolicy {
    bool exists = false;
    bool readable = false; // false: the module starts from an empty policy
    RuleFileError error;   // when it exists but is not readable
    IgnoreRuleVector rules;
};

StoredPolicy ReadStoredPolicy(const std::wstring& path);

// "FILE:LINE:COLUMN: reason", or "FILE: reason" without a position.
std::wstring DescribeRuleFileError(const std::wstring& file, const RuleFileError& error);

} // namespace rulehost
