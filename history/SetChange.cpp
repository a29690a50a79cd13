#include "history/SetChange.h"

#include <algorithm>

#include "history/SetHash.h"
#include "policy/EngineFit.h"

namespace history {
namespace {

// Folded path order as a table keyed by FoldedAscii orders, without the
// folded copies.
bool FoldedLess(const std::wstring& a, const std::wstring& b) noexcept
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const wchar_t x = FoldAscii(a[i]);
        const wchar_t y = FoldAscii(b[i]);
        if (x != y)
            return static_cast<unsigned>(x) < static_cast<unsigned>(y);
    }
    return a.size() < b.size();
}

bool TakenAsItIs(const IgnoreRuleItem& rule) noexcept
{
    return !OverlongRuleField(rule) && !IsEngineRemoval(rule);
}

} // namespace

void SetChange::Before(const IgnoreRuleItem& rule, bool asTheEngineTakes)
{
    if (asTheEngineTakes && OverlongRuleField(rule))
        return;
    m_settled = false;
    m_steps.push_back(Step{&rule, nullptr, 0, asTheEngineTakes && IsEngineRemoval(rule) ? Kind::Erase : Kind::Before});
}

void SetChange::Sent(const IgnoreRuleItem& rule, size_t at)
{
    if (OverlongRuleField(rule))
        return;
    m_settled = false;
    m_steps.push_back(Step{&rule, nullptr, at, IsEngineRemoval(rule) ? Kind::SentRemoval : Kind::Sent});
}

bool SetChange::BeforeAndSentInPlace(const IgnoreRuleVector& stored, const RuleRefs& sends)
{
    if (stored.size() != sends.size())
        return false;
    for (size_t i = 0; i < stored.size(); ++i) {
        if (!TakenAsItIs(stored[i]) || !TakenAsItIs(sends[i]) || !EqualsAsciiNoCase(stored[i].fileName, sends[i].fileName))
            return false;
    }
    // Of the places of one path, the last holds both what was in effect
    // and what the sends leave: as taken one by one, the later rules of a
    // path replace the earlier ones before and after.
    m_settled = false;
    m_steps.reserve(m_steps.size() + stored.size());
    for (size_t i = 0; i < stored.size(); ++i)
        m_steps.push_back(Step{&stored[i], &sends[i], i, Kind::InPlace});
    return true;
}

const std::vector<SetChange::Slot>& SetChange::Slots() const
{
    if (m_settled)
        return m_slots;
    // Stable: the steps of one path keep the order they were given in.
    std::vector<Step>& steps = m_steps;
    const auto less = [](const Step& a, const Step& b) { return FoldedLess(a.rule->fileName, b.rule->fileName); };
    if (!std::is_sorted(steps.begin(), steps.end(), less))
        std::stable_sort(steps.begin(), steps.end(), less);
    m_slots.clear();
    for (size_t first = 0; first < steps.size();) {
        Slot slot;
        size_t next = first;
        for (; next < steps.size() && EqualsAsciiNoCase(steps[next].rule->fileName, steps[first].rule->fileName); ++next) {
            const Step& step = steps[next];
            switch (step.kind) {
            case Kind::Before:
                slot.before = step.rule;
                slot.after = step.rule;
                break;
            case Kind::Erase:
                slot = Slot();
                break;
            case Kind::Sent:
                slot.after = step.rule;
                slot.sentAt = step.at;
                break;
            case Kind::SentRemoval:
                slot.after = nullptr;
                slot.sentAt = static_cast<size_t>(-1);
                break;
            case Kind::InPlace:
                slot.before = step.rule;
                slot.after = step.sent;
                slot.sentAt = step.at;
                break;
            }
        }
        if (slot.before || slot.after)
            m_slots.push_back(slot);
        first = next;
    }
    m_settled = true;
    return m_slots;
}

std::string SetChange::BeforeSha() const
{
    SetHasher hasher;
    for (const Slot& slot : Slots()) {
        if (slot.before)
            hasher.Add(*slot.before);
    }
    return hasher.Hex();
}

std::vector<size_t> SetChange::Name(Entry& entry, const std::string& beforeSha) const
{
    std::vector<size_t> named;
    const std::vector<Slot>& slots = Slots();
    for (const Slot& slot : slots) {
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
    for (const Slot& slot : slots) {
        if (slot.after)
            hasher.Add(*slot.after);
    }
    entry.set = hasher.Hex();
    return named;
}

} // namespace history
