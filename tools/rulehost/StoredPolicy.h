#pragma once
// The stored policy read the way a new policy object reads it: a missing file
// is an empty policy; one that exists but does not load is damaged, and the
// module goes on with what can be salvaged of its bytes.
#include <string>

#include "policy/IgnoreRule.h"
#include "store/StoredFile.h"

namespace rulehost {

struct StoredPolicy {
    bool exists = false;
    bool readable = false; // false: damaged, `rules` are what the module salvages
    store::RuleFileError error;   // when it exists but is not readable
    IgnoreRuleVector rules;
    // Damaged and its bytes could not be read whole (held by another
    // program, say): `rules` may lack some that the module would find.
    unsigned long readError = 0;

    bool Damaged() const { return exists && !readable; }
};

StoredPolicy ReadStoredPolicy(const std::wstring& path);

// "FILE:LINE:COLUMN: reason", or "FILE: reason" without a position.
std::wstring DescribeRuleFileError(const std::wstring& file, const store::RuleFileError& error);

} // namespace rulehost
