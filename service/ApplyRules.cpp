#include "service/ApplyRules.h"

#include <cstring>

#include "base/Log.h"

namespace {

template <typename Rules>
ApplyCounts SendRules(IAVService* service, const Rules& rules, size_t removals)
{
    ApplyCounts counts;
    counts.removals = removals < rules.size() ? removals : rules.size();
    counts.rules = rules.size() - counts.removals;
    LogMessage(LOG_LEVEL_INFO, L"Enter CAVIgnoreRulePolicy::SetIgnoreRulePolicy()...");
    if (rules.empty()) {
        LogMessage(LOG_LEVEL_ERROR, L"vecRules is empty!");
        return counts;
    }
    if (!service) {
        LogMessage(LOG_LEVEL_ERROR, L"m_pKtaSev is nullptr,无法设置忽略规则!");
        counts.noService = rules.size();
        return counts;
    }

    // One block and one record for the whole list: the engine may rely on
    // the record only during the call that receives it.
    AV_SERVICE_CMD cmd = {};
    cmd.nCmd = AV_CMD_SET_IGNORE_RULE;
    AV_IGNORE_RULE_INFO record;
    for (size_t i = 0; i < rules.size(); ++i) {
        std::memset(&record, 0, sizeof(record));
        if (!ConvertIgnoreRule(rules[i], record)) {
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

ApplyCounts SetIgnoreRulePolicy(IAVService* service, const IgnoreRuleVector& rules, size_t removals)
{
    return SendRules(service, rules, removals);
}

ApplyCounts SetIgnoreRulePolicy(IAVService* service, const RuleRefs& rules, size_t removals)
{
    return SendRules(service, rules, removals);
}
