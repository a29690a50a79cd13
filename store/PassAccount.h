#pragma once
// The pass's account in the pass history beside the stored file: what a
// pass sent, how it ended and what it left on disk; and, for a pass that
// ended before giving its account, what it may have left in the engine.
// A history that cannot be written is logged and never stops a pass.
#include <string>

#include "policy/IgnoreRule.h"
#include "policy/PassSummary.h"
#include "policy/RuleRefs.h"
#include "review/Review.h"

namespace store {

struct PassFiles {
    const std::wstring& history;
    const std::wstring& stored;
    const std::wstring& pending; // the record of the policy in flight
};

// The history beside a stored file at `storedPath`.
std::wstring HistoryPathFor(const std::wstring& storedPath);

// At a pass's start, under its lock: a record of the policy in flight on
// disk that the history's last record does not name, or does name beside
// another stored file, was left by a pass cut short, which is accounted for
// now with the stored policy and the rules of that record.
void AccountForCutShort(const PassFiles& files, bool recordOnDisk, const IgnoreRuleVector& stored,
                        const IgnoreRuleVector& recorded) noexcept;

// At the end of a pass, before the record of the policy in flight is
// removed, so that a pass killed before its account leaves the record that
// brings it into the history. Only a pass that sent rules has an account;
// `sends` holds the removals first. Fills `summary.history`.
void AccountForPass(const PassFiles& files, bool recordOnDisk, const RuleRefs& sends, size_t removals,
                    const review::RuleReview& review, PassSummary& summary) noexcept;

} // namespace store
