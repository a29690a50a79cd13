#pragma once
// Which rule of a record each of its findings is about. A record names a
// finding by the rule's number in the policy the pass received, not by the
// rule, and a pass that sends the rules in effect again names none of them;
// so each number's checks are matched with a rule then in effect that the
// review, run again on this machine, flags with exactly those checks.
// Rules flagged alike are paired in their path order, which gives every
// rule its own findings, though two such rules may trade numbers. A number
// no rule matches (a check this build does not know, a network drive since
// gone, a rule the engine could not take) is left without its rule.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "history/Entry.h"
#include "history/Replay.h"
#include "review/Review.h"

namespace rulehost {

// The rules in effect that the review flags, with their checks, kept beside
// a replay: a record costs a review of what it changed, not of every rule
// in effect.
class FlaggedRules {
public:
    explicit FlaggedRules(const review::Context& context) : m_context(context) {}

    // After `entry` was applied to `replay`.
    void Follow(const history::Entry& entry, const history::Replay& replay);

    // For each of the entry's findings, in order, the rule it is about or
    // null; the rules point into this object until the next Follow.
    std::vector<const IgnoreRuleItem*> RulesOf(const history::Entry& entry) const;

private:
    void Review(const std::wstring& key, const IgnoreRuleItem& rule);

    review::Context m_context;
    std::map<std::wstring, std::pair<IgnoreRuleItem, uint32_t>> m_flagged; // folded path: the rule, its checks
};

// The check a finding names, null for an id this build does not know.
const review::Check* CheckNamed(const std::string& id);

} // namespace rulehost
