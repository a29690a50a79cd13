#include "service/ApplyRules.h"

#include <cstring>

#include "plugin/Log.h"

void SetIgnoreRulePolicy(IAVService* service, const IgnoreRuleVector& vecRules)
{
    LogMessage(LOG_LEVEL_INFO, L"Enter CAVIgnoreRulePolicy::SetIgnoreRulePolicy()...");
    if (vecRules.empty()) {
        LogMessage(LOG_LEVEL_ERROR, L"vecRules is empty!");
        return;
    }
    if (!service) {
        LogMessage(LOG_LEVEL_ERROR, L"m_pKtaSev is nullptr,无法设置忽略规则!");
        return;
    }

    // One block and one record for the whole list: the engine may rely on
    // the record only during the call that receives it.
    AV_SERVICE_CMD cmd = {};
    cmd.nCmd = AV_CMD_SET_IGNORE_RULE;
    AV_IGNORE_RULE_INFO record;
    for (const IgnoreRuleItem& rule : vecRules) {
        std::memset(&record, 0, sizeof(record));
        if (!ConvertIgnoreRule(rule, record))
            continue;
        cmd.pData = &record;
        service->ExecCmd(&cmd);
    }
    LogMessage(LOG_LEVEL_INFO, L"Exit CAVIgnoreRulePolicy::SetIgnoreRulePolicy()...");
}
