#include "tools/rulehost/FindingRules.h"

#include <cstdint>
#include <map>

namespace rulehost {
namespace {

// The bit of a check in a findings mask; 0 when the id names none.
uint32_t CheckBit(const std::string& id)
{
    const auto checks = review::Checks();
    for (size_t i = 0; i < checks.size() && i < 32; ++i) {
        const wchar_t* name = checks[i].id;
        size_t n = 0;
        while (name[n] && n < id.size() && name[n] == static_cast<unsigned char>(id[n]))
            ++n;
        if (!name[n] && n == id.size())
            return uint32_t{1} << i;
    }
    return 0;
}

} // namespace

const review::Check* CheckNamed(const std::string& id)
{
    const uint32_t bit = CheckBit(id);
    if (bit == 0)
        return nullptr;
    for (const review::Check& check : review::FlaggedChecks(bit))
        return &check;
    return nullptr;
}

void FlaggedRules::Review(const std::wstring& key, const IgnoreRuleItem& rule)
{
    const uint32_t mask = review::CheckRule(rule, m_context);
    if (mask != 0)
        m_flagged[key] = {rule, mask};
    else
        m_flagged.erase(key);
}

void FlaggedRules::Follow(const history::Entry& entry, const history::Replay& replay)
{
    const auto& inEffect = replay.ByPath();
    // A record of the second version that sends nothing again names every
    // rule it changed; any other starts from, or sends, its own rules.
    const bool namesChanges = entry.version != 1 && entry.kind != history::EntryKind::Base &&
                              entry.kind != history::EntryKind::CutShort && entry.removals.empty() &&
                              entry.additions.empty();
    if (!namesChanges) {
        m_flagged.clear();
        for (const auto& [key, rule] : inEffect)
            Review(key, rule);
        return;
    }
    for (const IgnoreRuleVector* list : {&entry.added, &entry.changed, &entry.removed}) {
        for (const IgnoreRuleItem& named : *list) {
            const std::wstring key = FoldedAscii(named.fileName);
            const auto found = inEffect.find(key);
            if (found != inEffect.end())
                Review(key, found->second);
            else
                m_flagged.erase(key);
        }
    }
}

std::vector<const IgnoreRuleItem*> FlaggedRules::RulesOf(const history::Entry& entry) const
{
    std::vector<const IgnoreRuleItem*> rules(entry.findings.size(), nullptr);
    if (entry.findings.empty())
        return rules;
    // A check this build does not know (0) leaves its number's mask short
    // of it: no rule can be told for that number.
    std::map<uint32_t, uint32_t> maskOfNumber;
    std::map<uint32_t, bool> unknownOfNumber;
    for (const history::EntryFinding& finding : entry.findings) {
        const uint32_t bit = CheckBit(finding.check);
        maskOfNumber[finding.rule] |= bit;
        unknownOfNumber[finding.rule] = unknownOfNumber[finding.rule] || bit == 0;
    }
    std::map<uint32_t, std::vector<const IgnoreRuleItem*>> byMask;
    for (const auto& [key, flagged] : m_flagged)
        byMask[flagged.second].push_back(&flagged.first);
    std::map<uint32_t, const IgnoreRuleItem*> ruleOfNumber;
    std::map<uint32_t, size_t> taken;
    for (const auto& [number, mask] : maskOfNumber) {
        const auto found = byMask.find(mask);
        if (unknownOfNumber[number] || found == byMask.end() || taken[mask] >= found->second.size())
            continue;
        ruleOfNumber[number] = found->second[taken[mask]++];
    }
    for (size_t i = 0; i < entry.findings.size(); ++i) {
        const auto found = ruleOfNumber.find(entry.findings[i].rule);
        if (found != ruleOfNumber.end())
            rules[i] = found->second;
    }
    return rules;
}

} // namespace rulehost
