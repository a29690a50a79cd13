#include "policy/PassPlan.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_set>

#include "policy/EngineFit.h"
#include "policy/RuleIndex.h"
#include "policy/RuleLists.h"

namespace {

void AppendMarked(IgnoreRuleVector& to, IgnoreRuleVector rules)
{
    for (IgnoreRuleItem& rule : rules) {
        MarkForRemoval(rule);
        to.push_back(std::move(rule));
    }
}

// The folded paths whose rules the engine is sure to lose when a later
// policy lacks them: those of `rules` that the engine holds (not taken by it
// as removals) and that its record can carry, since only such a rule's
// removal is ever sent.
class CoveredPaths {
public:
    template <typename Rules>
    void AddAll(const Rules& rules)
    {
        for (const IgnoreRuleItem& rule : rules)
            Add(rule);
    }
    void Add(const IgnoreRuleItem& rule)
    {
        if (!IsEngineRemoval(rule) && !OverlongRuleField(rule))
            m_paths.insert(FoldedAscii(rule.fileName));
    }
    bool Holds(const IgnoreRuleItem& rule) const { return m_paths.count(FoldedAscii(rule.fileName)) != 0; }

private:
    std::unordered_set<std::wstring> m_paths;
};

// Every rule that may be in the engine once sending starts and that the
// stored file does not cover.
RuleRefs RecordInFlight(const PassInput& in)
{
    RuleRefs record;
    if (in.storedUnsaved) {
        // The stored file is behind: every new rule may be missing from it.
        record.Append(in.received);
    } else {
        // A new rule identical to a stored one is in the stored file already.
        const std::vector<bool> held = RuleIndex(in.stored, RuleKey::WholeRule).ContainsEach(in.received);
        for (size_t i = 0; i < in.received.size(); ++i) {
            if (!held[i])
                record.push_back(in.received[i]);
        }
    }
    if (in.inFlight.empty() && !in.storedUnsaved)
        return record;
    // The stored file covers a path when it holds a rule of that path (ASCII
    // case folded) that the engine does not take as a removal (IsEngineRemoval
    // decides: a rule "01" went to the engine as a removal although the list
    // comparison takes it as a rule): whichever later policy lacks the path has
    // that rule sent for removal first, the engine then drops whatever rule
    // of the path it holds, and a policy that names the path settles it with
    // its own records. A stored removal covers nothing: the engine never
    // held it. While the stored file is behind the stored policy,
    // what it holds is not known here, so it covers nothing.
    // A rule of the record covers its path the same way.
    CoveredPaths covered;
    if (!in.storedUnsaved)
        covered.AddAll(in.stored);
    covered.AddAll(record);

    // What earlier passes may have left in the engine, whatever this pass
    // does with its paths: the rules of a pass that was cut short, until a
    // pass completes; and, while the stored file is behind, the stored policy
    // that the last pass sent in full. A rule the engine takes as a removal
    // never left its path there.
    const auto addEarlier = [&](const IgnoreRuleVector& rules) {
        for (const IgnoreRuleItem& rule : rules) {
            if (IsEngineRemoval(rule) || covered.Holds(rule))
                continue;
            record.push_back(rule);
            covered.Add(rule);
        }
    };
    addEarlier(in.inFlight);
    if (in.storedUnsaved)
        addEarlier(in.stored);
    return record;
}

// The received rules that name their path in the engine: a rule the engine's
// record cannot carry is left out when sent, so it replaces nothing, and
// whatever an earlier policy left there for its path must be removed like
// the rule of a path the policy does not name. None when every rule fits,
// the common case, which then needs no copy.
std::optional<IgnoreRuleVector> FittingRules(const IgnoreRuleVector& received)
{
    const auto overlong = [](const IgnoreRuleItem& rule) { return OverlongRuleField(rule) != nullptr; };
    if (std::none_of(received.begin(), received.end(), overlong))
        return std::nullopt;
    IgnoreRuleVector fitting;
    std::remove_copy_if(received.begin(), received.end(), std::back_inserter(fitting), overlong);
    return fitting;
}

} // namespace

PassPlan PlanPass(const PassInput& in)
{
    PassPlan plan;
    if (in.received.empty())
        return plan;

    // Removals go before every new rule: the stored policy's first, then
    // those of a policy in flight that an earlier pass left behind. Both
    // compare with the stored policy as it was before this pass.
    const std::optional<IgnoreRuleVector> fitting = FittingRules(in.received);
    const IgnoreRuleVector& naming = fitting ? *fitting : in.received;
    AppendMarked(plan.removals, DroppedStoredRules(in.stored, naming));
    plan.storedRemovals = plan.removals.size();
    AppendMarked(plan.removals, InFlightRemovals(in.inFlight, in.stored, naming));
    plan.recordRemovals = plan.removals.size() - plan.storedRemovals;
    // Named only once the removals are complete: their list no longer
    // moves its elements.
    plan.sends.reserve(plan.removals.size() + in.received.size());
    plan.sends.Append(plan.removals);
    plan.sends.Append(in.received);

    // What an earlier pass left unfinished counts as a change, so that this
    // pass brings the stored file up to date and drops the record.
    plan.changed = IsPolicyChanged(in.received, in.stored) != 0 || in.recordLeft || in.storedUnsaved || !in.inFlight.empty();
    if (plan.changed)
        plan.record = RecordInFlight(in);
    return plan;
}
