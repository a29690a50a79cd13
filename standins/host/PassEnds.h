#pragma once
// The log texts with which the module's worker ends a pass, and what each
// says. One list for everything that waits for a pass or tells how it ended
// (rulehost, the tests), so that none of them misses an ending.
#include <string>

namespace testhost {

enum class PassEnd {
    None,        // no end seen yet
    Changed,     // rules sent, stored policy replaced
    Unchanged,   // rules sent, stored policy kept
    EmptyPolicy, // nothing sent: the policy held no rules
    Stopped,     // the worker left its wait without applying anything
    Abandoned,   // the worker failed inside its pass
};

// The end a record's text (without the module's prefix) names, None for any
// other text. Each ending is the start of its line.
PassEnd PassEndOf(const std::wstring& message);

} // namespace testhost
