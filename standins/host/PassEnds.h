#pragma once
// How a pass of the module's worker ended, read from the one line with which
// every pass ends, "Policy pass summary: ...". One reading for everything
// that waits for a pass or tells how it ended (rulehost, the tests), so that
// none of them reads an ending from older texts that a pass may log and
// then fail after.
#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace testhost {

enum class PassEnd {
    None,        // no end seen yet
    Changed,     // completed; the stored policy replaced and saved
    NotSaved,    // completed; the policy changed but the stored file was not saved
    Unchanged,   // completed; the stored policy kept
    EmptyPolicy, // nothing sent: the policy held no rules
    Stopped,     // the worker left its wait, or the lock's, without applying anything
    Abandoned,   // the worker failed inside its pass
};

// "sent/of", as the line gives removals and rules.
struct SentCount {
    size_t sent = 0;
    size_t of = 0;
};

struct PassSummaryLine {
    PassEnd end = PassEnd::None;
    std::wstring endName;     // end=
    SentCount removals;       // removals sent=
    SentCount rules;          // rules sent=
    size_t leftOut = 0;       // left out=
    std::wstring storedFile;  // stored file=: unchanged, changed-saved or changed-not-saved
    std::wstring recordMade;  // record=, before the slash: none, written or not written
    std::wstring recordLeft;  // record=, after the slash: none, removed or kept
    // Every field by name, those above and any the line gains later.
    std::map<std::wstring, std::wstring> fields;
};

// The summary a record's text (without the module's prefix) holds; none for
// any other text. Fields the reading does not know are kept in `fields`
// and are no reason to refuse the line; one whose end it does not know is.
std::optional<PassSummaryLine> ParsePassSummary(const std::wstring& message);

// The end a record's text names, None for any other text.
PassEnd PassEndOf(const std::wstring& message);

} // namespace testhost
