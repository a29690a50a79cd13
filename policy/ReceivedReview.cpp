#include "policy/ReceivedReview.h"

#include <new>

#include "base/Log.h"
#include "policy/RemoteDrives.h"

namespace {

std::wstring Modules(const IgnoreRuleItem& rule)
{
    std::wstring text;
    const std::pair<const std::wstring*, const wchar_t*> modules[] = {
        {&rule.csFileMon, L"FileMon"}, {&rule.csHips, L"Hips"}, {&rule.csNeglesuo, L"Neglesuo"},
        {&rule.csFilebackup, L"Filebackup"}};
    for (const auto& module : modules) {
        if (IsModuleOn(*module.first))
            text += (text.empty() ? L"" : L"+") + std::wstring(module.second);
    }
    return text.empty() ? L"none" : text;
}

} // namespace

RuleReview ReviewReceivedRules(const IgnoreRuleVector& rules) noexcept
{
    try {
        ReviewContext context;
        context.remoteDrives = RemoteDriveMask();
        return ReviewRules(rules, context);
    } catch (...) {
        LogMessage(LOG_LEVEL_ERROR, L"Ignore rule review skipped: out of memory");
    }
    return RuleReview();
}

void LogRuleReview(const IgnoreRuleVector& rules, const RuleReview& review) noexcept
{
    if (review.rules.empty())
        return;
    try {
        const auto checks = RiskChecks();
        for (const RuleFindings& found : review.rules) {
            if (found.rule >= rules.size())
                break; // a review of another list: nothing of it names these rules
            const IgnoreRuleItem& rule = rules[found.rule];
            const std::wstring modules = Modules(rule);
            for (size_t c = 0; c < checks.size(); ++c) {
                if (!(found.checks >> c & 1u))
                    continue;
                const RiskCheck& check = checks[c];
                LogMessage(check.severity == RiskSeverity::Medium ? LOG_LEVEL_INFO : LOG_LEVEL_ERROR,
                           FormatText(L"Risky ignore rule (%s, %s): %s; rule %u of %u: RuleType=<%s>,FileName=<%s>,"
                                      L"FileExt=<%s>,modules=<%s>",
                                      SeverityName(check.severity), check.id, check.reason, found.rule + 1,
                                      static_cast<unsigned>(rules.size()), rule.csRuleType.c_str(),
                                      rule.csFileName.c_str(), rule.csFileExt.c_str(), modules.c_str()));
            }
        }
        LogMessage(review.Risky() ? LOG_LEVEL_ERROR : LOG_LEVEL_INFO,
                   FormatText(L"Ignore rule review: %u findings in %u of %u rules, critical=%u, high=%u, medium=%u",
                              static_cast<unsigned>(review.Findings()), static_cast<unsigned>(review.rules.size()),
                              static_cast<unsigned>(rules.size()), static_cast<unsigned>(review.counts[0]),
                              static_cast<unsigned>(review.counts[1]), static_cast<unsigned>(review.counts[2])));
    } catch (...) {
        LogMessage(LOG_LEVEL_ERROR, L"Ignore rule review: out of memory while logging its findings");
    }
}
