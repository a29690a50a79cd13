#pragma once
// A hash index over one rule list that tells, for the rules of another
// list, which of them the first list holds, in time linear in both lists.
// The index keeps each key folded (ASCII letters only) in one flat array, so
// that it agrees with IsSameRule and EqualsAsciiNoCase on every pair of
// rules, and a lookup reads one short run of memory instead of nine strings
// scattered over the heap.
#include <cstdint>
#include <vector>

#include "policy/IgnoreRule.h"

enum class RuleKey {
    WholeRule, // all nine fields, as IsSameRule compares them
    FileName,  // fileName alone
};

class RuleIndex final {
public:
    // Copies what it needs of `rules`. Throws std::bad_alloc. Tests narrow
    // `hashMask` to make unequal keys collide.
    RuleIndex(const IgnoreRuleVector& rules, RuleKey key, uint32_t hashMask = 0xFFFFFFFFu);

    // Whether every rule of `probes` has a match; stops at the first miss.
    bool ContainsAll(const IgnoreRuleVector& probes) const;
    // Whether every rule of `probes` has a match and every indexed rule is
    // the match of some probe: the same rules, repeats aside.
    bool HoldsExactly(const IgnoreRuleVector& probes) const;
    // One flag per rule of `probes`: whether it has a match.
    std::vector<bool> ContainsEach(const IgnoreRuleVector& probes) const;

private:
    // Open addressing with linear probing. `key` is the offset of the key
    // in m_keys plus one; 0 marks a free slot.
    struct Slot {
        uint32_t hash = 0;
        uint32_t key = 0;
    };

    template <typename Visit>
    void Lookup(const IgnoreRuleVector& probes, Visit visit) const;
    uint32_t FindSlot(const uint16_t* key, uint32_t hash, uint32_t from) const noexcept;

    uint32_t Hash(const uint16_t* key) const noexcept;

    RuleKey m_key;
    uint32_t m_hashMask;
    std::vector<uint16_t> m_keys;
    std::vector<Slot> m_slots;
    uint32_t m_mask = 0;
    size_t m_distinct = 0; // occupied slots: the indexed rules, repeats counted once
};
