#pragma once
// The file that holds the ignore rules applied last, callable with a path and
// a list so that the policy object, tests and tools share one implementation.
#include <string>

#include "policy/IgnoreRule.h"
#include "policy/RuleRefs.h"

namespace store {
// How a rule file read at a policy object's creation turned out.
enum class RuleFileVerdict {
    Read,    // walked as the layout has it
    Missing, // no file: nothing was ever stored
    Damaged, // there, but not read as the layout has it
    Unread,  // damaged because another program held it past the retries
};

// Where a rule file is broken, in TinyXML's words and position. A file that
// cannot be opened, or that holds no element, has row and column 0.
struct RuleFileError {
    std::wstring message;
    int row = 0;
    int column = 0;
};

// Appends the rules of the file to `rules` and logs the outcome. A file that
// exists but cannot be read (Damaged, Unread) is kept aside and what can be
// salvaged of it is appended instead: those rules may be in the engine.
RuleFileVerdict ReadLocPlcXml(const std::wstring& path, IgnoreRuleVector& rules);

// Replaces the file with `rules` in one step: a failure leaves the previous
// file exactly as it was, is logged, and answers false.
bool WriteLocPlcXml(const std::wstring& path, const IgnoreRuleVector& rules);

// The same write without the entry and completion lines, for files other
// than the local policy that share its layout. Failures are still logged.
bool WriteRuleFile(const std::wstring& path, const IgnoreRuleVector& rules);
// The same for rules that other lists own, in the order given.
bool WriteRuleFileFrom(const std::wstring& path, const RuleRefs& rules);

// The same reading without any log: appends the rules and answers true, or
// answers false with the reason in `error` (which may be null).
bool LoadRuleFile(const std::wstring& path, IgnoreRuleVector& rules, RuleFileError* error);

} // namespace store
