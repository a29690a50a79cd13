#include "history/Replay.h"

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
        for (const IgnoreRuleItem& rule : entry.removals)
            Take(rule);
        for (const IgnoreRuleItem& rule : entry.additions)
            Take(rule);
        break;
    }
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
