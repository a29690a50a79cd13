#include "history/Replay.h"

#include "history/SetHash.h"
#include "policy/EngineFit.h"

namespace history {

void Replay::Take(const IgnoreRuleItem& rule)
{
    if (OverlongRuleField(rule))
        return;
    std::wstring key = FoldedAscii(rule.fileName);
    if (IsEngineRemoval(rule))
        m_rules.erase(key);
    else
        m_rules[std::move(key)] = rule;
}

void Replay::Apply(const Entry& entry)
{
    switch (entry.kind) {
    case EntryKind::Generation:
        // The second version carries the rules in effect on, not again.
        if (entry.version != 1)
            break;
        m_rules.clear();
        for (const IgnoreRuleItem& rule : entry.inEffect)
            Take(rule);
        break;
    case EntryKind::Base:
        m_rules.clear();
        for (const IgnoreRuleItem& rule : entry.inEffect)
            Take(rule);
        break;
    case EntryKind::CutShort:
        m_rules.clear();
        for (const IgnoreRuleItem& rule : entry.held)
            Take(rule);
        for (const IgnoreRuleItem& rule : entry.left)
            Take(rule);
        break;
    case EntryKind::Pass:
    case EntryKind::Withdraw:
    case EntryKind::Salvage:
        for (const IgnoreRuleItem& rule : entry.removals)
            Take(rule);
        for (const IgnoreRuleItem& rule : entry.additions)
            Take(rule);
        break;
    }
    // What a record of the second version changed is named as it is in
    // effect: nothing of it is sent again.
    for (const IgnoreRuleVector* list : {&entry.added, &entry.changed})
        for (const IgnoreRuleItem& rule : *list)
            m_rules[FoldedAscii(rule.fileName)] = rule;
    for (const IgnoreRuleItem& rule : entry.removed)
        m_rules.erase(FoldedAscii(rule.fileName));
}

std::string Replay::SetSha() const
{
    SetHasher hasher;
    for (const auto& [path, rule] : m_rules)
        hasher.Add(rule);
    return hasher.Hex();
}

IgnoreRuleVector Replay::Rules() const
{
    IgnoreRuleVector rules;
    rules.reserve(m_rules.size());
    for (const auto& [path, rule] : m_rules)
        rules.push_back(rule);
    return rules;
}

} // namespace history
