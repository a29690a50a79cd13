#pragma once
// The review of received rules: which exclusions open a hole too wide for
// an endpoint's protection. The module applies every rule all the same; the
// review only names the risk. This is what the rest of the module and its
// tool use of it; the checks themselves are behind it.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "policy/IgnoreRule.h"

namespace review {

enum class Severity : uint8_t { Critical, High, Medium };
inline constexpr size_t kSeverities = 3;

// "critical", "high" or "medium".
const wchar_t* SeverityName(Severity severity) noexcept;

// What the checks know besides the rule.
struct Context {
    uint32_t remoteDrives = 0; // bit n: drive letter 'a' + n is a network drive here
};

// This machine's context: its network drives, asked once per list.
Context MachineContext() noexcept;

struct CheckedRule;

struct Check {
    const wchar_t* id; // short and stable, for grep
    Severity severity;
    const wchar_t* reason;
    // Null for a check of places: the table of places flags it, by the
    // worst place a rule reaches.
    bool (*flags)(const CheckedRule& rule);
};

// Every check, the most severe first.
std::span<const Check> Checks() noexcept;

// A rule's findings: bit i set, Checks()[i] flags the rule. Rules sent for
// removal (AddRule 1) open nothing and are never flagged.
uint32_t CheckRule(const IgnoreRuleItem& rule, const Context& context);

// The most severe finding of a mask; false when it has none.
bool WorstSeverity(uint32_t checks, Severity& severity) noexcept;

// The checks a findings mask names, in table order: the most severe first.
// Bits past the table name nothing.
class FlaggedChecks {
public:
    explicit FlaggedChecks(uint32_t checks) noexcept;

    class Iterator {
    public:
        Iterator(const Check* table, uint32_t left) noexcept : m_table(table), m_left(left) {}
        const Check& operator*() const noexcept { return m_table[std::countr_zero(m_left)]; }
        Iterator& operator++() noexcept
        {
            m_left &= m_left - 1;
            return *this;
        }
        bool operator!=(const Iterator& other) const noexcept { return m_left != other.m_left; }

    private:
        const Check* m_table;
        uint32_t m_left;
    };

    Iterator begin() const noexcept { return {m_table, m_checks}; }
    Iterator end() const noexcept { return {m_table, 0}; }

private:
    const Check* m_table;
    uint32_t m_checks;
};

struct RuleFindings {
    uint32_t rule = 0;   // position in the reviewed list, from 0
    uint32_t checks = 0; // as CheckRule answers
};

struct RuleReview {
    std::vector<RuleFindings> rules; // flagged rules only, in list order
    size_t counts[kSeverities] = {}; // findings by Severity

    size_t Findings() const noexcept { return counts[0] + counts[1] + counts[2]; }
    // Whether any finding is critical or high.
    bool Risky() const noexcept { return counts[0] + counts[1] > 0; }
};

RuleReview ReviewList(const IgnoreRuleVector& rules, const Context& context);

// The findings of a list the review saw before, by place, so that a pass
// that brings the same rules again does not review them again. It belongs
// to one list, which its owner keeps beside it, and to the context and the
// checks it was made with: with another of either it knows nothing.
class ReviewMemo {
public:
    // Nothing known: every rule is reviewed.
    ReviewMemo() = default;

    // The review of `rules`, which takes the findings of each rule that is
    // identical (every field, unit for unit) to the rule at its place in
    // `before`, the list this memo is of, and reviews the others. Afterwards
    // the memo also knows the findings of those places of `before`.
    RuleReview Review(const IgnoreRuleVector& rules, const IgnoreRuleVector& before, const Context& context);

private:
    bool Fits(const IgnoreRuleVector& before, const Context& context) const noexcept;

    Context m_context;
    const Check* m_checks = nullptr; // the table the findings are of
    size_t m_checkCount = 0;
    std::vector<uint32_t> m_found; // by place in the list it is of
    std::vector<bool> m_known;     // whether m_found holds that place's findings
};

// The module's review of a received policy, made by the worker when its
// pass starts with this machine's context. Never throws: a review that runs
// out of memory is logged and left empty, and the policy is applied all the
// same.
RuleReview ReviewReceived(const IgnoreRuleVector& rules) noexcept;
// The same, with what `memo` knows of `before` (see ReviewMemo). A memo that
// runs out of memory is dropped; it never changes the findings.
RuleReview ReviewReceived(const IgnoreRuleVector& rules, const IgnoreRuleVector& before, ReviewMemo& memo) noexcept;

// One line per finding (error for critical and high, information for
// medium), then one line with the counts. Nothing when there is no finding.
void LogReview(const IgnoreRuleVector& rules, const RuleReview& review) noexcept;

} // namespace review
