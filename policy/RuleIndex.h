#pragma once
// A hash index over one rule list that answers "does the list hold a rule
// matching this one?" in constant expected time. Hash and equality both fold
// the ASCII letters only, so the index agrees with IsSameRule and
// EqualsAsciiNoCase on every pair of rules.
#include <cstdint>
#include <vector>

#include "policy/IgnoreRule.h"

enum class RuleKey {
    WholeRule, // all nine fields, as IsSameRule compares them
    FileName,  // csFileName alone
};

class RuleIndex final {
public:
    // Refers to `rules`, which must stay unchanged while the index is used.
    // Throws std::bad_alloc when the table cannot be allocated.
    RuleIndex(const IgnoreRuleVector& rules, RuleKey key);

    bool Contains(const IgnoreRuleItem& rule) const noexcept;

private:
    // Open addressing with linear probing; `position` is the rule's index
    // plus one, 0 marks a free slot. The full hash is kept so that most
    // probes never touch the rule itself.
    struct Slot {
        uint32_t hash = 0;
        uint32_t position = 0;
    };

    uint32_t Hash(const IgnoreRuleItem& rule) const noexcept;
    bool Same(const IgnoreRuleItem& a, const IgnoreRuleItem& b) const noexcept;

    const IgnoreRuleVector& m_rules;
    RuleKey m_key;
    std::vector<Slot> m_slots;
    uint32_t m_mask = 0;
};
