#pragma once
// The one reading path of the rule file, shared by the logging reader and
// the quiet one: it loads, walks and decodes, and says what it found.
#include <string>

#include "policy/IgnoreRule.h"
#include "store/LocalPolicyFile.h"

namespace store {

enum class RuleFileState {
    Read,      // the elements were walked
    NotLoaded, // missing, unreadable, empty or not parsable
    NoElement, // loaded, but no element at all
    Refused,   // beyond a bound of what a rule file may hold; the error names it
};

struct RuleFileOutcome {
    RuleFileState state = RuleFileState::Read;
    RuleFileError error;           // when the state is not Read
    int childlessTopElements = 0;  // top-level elements that gave no rules
};

// Appends one rule per child element of every top-level element, in document
// order; element names play no part. A file beyond a bound appends nothing.
RuleFileOutcome WalkRuleFile(const std::wstring& path, IgnoreRuleVector& rules);

} // namespace store
