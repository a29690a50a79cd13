#include "policy/PassPlan.h"

#include <iterator>

#include "policy/RuleIndex.h"
#include "policy/RuleLists.h"

namespace {

void AppendMarked(IgnoreRuleVector& to, const IgnoreRuleVector& rules)
{
    for (const IgnoreRuleItem& rule : rules) {
        to.push_back(rule);
        to.back().csAddRule = L"1";
    }
}

// Every rule that may be in the engine once sending starts and that the
// local file does not hold. `removed` are the pending rules this pass
// removes, unmarked.
IgnoreRuleVector RecordInFlight(const PassInput& in, IgnoreRuleVector removed)
{
    IgnoreRuleVector record;
    if (in.localUnsaved) {
        // The local file is behind the local policy: every new rule may be
        // missing from it, and so may the rules this pass removes.
        IgnoreRuleVector dropped = DroppedLocalRules(in.local, in.received);
        record.reserve(in.received.size() + removed.size() + dropped.size());
        record.insert(record.end(), in.received.begin(), in.received.end());
        record.insert(record.end(), std::make_move_iterator(dropped.begin()), std::make_move_iterator(dropped.end()));
    } else {
        // A new rule identical to a local one is in the local file already.
        const std::vector<bool> held = RuleIndex(in.local, RuleKey::WholeRule).ContainsEach(in.received);
        for (size_t i = 0; i < in.received.size(); ++i) {
            if (!held[i])
                record.push_back(in.received[i]);
        }
    }
    record.insert(record.end(), std::make_move_iterator(removed.begin()), std::make_move_iterator(removed.end()));
    return record;
}

} // namespace

PassPlan PlanPass(const PassInput& in)
{
    PassPlan plan;
    if (in.received.empty())
        return plan;

    // Removals go before every new rule: the local policy's first, then
    // those of a policy in flight that an earlier pass left behind. Both
    // compare with the local policy as it was before this pass.
    IgnoreRuleVector dropped = DroppedLocalRules(in.local, in.received);
    IgnoreRuleVector removed = PendingRemovals(in.pending, in.local, in.received);
    plan.storedRemovals = dropped.size();
    plan.recordRemovals = removed.size();
    plan.sends.reserve(dropped.size() + removed.size() + in.received.size());
    AppendMarked(plan.sends, dropped);
    AppendMarked(plan.sends, removed);
    plan.sends.insert(plan.sends.end(), in.received.begin(), in.received.end());

    // What an earlier pass left unfinished counts as a change, so that this
    // pass brings the local file up to date and drops the record.
    plan.changed = IsPlcChanged(in.received, in.local) != 0 || in.recordLeft || in.localUnsaved || !in.pending.empty();
    if (plan.changed)
        plan.record = RecordInFlight(in, std::move(removed));
    return plan;
}
