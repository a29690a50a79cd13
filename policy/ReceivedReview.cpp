#include "policy/ReceivedReview.h"

#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "base/Log.h"
#include "policy/RemoteDrives.h"

namespace {

// The line of each finding is joined rather than formatted: a review of a
// large list logs thousands, and under Wine the formatting would cost more
// than the review. Each piece is what "%s" or "%u" would have written.
void AppendText(std::wstring& line, const std::wstring& text)
{
    line += text.c_str(); // up to a NUL, as "%s" reads it
}

void AppendNumber(std::wstring& line, uint32_t value)
{
    wchar_t digits[10];
    size_t count = 0;
    do {
        digits[count++] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value);
    while (count)
        line += digits[--count];
}

void AppendModules(std::wstring& line, const IgnoreRuleItem& rule)
{
    const std::pair<const std::wstring*, const wchar_t*> modules[] = {
        {&rule.csFileMon, L"FileMon"}, {&rule.csHips, L"Hips"}, {&rule.csNeglesuo, L"Neglesuo"},
        {&rule.csFilebackup, L"Filebackup"}};
    bool any = false;
    for (const auto& module : modules) {
        if (!IsModuleOn(*module.first))
            continue;
        if (any)
            line += L'+';
        line += module.second;
        any = true;
    }
    if (!any)
        line += L"none";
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
        std::wstring line;
        line.reserve(512);
        for (const RuleFindings& found : review.rules) {
            if (found.rule >= rules.size())
                break; // a review of another list: nothing of it names these rules
            const IgnoreRuleItem& rule = rules[found.rule];
            for (size_t c = 0; c < checks.size(); ++c) {
                if (!(found.checks >> c & 1u))
                    continue;
                const RiskCheck& check = checks[c];
                line = L"Risky ignore rule (";
                line += SeverityName(check.severity);
                line += L", ";
                line += check.id;
                line += L"): ";
                line += check.reason;
                line += L"; rule ";
                AppendNumber(line, found.rule + 1);
                line += L" of ";
                AppendNumber(line, static_cast<uint32_t>(rules.size()));
                line += L": RuleType=<";
                AppendText(line, rule.csRuleType);
                line += L">,FileName=<";
                AppendText(line, rule.csFileName);
                line += L">,FileExt=<";
                AppendText(line, rule.csFileExt);
                line += L">,modules=<";
                AppendModules(line, rule);
                line += L'>';
                LogMessage(check.severity == RiskSeverity::Medium ? LOG_LEVEL_INFO : LOG_LEVEL_ERROR, line);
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
