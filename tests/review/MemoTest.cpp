// A review that takes findings from its memo must find what a review
// without it finds, rule for rule: a memo that kept the findings of a rule
// whose field changed, or of another machine context, would hide a risk.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "review/Review.h"

namespace review {
namespace {

IgnoreRuleItem Rule(const wchar_t* path, const wchar_t* ext = L"")
{
    IgnoreRuleItem rule;
    rule.ruleType = ext[0] ? L"1" : L"2";
    rule.fileName = path;
    rule.fileExt = ext;
    rule.fileMon = L"1";
    rule.hips = L"1";
    rule.neglesuo = L"0";
    rule.filebackup = L"0";
    rule.addRule = L"0";
    rule.remark = L"";
    return rule;
}

void ExpectSame(const RuleReview& memo, const RuleReview& plain, const char* what)
{
    ASSERT_EQ(memo.rules.size(), plain.rules.size()) << what;
    for (size_t i = 0; i < plain.rules.size(); ++i) {
        EXPECT_EQ(memo.rules[i].rule, plain.rules[i].rule) << what;
        EXPECT_EQ(memo.rules[i].checks, plain.rules[i].checks) << what << ", rule " << plain.rules[i].rule;
    }
    for (size_t s = 0; s < kSeverities; ++s)
        EXPECT_EQ(memo.counts[s], plain.counts[s]) << what;
}

TEST(ReviewMemoTest, FindsWhatAReviewWithoutItFinds)
{
    // Risky and harmless rules, so that a finding carried to the wrong rule shows.
    const IgnoreRuleVector held = {Rule(L"C:\\"), Rule(L"D:\\Tools\\vendor"), Rule(L"C:\\Windows\\System32"),
                                   Rule(L"E:\\Data", L"exe"), Rule(L"\\\\server\\share"), Rule(L"Z:\\build")};
    const Context here{};
    Context remoteZ;
    remoteZ.remoteDrives = 1u << 25;
    using Edit = std::function<void(IgnoreRuleVector&)>;
    const struct {
        const char* what;
        Edit edit;
        Context context;
    } cases[] = {
        {"the same rules", [](IgnoreRuleVector&) {}, here},
        {"a path changed to a risky one", [](IgnoreRuleVector& r) { r[1].fileName = L"C:\\"; }, here},
        {"a risky path made harmless", [](IgnoreRuleVector& r) { r[0].fileName = L"D:\\Tools\\other"; }, here},
        {"a path's letter case only", [](IgnoreRuleVector& r) { r[2].fileName = L"c:\\windows\\system32"; }, here},
        {"an extension changed", [](IgnoreRuleVector& r) { r[3].fileExt = L"*"; }, here},
        {"a kind changed", [](IgnoreRuleVector& r) { r[3].ruleType = L"2"; }, here},
        {"a module switched off", [](IgnoreRuleVector& r) { r[0].fileMon = L"0"; r[0].hips = L"0"; }, here},
        {"marked for removal", [](IgnoreRuleVector& r) { r[0].addRule = L"1"; }, here},
        {"a remark only", [](IgnoreRuleVector& r) { r[4].remark = L"note"; }, here},
        {"a rule inserted ahead", [](IgnoreRuleVector& r) { r.insert(r.begin(), Rule(L"F:\\x")); }, here},
        {"a rule dropped", [](IgnoreRuleVector& r) { r.erase(r.begin()); }, here},
        {"rules added after", [](IgnoreRuleVector& r) { r.push_back(Rule(L"C:\\Users")); }, here},
        {"no rules", [](IgnoreRuleVector& r) { r.clear(); }, here},
        {"another machine context", [](IgnoreRuleVector&) {}, remoteZ},
    };
    for (const auto& c : cases) {
        IgnoreRuleVector rules = held;
        c.edit(rules);
        for (const bool warm : {false, true}) {
            // Warm: the memo knows every place of `held` from a pass before.
            ReviewMemo memo;
            if (warm)
                memo.Review(held, held, here);
            ExpectSame(memo.Review(rules, held, c.context), ReviewList(rules, c.context), c.what);
            // And again with what the memo learned in that review.
            ExpectSame(memo.Review(rules, held, c.context), ReviewList(rules, c.context), c.what);
        }
    }
}

} // namespace
} // namespace review
