#include "history/SetChange.h"

#include "history/SetHash.h"
#include "policy/EngineFit.h"

namespace history {
void SetChange::Before(const IgnoreRuleItem& rule, bool asTheEngineTakes)
{
    if (asTheEngineTakes && OverlongRuleField(rule))
        return;
    std::wstring key = FoldedAscii(rule.fileName);
    if (asTheEngineTakes && IsEngineRemoval(rule)) {
        m_slots.erase(key);
        return;
    }
    Slot& slot = m_slots[std::move(key)];
    slot.before = &rule;
    slot.after = &rule;
}

void SetChange::Sent(const IgnoreRuleItem& rule, size_t at)
{
    if (OverlongRuleField(rule))
        return;
    std::wstring key = FoldedAscii(rule.fileName);
    if (IsEngineRemoval(rule)) {
        const auto it = m_slots.find(key);
        if (it != m_slots.end()) {
            it->second.after = nullptr;
            it->second.sentAt = static_cast<size_t>(-1);
        }
        return;
    }
    Slot& slot = m_slots[std::move(key)];
    slot.after = &rule;
    slot.sentAt = at;
}

std::string SetChange::BeforeSha() const
{
    SetHasher hasher;
    for (const auto& [path, slot] : m_slots) {
        if (slot.before)
            hasher.Add(*slot.before);
    }
    return hasher.Hex();
}

std::vector<size_t> SetChange::Name(Entry& entry, const std::string& beforeSha) const
{
    std::vector<size_t> named;
    for (const auto& [path, slot] : m_slots) {
        if (slot.before && !slot.after) {
            entry.namedRemoved.push_back(*slot.before);
        } else if (slot.after && (!slot.before || !IsIdenticalRule(*slot.before, *slot.after))) {
            (slot.before ? entry.namedChanged : entry.namedAdded).push_back(*slot.after);
            named.push_back(slot.sentAt);
        }
    }
    entry.changes = entry.namedAdded.size() + entry.namedChanged.size() + entry.namedRemoved.size();
    if (entry.changes == 0) {
        entry.set = beforeSha;
        return named;
    }
    SetHasher hasher;
    for (const auto& [path, slot] : m_slots) {
        if (slot.after)
            hasher.Add(*slot.after);
    }
    entry.set = hasher.Hex();
    return named;
}

} // namespace history
