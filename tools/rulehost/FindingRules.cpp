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

std::vector<const IgnoreRuleItem*> RulesOfFindings(const history::Entry& entry, const review::Context& context)
{
    std::vector<const IgnoreRuleItem*> rules(entry.findings.size(), nullptr);
    if (entry.findings.empty())
        return rules;
    // A record of the second version names the rules it added or changed;
    // one of the first, every rule it sent.
    std::map<uint32_t, std::vector<const IgnoreRuleItem*>> byMask;
    for (const IgnoreRuleVector* list : {&entry.added, &entry.changed, &entry.additions}) {
        for (const IgnoreRuleItem& rule : *list) {
            const uint32_t mask = review::CheckRule(rule, context);
            if (mask != 0)
                byMask[mask].push_back(&rule);
        }
    }
    // A check this build does not know (0) leaves its number's mask short
    // of it: no rule can be told for that number.
    std::map<uint32_t, uint32_t> maskOfNumber;
    std::map<uint32_t, bool> unknownOfNumber;
    for (const history::EntryFinding& finding : entry.findings) {
        const uint32_t bit = CheckBit(finding.check);
        maskOfNumber[finding.rule] |= bit;
        unknownOfNumber[finding.rule] = unknownOfNumber[finding.rule] || bit == 0;
    }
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
