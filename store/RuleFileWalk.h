#pragma once
// The one reading path of the rule file, shared by the logging reader and
// the quiet one: it loads, walks and decodes, and says what it found.
#include <string>

#include "policy/IgnoreRule.h"
#include "store/StoredFile.h"

namespace store {

enum class RuleFileState {
    Read,      // the elements were walked
    NotLoaded, // missing, unreadable, empty or not parsable
    NoElement, // loaded, but no element at all
    Refused,   // beyond a bound of what a rule file may hold; the error names it
};

struct RuleFileOutcome {
    RuleFileState state = RuleFileState::Read;
    RuleFileError error;           // when the state is not Read, or elements lie deeper
    unsigned long systemError = 0; // why the file could not be opened, when it could not
    int childlessTopElements = 0;  // top-level elements that gave no rules
    // Second-level elements that bear none of the nine attributes: no rules.
    int ruleLessElements = 0;
    // Of those, the ones holding elements of their own: rules may sit one
    // level deeper than this file's layout puts them.
    int deeperElements = 0;
};

// Appends one rule per child element of every top-level element, in document
// order; element names play no part. A file beyond a bound appends nothing.
RuleFileOutcome WalkRuleFile(const std::wstring& path, IgnoreRuleVector& rules);

} // namespace store
