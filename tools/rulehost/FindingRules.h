#pragma once
// Which rule of a record each of its findings is about. A record names a
// finding by the rule's number in the policy the pass received, but it
// names the rules it changed in path order, not by that number; so each
// number's checks are matched with a rule the record names that the
// review, run again on this machine, flags with exactly those checks.
// Rules flagged alike are paired in their order, which gives every rule its
// own findings, though two such rules may trade numbers. A number no rule
// matches (a check this build does not know, a network drive since gone)
// is left without its rule.
#include <vector>

#include "history/Entry.h"
#include "review/Review.h"

namespace rulehost {

// For each of the entry's findings, in order, the rule it is about or null;
// the rules point into `entry`.
std::vector<const IgnoreRuleItem*> RulesOfFindings(const history::Entry& entry, const review::Context& context);

// The check a finding names, null for an id this build does not know.
const review::Check* CheckNamed(const std::string& id);

} // namespace rulehost
