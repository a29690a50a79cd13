#include "policy/RuleLists.h"

#include "plugin/Log.h"
#include "policy/RuleIndex.h"

int IsPlcChanged(const IgnoreRuleVector& newPlc, const IgnoreRuleVector& locPlc)
{
    if (newPlc.size() != locPlc.size())
        return 1;
    if (newPlc.empty())
        return 0;
    return RuleIndex(locPlc, RuleKey::WholeRule).ContainsAll(newPlc) ? 0 : 1;
}

void GetDeleteRuleVector(const IgnoreRuleVector& locPlc, const IgnoreRuleVector& newPlc, IgnoreRuleVector& out)
{
    // Built apart and swapped in, so that `out` may even be one of the inputs.
    IgnoreRuleVector found;
    if (!locPlc.empty()) {
        const std::vector<bool> kept = RuleIndex(newPlc, RuleKey::FileName).ContainsEach(locPlc);
        for (size_t i = 0; i < locPlc.size(); ++i) {
            if (locPlc[i].csAddRule == L"1" || kept[i])
                continue;
            found.push_back(locPlc[i]);
            found.back().csAddRule = L"1";
        }
    }
    out.swap(found);

    if (out.empty()) {
        LogMessage(LOG_LEVEL_INFO, L"通过比较，未获取到要删除的忽略规则！");
        return;
    }
    LogMessage(LOG_LEVEL_INFO, FormatText(L"通过比较，获取到<%d>个要删除的忽略规则！", static_cast<int>(out.size())));
    for (const IgnoreRuleItem& rule : out) {
        LogMessage(LOG_LEVEL_INFO,
                   FormatText(L"csRuleType==<%s>,csFileExt==<%s>,csFileName==<%s>,csFileMon=<%s>,csHips=<%s>,csNeglesuo=<%s>,csFilebackup=<%s>,csAddRule=<%s>",
                              rule.csRuleType.c_str(), rule.csFileExt.c_str(), rule.csFileName.c_str(),
                              rule.csFileMon.c_str(), rule.csHips.c_str(), rule.csNeglesuo.c_str(),
                              rule.csFilebackup.c_str(), rule.csAddRule.c_str()));
    }
}
