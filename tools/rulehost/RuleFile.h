#pragma once
// Reading a policy file or the stored file, with a message a person can act
// on when it fails.
#include <string>

#include "policy/IgnoreRule.h"

namespace rulehost {

// Appends the file's rules and answers true; otherwise writes to stderr what
// is wrong, as "rulehost: FILE:LINE:COLUMN: reason" when the XML is broken,
// and answers false. `shown` is the name the message uses.
bool ReadRuleFile(const std::wstring& shown, const std::wstring& path, IgnoreRuleVector& rules);

// A leading column, then the nine fields in record order.
std::vector<std::wstring> RuleHeader(const std::wstring& first);
std::vector<std::wstring> RuleCells(const std::wstring& first, const IgnoreRuleItem& rule);

} // namespace rulehost
