#include "policy/RuleIndex.h"

namespace {

// FNV-1a over the folded characters; the field length goes in after each
// field so that moving text from one field to the next changes the hash.
uint32_t HashText(uint32_t hash, const std::wstring& text) noexcept
{
    for (wchar_t c : text) {
        hash ^= static_cast<uint16_t>(FoldAscii(c));
        hash *= 16777619u;
    }
    hash ^= static_cast<uint32_t>(text.size());
    hash *= 16777619u;
    return hash;
}

// FNV leaves the low bits weak and the table is indexed by them.
uint32_t Finish(uint32_t hash) noexcept
{
    hash ^= hash >> 16;
    hash *= 0x85ebca6bu;
    hash ^= hash >> 13;
    hash *= 0xc2b2ae35u;
    hash ^= hash >> 16;
    return hash;
}

} // namespace

RuleIndex::RuleIndex(const IgnoreRuleVector& rules, RuleKey key) : m_rules(rules), m_key(key)
{
    // At most half full keeps probe runs short.
    size_t capacity = 8;
    while (capacity < rules.size() * 2)
        capacity *= 2;
    m_slots.resize(capacity);
    m_mask = static_cast<uint32_t>(capacity - 1);

    for (size_t i = 0; i < rules.size(); ++i) {
        const uint32_t hash = Hash(rules[i]);
        uint32_t at = hash & m_mask;
        bool known = false;
        // An equal rule already indexed answers for this one too; skipping
        // it keeps long runs of duplicates from piling up in one cluster.
        while (m_slots[at].position != 0) {
            const Slot& slot = m_slots[at];
            if (slot.hash == hash && Same(m_rules[slot.position - 1], rules[i])) {
                known = true;
                break;
            }
            at = (at + 1) & m_mask;
        }
        if (!known)
            m_slots[at] = Slot{hash, static_cast<uint32_t>(i + 1)};
    }
}

bool RuleIndex::Contains(const IgnoreRuleItem& rule) const noexcept
{
    const uint32_t hash = Hash(rule);
    for (uint32_t at = hash & m_mask; m_slots[at].position != 0; at = (at + 1) & m_mask) {
        const Slot& slot = m_slots[at];
        if (slot.hash == hash && Same(m_rules[slot.position - 1], rule))
            return true;
    }
    return false;
}

uint32_t RuleIndex::Hash(const IgnoreRuleItem& rule) const noexcept
{
    uint32_t hash = 2166136261u;
    if (m_key == RuleKey::FileName)
        return Finish(HashText(hash, rule.csFileName));
    for (const IgnoreRuleField& field : kIgnoreRuleFields)
        hash = HashText(hash, rule.*field.member);
    return Finish(hash);
}

bool RuleIndex::Same(const IgnoreRuleItem& a, const IgnoreRuleItem& b) const noexcept
{
    return m_key == RuleKey::FileName ? EqualsAsciiNoCase(a.csFileName, b.csFileName) : IsSameRule(a, b);
}
