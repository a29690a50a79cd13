#include "policy/RuleLists.h"

#include "base/Log.h"
#include "base/OutsideText.h"
#include "policy/RuleIndex.h"

int IsPolicyChanged(const IgnoreRuleVector& newRules, const IgnoreRuleVector& storedRules)
{
    if (newRules.size() != storedRules.size())
        return 1;
    if (newRules.empty())
        return 0;
    // Both ways: with lengths equal, a new list that repeats one stored rule
    // in place of another would otherwise pass for the stored one, and the
    // stored file would go on naming a rule this policy dropped.
    return RuleIndex(storedRules, RuleKey::WholeRule).HoldsExactly(newRules) ? 0 : 1;
}

IgnoreRuleVector DroppedStoredRules(const IgnoreRuleVector& storedRules, const IgnoreRuleVector& newRules)
{
    IgnoreRuleVector dropped;
    if (storedRules.empty())
        return dropped;
    const std::vector<bool> kept = RuleIndex(newRules, RuleKey::FileName).ContainsEach(storedRules);
    for (size_t i = 0; i < storedRules.size(); ++i) {
        if (!IsMarkedForRemoval(storedRules[i]) && !kept[i])
            dropped.push_back(storedRules[i]);
    }
    return dropped;
}

void MarkDroppedRules(const IgnoreRuleVector& storedRules, const IgnoreRuleVector& newRules, IgnoreRuleVector& out)
{
    // Built apart and swapped in, so that `out` may even be one of the inputs.
    IgnoreRuleVector found = DroppedStoredRules(storedRules, newRules);
    for (IgnoreRuleItem& rule : found)
        MarkForRemoval(rule);
    out.swap(found);
    LogStoredRemovals(out);
}

IgnoreRuleVector InFlightRemovals(const IgnoreRuleVector& inFlight, const IgnoreRuleVector& storedRules,
                                 const IgnoreRuleVector& newRules)
{
    IgnoreRuleVector taken;
    if (inFlight.empty())
        return taken;
    const std::vector<bool> kept = RuleIndex(newRules, RuleKey::FileName).ContainsEach(inFlight);
    const std::vector<bool> stored = RuleIndex(storedRules, RuleKey::WholeRule).ContainsEach(inFlight);
    for (size_t i = 0; i < inFlight.size(); ++i) {
        if (!IsMarkedForRemoval(inFlight[i]) && !kept[i] && !stored[i])
            taken.push_back(inFlight[i]);
    }
    return taken;
}

void LogStoredRemovals(std::span<const IgnoreRuleItem> stored)
{
    if (stored.empty()) {
        LogMessage(LOG_LEVEL_INFO, L"通过比较，未获取到要删除的忽略规则！");
        return;
    }
    LogMessage(LOG_LEVEL_INFO, FormatText(L"通过比较，获取到<%d>个要删除的忽略规则！", static_cast<int>(stored.size())));
    for (const IgnoreRuleItem& rule : stored)
        LogRuleToDelete(rule);
}

void LogInFlightRemovals(std::span<const IgnoreRuleItem> inFlight, size_t recordRules)
{
    if (recordRules == 0)
        return;
    LogMessage(LOG_LEVEL_INFO, FormatText(L"Policy in flight of an earlier pass: <%d> of its <%d> rules to delete",
                                          static_cast<int>(inFlight.size()), static_cast<int>(recordRules)));
    for (const IgnoreRuleItem& rule : inFlight)
        LogRuleToDelete(rule);
}

void LogRuleToDelete(const IgnoreRuleItem& rule)
{
    LogMessage(LOG_LEVEL_INFO,
               FormatText(L"csRuleType==<%s>,csFileExt==<%s>,csFileName==<%s>,csFileMon=<%s>,csHips=<%s>,csNeglesuo=<%s>,csFilebackup=<%s>,csAddRule=<%s>",
                          OutsideText(rule.ruleType).c_str(), OutsideText(rule.fileExt).c_str(),
                          OutsideText(rule.fileName).c_str(), OutsideText(rule.fileMon).c_str(),
                          OutsideText(rule.hips).c_str(), OutsideText(rule.neglesuo).c_str(),
                          OutsideText(rule.filebackup).c_str(), OutsideText(rule.addRule).c_str()));
}
