#pragma once
// What one pass of the policy worker does, decided in one place for the
// worker and for `rulehost plan`, so that a plan cannot differ from what an
// apply sends: the records the engine receives and their order, the record
// of the policy in flight written before the first of them, and whether the
// received policy becomes the stored one. Reads files and logs nothing.
#include <cstddef>
#include <span>

#include "policy/IgnoreRule.h"
#include "policy/RuleRefs.h"

struct PassInput {
    const IgnoreRuleVector& stored;   // the policy last applied
    const IgnoreRuleVector& received; // the policy of this pass
    const IgnoreRuleVector& inFlight; // the record an earlier pass left, as read or kept
    bool recordLeft = false;          // a record is on disk, to be removed once the pass is saved
    bool storedUnsaved = false;       // the stored file holds an older policy than `stored`
};

enum class SendKind {
    StoredRemoval, // a stored rule the received policy drops, marked "1"
    RecordRemoval, // a recorded rule the received policy drops, marked "1"
    Rule,          // a received rule as it is
};

// The plan owns only the removals; the rest it names in the input's lists,
// which must outlive it and keep their elements in place. Moved, never
// copied: the send list names the plan's own removals.
struct PassPlan {
    PassPlan() = default;
    PassPlan(PassPlan&&) = default;
    PassPlan& operator=(PassPlan&&) = default;
    PassPlan(const PassPlan&) = delete;
    PassPlan& operator=(const PassPlan&) = delete;

    // Every StoredRemoval, then every RecordRemoval, marked "1": the only
    // rules a pass makes.
    IgnoreRuleVector removals;
    // In send order: the removals, then every received rule.
    RuleRefs sends;
    size_t storedRemovals = 0;
    size_t recordRemovals = 0;
    // The record of the policy in flight to write before sending; empty
    // when none is written.
    RuleRefs record;
    // The received policy becomes the stored one and is saved.
    bool changed = false;

    // The two runs of `removals`: the stored rules', then the recorded ones.
    std::span<const IgnoreRuleItem> StoredRemovals() const noexcept { return {removals.data(), storedRemovals}; }
    std::span<const IgnoreRuleItem> RecordRemovals() const noexcept
    {
        return {removals.data() + storedRemovals, recordRemovals};
    }

    SendKind KindOf(size_t i) const noexcept
    {
        return i < storedRemovals                  ? SendKind::StoredRemoval
               : i < storedRemovals + recordRemovals ? SendKind::RecordRemoval
                                                     : SendKind::Rule;
    }
};

// An empty received policy sends nothing and changes nothing. Throws
// std::bad_alloc when memory runs out.
PassPlan PlanPass(const PassInput& input);
