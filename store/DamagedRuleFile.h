#pragma once
// A rule file that exists but cannot be read is not an empty policy: the
// rules it named may be in the engine, and forgetting them would leave them
// there for good. One verdict for the stored file and the record of
// the policy in flight alike.
#include <string>

#include "policy/IgnoreRule.h"
#include "store/RuleFileWalk.h"

namespace store {

// How long another program (a backup agent, a scanner) may hold the file
// before it counts as unreadable.
inline constexpr unsigned kBusyRetryMs = 2000;

struct RuleFileReading {
    RuleFileOutcome outcome;
    RuleFileVerdict verdict = RuleFileVerdict::Read;
};

// Walks the file, and again while another program holds it, for up to
// kBusyRetryMs; appends what the walk found. Logs the waiting and elements
// that are no rules; `what` names the file in those lines.
RuleFileReading WalkRuleFileAtStart(const std::wstring& path, const wchar_t* what, IgnoreRuleVector& rules);

// For a Damaged or Unread file: drops what the walk appended beyond `kept`
// rules, logs the damage with its reason, keeps the file aside and appends
// the rules salvaged from its bytes instead.
void RecoverDamagedRuleFile(const std::wstring& path, const wchar_t* what, const RuleFileReading& reading,
                            IgnoreRuleVector& rules, size_t kept);

} // namespace store
