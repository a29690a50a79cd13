#pragma once
// What a pass changed of the rules in effect: the rules in effect before
// it, then the rules it sent taken the way the engine takes them (history/
// Replay.h); at each path (ASCII case folded) the rule before and the rule
// after are compared, field by field and exactly, and what differs is
// named once. The rules are named where their owners hold them, which must
// outlive the change.
//
// What is given is kept as steps in the order given and settled path by
// path once, when asked: a table by path of a large policy costs a node and
// a folded copy of the path per rule, more than the rest of the change.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "history/Entry.h"
#include "policy/IgnoreRule.h"
#include "policy/RuleRefs.h"

namespace history {

class SetChange {
public:
    // A rule in effect before the pass; `asTheEngineTakes`: a rule of a
    // policy, which may be one the engine never takes or a removal.
    void Before(const IgnoreRuleItem& rule, bool asTheEngineTakes);
    // A rule the pass sent, the `at`th of its sends.
    void Sent(const IgnoreRuleItem& rule, size_t at);
    // Every rule of `stored` as Before(rule, true), then every send as
    // Sent, when each send has the path of the stored rule at its place and
    // none of either is a removal or a rule the engine never takes: the
    // pass that runs most, a policy sent again with some rules changed.
    // Then each place is one step, and the answer true; else nothing is
    // taken, and false.
    bool BeforeAndSentInPlace(const IgnoreRuleVector& stored, const RuleRefs& sends);

    // The hash of the rules in effect before (history/SetHash.h).
    std::string BeforeSha() const;

    // The entry's added, changed and removed rules, its count of them and
    // the hash of the rules in effect after it (`beforeSha` when nothing
    // changed); the sends named as added or changed, by their place.
    std::vector<size_t> Name(Entry& entry, const std::string& beforeSha) const;

private:
    enum class Kind : uint8_t {
        Before, // in effect before
        Erase,  // a removal in effect before: nothing at its path
        Sent,
        SentRemoval,
        InPlace, // in effect before, then a send at its path
    };
    struct Step {
        const IgnoreRuleItem* rule = nullptr; // the one whose path the step is at
        const IgnoreRuleItem* sent = nullptr; // InPlace: the send
        size_t at = 0;                        // Sent, InPlace: its place among the sends
        Kind kind = Kind::Before;
    };
    struct Slot {
        const IgnoreRuleItem* before = nullptr;
        const IgnoreRuleItem* after = nullptr;
        size_t sentAt = static_cast<size_t>(-1);
    };
    // The paths' slots in folded path order, each as its steps left it.
    const std::vector<Slot>& Slots() const;

    // Sorted in place once settled: the steps of a path keep their order.
    mutable std::vector<Step> m_steps;
    mutable std::vector<Slot> m_slots;
    mutable bool m_settled = false;
};

} // namespace history
