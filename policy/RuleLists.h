#pragma once
// The two comparisons between the policy last applied (stored) and the policy
// just received (new). Both take time linear in the lists' lengths; a list of
// tens of thousands of rules must not stall the worker.
#include <span>

#include "policy/IgnoreRule.h"

// 1 when the lists differ, 0 when not: different lengths differ, otherwise
// every new rule needs a stored rule for which IsSameRule holds, and every
// stored rule a new one. Order does not count, and neither does how often a
// rule occurs. Logs nothing. Throws std::bad_alloc when its index cannot be
// allocated.
int IsPolicyChanged(const IgnoreRuleVector& newRules, const IgnoreRuleVector& storedRules);

// Replaces `out` with copies, in stored order, of the stored rules whose file
// name (ASCII case folded) no new rule bears, each marked for removal with
// addRule "1". Stored rules already carrying exactly "1" are never taken.
// Logs what it found. Throws std::bad_alloc when memory runs out.
void MarkDroppedRules(const IgnoreRuleVector& storedRules, const IgnoreRuleVector& newRules, IgnoreRuleVector& out);

// The stored rules that MarkDroppedRules takes, as they are (unmarked), in
// stored order. Logs nothing.
IgnoreRuleVector DroppedStoredRules(const IgnoreRuleVector& storedRules, const IgnoreRuleVector& newRules);

// Rules of a policy that was in flight when an earlier pass was cut short:
// they may be in the engine though the stored policy does not name them.
// The in-flight rules whose file name (ASCII case folded) no new rule bears,
// unmarked, in record order, leaving out those already marked "1" and
// those identical to a stored rule (the stored list's own removals cover
// them). Logs nothing.
IgnoreRuleVector InFlightRemovals(const IgnoreRuleVector& inFlight, const IgnoreRuleVector& storedRules,
                                 const IgnoreRuleVector& newRules);

// The log lines of the removals a pass found: `stored` are the marked stored
// rules (as MarkDroppedRules logs them), `inFlight` the marked inFlight
// ones out of a record of `recordRules` rules, logged only when there is
// a record.
void LogStoredRemovals(std::span<const IgnoreRuleItem> stored);
void LogInFlightRemovals(std::span<const IgnoreRuleItem> inFlight, size_t recordRules);

// The log line that names one rule about to be removed.
void LogRuleToDelete(const IgnoreRuleItem& rule);
