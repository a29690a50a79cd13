// The review of a received policy inside the module: made by the worker
// when its pass starts, logged once the engine is ready.
#include "review/Review.h"

#include <new>

#include "base/Log.h"
#include "base/OutsideText.h"

namespace review {

namespace {

// The modules that are on, by a mask of FileMon, Hips, Neglesuo and
// Filebackup from bit 0 on: the line of each finding names them.
constexpr const wchar_t* kModuleNames[16] = {
    L"none",
    L"FileMon",
    L"Hips",
    L"FileMon+Hips",
    L"Neglesuo",
    L"FileMon+Neglesuo",
    L"Hips+Neglesuo",
    L"FileMon+Hips+Neglesuo",
    L"Filebackup",
    L"FileMon+Filebackup",
    L"Hips+Filebackup",
    L"FileMon+Hips+Filebackup",
    L"Neglesuo+Filebackup",
    L"FileMon+Neglesuo+Filebackup",
    L"Hips+Neglesuo+Filebackup",
    L"FileMon+Hips+Neglesuo+Filebackup",
};

const wchar_t* Modules(const IgnoreRuleItem& rule) noexcept
{
    const unsigned mask = (IsModuleOn(rule.fileMon) ? 1u : 0u) | (IsModuleOn(rule.hips) ? 2u : 0u) |
                          (IsModuleOn(rule.neglesuo) ? 4u : 0u) | (IsModuleOn(rule.filebackup) ? 8u : 0u);
    return kModuleNames[mask];
}

} // namespace

RuleReview ReviewReceived(const IgnoreRuleVector& rules) noexcept
{
    try {
        return ReviewList(rules, MachineContext());
    } catch (...) {
        LogMessage(LOG_LEVEL_ERROR, L"Ignore rule review skipped: out of memory");
    }
    return RuleReview();
}

RuleReview ReviewReceived(const IgnoreRuleVector& rules, const IgnoreRuleVector& before, ReviewMemo& memo) noexcept
{
    try {
        return memo.Review(rules, before, MachineContext());
    } catch (...) {
        memo = ReviewMemo();
    }
    // What the memo took may be what the review without it needs.
    return ReviewReceived(rules);
}

void LogReview(const IgnoreRuleVector& rules, const RuleReview& review) noexcept
{
    if (review.rules.empty())
        return;
    try {
        for (const RuleFindings& found : review.rules) {
            if (found.rule >= rules.size())
                break; // a review of another list: nothing of it names these rules
            const IgnoreRuleItem& rule = rules[found.rule];
            const wchar_t* const modules = Modules(rule);
            for (const Check& check : FlaggedChecks(found.checks)) {
                // Joined, not formatted: a large list logs thousands of these
                // lines, and formatting each cost more than reviewing its rule.
                LogJoined(check.severity == Severity::Medium ? LOG_LEVEL_INFO : LOG_LEVEL_ERROR,
                          {L"Risky ignore rule (", SeverityName(check.severity), L", ", check.id, L"): ",
                           check.reason, L"; rule ", DecimalText(found.rule + 1), L" of ",
                           DecimalText(static_cast<long long>(rules.size())), L": RuleType=<",
                           OutsideText(rule.ruleType), L">,FileName=<", OutsideText(rule.fileName), L">,FileExt=<",
                           OutsideText(rule.fileExt), L">,modules=<", modules, L">"});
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

} // namespace review
