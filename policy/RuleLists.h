#pragma once
// The two comparisons between the policy last applied (local) and the policy
// just received (new). Both take time linear in the lists' lengths; a list of
// tens of thousands of rules must not stall the worker.
#include <span>

#include "policy/IgnoreRule.h"

// 1 when the lists differ, 0 when not: different lengths differ, otherwise
// every new rule needs a local rule for which IsSameRule holds, and every
// local rule a new one. Order does not count, and neither does how often a
// rule occurs. Logs nothing. Throws std::bad_alloc when its index cannot be
// allocated.
int IsPlcChanged(const IgnoreRuleVector& newPlc, const IgnoreRuleVector& locPlc);

// Replaces `out` with copies, in local order, of the local rules whose file
// name (ASCII case folded) no new rule bears, each marked for removal with
// csAddRule "1". Local rules already carrying exactly "1" are never taken.
// Logs what it found. Throws std::bad_alloc when memory runs out.
void GetDeleteRuleVector(const IgnoreRuleVector& locPlc, const IgnoreRuleVector& newPlc, IgnoreRuleVector& out);

// The local rules that GetDeleteRuleVector takes, as they are (unmarked), in
// local order. Logs nothing.
IgnoreRuleVector DroppedLocalRules(const IgnoreRuleVector& locPlc, const IgnoreRuleVector& newPlc);

// Rules of a policy that was in flight when an earlier pass was cut short:
// they may be in the engine though the local policy does not name them.
// The pending rules whose file name (ASCII case folded) no new rule bears,
// unmarked, in pending order, leaving out those already marked "1" and
// those identical to a local rule (the local list's own removals cover
// them). Logs nothing.
IgnoreRuleVector PendingRemovals(const IgnoreRuleVector& pending, const IgnoreRuleVector& locPlc,
                                 const IgnoreRuleVector& newPlc);

// The log lines of the removals a pass found: `local` are the marked local
// rules (as GetDeleteRuleVector logs them), `pending` the marked pending
// ones out of a record of `pendingRules` rules, logged only when there is
// a record.
void LogLocalRemovals(std::span<const IgnoreRuleItem> local);
void LogPendingRemovals(std::span<const IgnoreRuleItem> pending, size_t pendingRules);

// The log line that names one rule about to be removed.
void LogRuleToDelete(const IgnoreRuleItem& rule);
