#include "policy/RuleLists.h"

#include "base/Log.h"
#include "policy/RuleIndex.h"

int IsPlcChanged(const IgnoreRuleVector& newPlc, const IgnoreRuleVector& locPlc)
{
    if (newPlc.size() != locPlc.size())
        return 1;
    if (newPlc.empty())
        return 0;
    // Both ways: with lengths equal, a new list that repeats one local rule
    // in place of another would otherwise pass for the local one, and the
    // stored file would go on naming a rule this policy dropped.
    return RuleIndex(locPlc, RuleKey::WholeRule).HoldsExactly(newPlc) ? 0 : 1;
}

IgnoreRuleVector DroppedLocalRules(const IgnoreRuleVector& locPlc, const IgnoreRuleVector& newPlc)
{
    IgnoreRuleVector dropped;
    if (locPlc.empty())
        return dropped;
    const std::vector<bool> kept = RuleIndex(newPlc, RuleKey::FileName).ContainsEach(locPlc);
    for (size_t i = 0; i < locPlc.size(); ++i) {
        if (!IsMarkedForRemoval(locPlc[i]) && !kept[i])
            dropped.push_back(locPlc[i]);
    }
    return dropped;
}

void GetDeleteRuleVector(const IgnoreRuleVector& locPlc, const IgnoreRuleVector& newPlc, IgnoreRuleVector& out)
{
    // Built apart and swapped in, so that `out` may even be one of the inputs.
    IgnoreRuleVector found = DroppedLocalRules(locPlc, newPlc);
    for (IgnoreRuleItem& rule : found)
        MarkForRemoval(rule);
    out.swap(found);
    LogLocalRemovals(out);
}

IgnoreRuleVector PendingRemovals(const IgnoreRuleVector& pending, const IgnoreRuleVector& locPlc,
                                 const IgnoreRuleVector& newPlc)
{
    IgnoreRuleVector taken;
    if (pending.empty())
        return taken;
    const std::vector<bool> kept = RuleIndex(newPlc, RuleKey::FileName).ContainsEach(pending);
    const std::vector<bool> local = RuleIndex(locPlc, RuleKey::WholeRule).ContainsEach(pending);
    for (size_t i = 0; i < pending.size(); ++i) {
        if (!IsMarkedForRemoval(pending[i]) && !kept[i] && !local[i])
            taken.push_back(pending[i]);
    }
    return taken;
}

void LogLocalRemovals(std::span<const IgnoreRuleItem> local)
{
    if (local.empty()) {
        LogMessage(LOG_LEVEL_INFO, L"通过比较，未获取到要删除的忽略规则！");
        return;
    }
    LogMessage(LOG_LEVEL_INFO, FormatText(L"通过比较，获取到<%d>个要删除的忽略规则！", static_cast<int>(local.size())));
    for (const IgnoreRuleItem& rule : local)
        LogRuleToDelete(rule);
}

void LogPendingRemovals(std::span<const IgnoreRuleItem> pending, size_t pendingRules)
{
    if (pendingRules == 0)
        return;
    LogMessage(LOG_LEVEL_INFO, FormatText(L"Policy in flight of an earlier pass: <%d> of its <%d> rules to delete",
                                          static_cast<int>(pending.size()), static_cast<int>(pendingRules)));
    for (const IgnoreRuleItem& rule : pending)
        LogRuleToDelete(rule);
}

void LogRuleToDelete(const IgnoreRuleItem& rule)
{
    LogMessage(LOG_LEVEL_INFO,
               FormatText(L"csRuleType==<%s>,csFileExt==<%s>,csFileName==<%s>,csFileMon=<%s>,csHips=<%s>,csNeglesuo=<%s>,csFilebackup=<%s>,csAddRule=<%s>",
                          rule.csRuleType.c_str(), rule.csFileExt.c_str(), rule.csFileName.c_str(),
                          rule.csFileMon.c_str(), rule.csHips.c_str(), rule.csNeglesuo.c_str(),
                          rule.csFilebackup.c_str(), rule.csAddRule.c_str()));
}
