#pragma once
// What a pass changed of the rules in effect: the rules in effect before
// it, then the rules it sent taken the way the engine takes them (history/
// Replay.h); at each path (ASCII case folded) the rule before and the rule
// after are compared, field by field and exactly, and what differs is
// named once. The rules are named where their owners hold them, which must
// outlive the change.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "history/Entry.h"
#include "policy/IgnoreRule.h"

namespace history {

class SetChange {
public:
    // A rule in effect before the pass; `asTheEngineTakes`: a rule of a
    // policy, which may be one the engine never takes or a removal.
    void Before(const IgnoreRuleItem& rule, bool asTheEngineTakes);
    // A rule the pass sent, the `at`th of its sends.
    void Sent(const IgnoreRuleItem& rule, size_t at);

    // The hash of the rules in effect before (history/SetHash.h).
    std::string BeforeSha() const;

    // The entry's added, changed and removed rules, its count of them and
    // the hash of the rules in effect after it (`beforeSha` when nothing
    // changed); the sends named as added or changed, by their place.
    std::vector<size_t> Name(Entry& entry, const std::string& beforeSha) const;

private:
    struct Slot {
        const IgnoreRuleItem* before = nullptr;
        const IgnoreRuleItem* after = nullptr;
        size_t sentAt = static_cast<size_t>(-1);
    };
    std::map<std::wstring, Slot> m_slots;
};

} // namespace history
