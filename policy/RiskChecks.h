#pragma once
// The review of received rules: which exclusions open a hole too wide for
// an endpoint's protection. The module applies every rule all the same; the
// review only names the risk.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "policy/AnalysisPath.h"
#include "policy/IgnoreRule.h"
#include "policy/SegmentMatch.h"

enum class RiskSeverity : uint8_t { Critical, High, Medium };
inline constexpr size_t kRiskSeverities = 3;

// "critical", "high" or "medium".
const wchar_t* SeverityName(RiskSeverity severity) noexcept;

// What the checks know besides the rule.
struct ReviewContext {
    uint32_t remoteDrives = 0; // bit n: drive letter 'a' + n is a network drive here
};

// A rule as the checks see it.
struct ReviewedRule {
    const IgnoreRuleItem& rule;
    const AnalysisPath& path;
    std::span<const PathSegment> segments; // of path.tail, below a share's name
    bool byExtension = false; // rule kind 1: FileExt counts
    std::span<const std::wstring_view> extensions; // folded, without "*." or "."
    const ReviewContext& context;
};

struct RiskCheck {
    const wchar_t* id; // short and stable, for grep
    RiskSeverity severity;
    const wchar_t* reason;
    // Null for a check of places: the table of places flags it, by the
    // worst place a rule reaches.
    bool (*flags)(const ReviewedRule& rule);
};

// Every check, the most severe first.
std::span<const RiskCheck> RiskChecks() noexcept;

// Bit i set: RiskChecks()[i] flags the rule. Rules sent for removal
// (AddRule 1) open nothing and are never flagged.
uint32_t ReviewRule(const IgnoreRuleItem& rule, const ReviewContext& context);

struct RuleFindings {
    uint32_t rule = 0;   // position in the reviewed list, from 0
    uint32_t checks = 0; // as ReviewRule answers
};

struct RuleReview {
    std::vector<RuleFindings> rules; // flagged rules only, in list order
    size_t counts[kRiskSeverities] = {};

    size_t Findings() const noexcept { return counts[0] + counts[1] + counts[2]; }
    // Whether any finding is critical or high.
    bool Risky() const noexcept { return counts[0] + counts[1] > 0; }
};

RuleReview ReviewRules(const IgnoreRuleVector& rules, const ReviewContext& context);

// The most severe finding of a mask; false when it has none.
bool WorstSeverity(uint32_t checks, RiskSeverity& severity) noexcept;
