#include "service/ApplyRules.h"

#include <cstring>

#include "base/Log.h"

namespace {

template <typename Rules>
ApplyCounts SendRules(IAVService* service, const Rules& vecRules, size_t removals)
{
    ApplyCounts counts;
    counts.removals = removals < vecRules.size() ? removals : vecRules.size();
    counts.rules = vecRules.size() - counts.removals;
    LogMessage(LOG_LEVEL_INFO, L"Enter CAVIgnoreRulePolicy::SetIgnoreRulePolicy()...");
    if (vecRules.empty()) {
        LogMessage(LOG_LEVEL_ERROR, L"vecRules is empty!");
        return counts;
    }
    if (!service) {
        LogMessage(LOG_LEVEL_ERROR, L"m_pKtaSev is nullptr,无法设置忽略规则!");
        counts.noService = vecRules.size();
        return counts;
    }

    // One block and one record for the whole list: the engine may rely on
    // the record only during the call that receives it.
    AV_SERVICE_CMD cmd = {};
    cmd.nCmd = AV_CMD_SET_IGNORE_RULE;
    AV_IGNORE_RULE_INFO record;
    for (size_t i = 0; i < vecRules.size(); ++i) {
        std::memset(&record, 0, sizeof(record));
        if (!ConvertIgnoreRule(vecRules[i], record)) {
            ++counts.overlong;
            continue;
        }
        cmd.pData = &record;
        service->ExecCmd(&cmd);
        ++(i < counts.removals ? counts.removalsSent : counts.rulesSent);
    }
    LogMessage(LOG_LEVEL_INFO, L"Exit CAVIgnoreRulePolicy::SetIgnoreRulePolicy()...");
    return counts;
}

} // namespace

ApplyCounts SetIgnoreRulePolicy(IAVService* service, const IgnoreRuleVector& vecRules, size_t removals)
{
    return SendRules(service, vecRules, removals);
}

ApplyCounts SetIgnoreRulePolicy(IAVService* service, const RuleRefs& vecRules, size_t removals)
{
    return SendRules(service, vecRules, removals);
}
