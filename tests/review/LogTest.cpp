// The review's finding lines are joined from their pieces, not formatted:
// each must still read exactly as its format would write it, whatever the
// rule's texts hold.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/BusCallback.h"
#include "base/Log.h"
#include "base/OutsideText.h"
#include "review/Review.h"
#include "standins/host/FakeParam.h"
#include "standins/host/RecordingBus.h"

namespace review {

using testhost::RecordingBus;

namespace {

struct LineCase {
    const char* what;
    IgnoreRuleItem rule;
};

std::vector<LineCase> Cases()
{
    using testhost::MakeRule;
    std::vector<LineCase> cases = {
        {"format directives in every text", MakeRule(L"2%n", L"C:\\Windows\\%s%n%d", L"%u", L"1", L"1", L"0", L"1")},
        {"a wildcard extension", MakeRule(L"1", L"D:\\Data", L"exe;*")},
        {"a line longer than the log's own buffer", MakeRule(L"2", L"C:\\Temp\\" + std::wstring(1500, L'x'))},
        // Escaped whole: the NUL and what follows it reach the line.
        {"a NUL inside a text", MakeRule(L"2", std::wstring(L"C:\\Temp\\a\0hidden", 16), std::wstring(L"a\0b", 3))},
    };
    // Every set of modules that may be on, each named in its own way.
    const wchar_t* const on[] = {L"0", L"1"};
    for (unsigned mask = 0; mask < 16; ++mask)
        cases.push_back({"a set of modules", MakeRule(L"2", L"C:\\ProgramData", L"", on[mask & 1], on[mask >> 1 & 1],
                                                      on[mask >> 2 & 1], on[mask >> 3 & 1])});
    return cases;
}

// The modules as the line has always named them.
std::wstring ModulesOn(const IgnoreRuleItem& rule)
{
    std::wstring text;
    const std::pair<const std::wstring*, const wchar_t*> modules[] = {
        {&rule.fileMon, L"FileMon"}, {&rule.hips, L"Hips"}, {&rule.neglesuo, L"Neglesuo"},
        {&rule.filebackup, L"Filebackup"}};
    for (const auto& module : modules) {
        if (*module.first == L"1")
            text += (text.empty() ? L"" : L"+") + std::wstring(module.second);
    }
    return text.empty() ? L"none" : text;
}

TEST(LogTest, FindingLinesReadAsTheirFormatWritesThem)
{
    SetMainBusCallback(RecordingBus::Callback());
    // Benign rules before the cases, so that the numbers cross a digit.
    IgnoreRuleVector rules(8, testhost::MakeRule(L"2", L"D:\\Data\\build", L"", L"1", L"0", L"0", L"0", L"0", L""));
    const std::vector<LineCase> cases = Cases();
    for (const LineCase& c : cases)
        rules.push_back(c.rule);
    const RuleReview review = ReviewList(rules, {});
    ASSERT_EQ(review.rules.size(), cases.size());

    std::vector<std::pair<uint32_t, std::wstring>> expected;
    std::vector<const char*> whats;
    for (const RuleFindings& found : review.rules) {
        const IgnoreRuleItem& rule = rules[found.rule];
        for (const Check& check : FlaggedChecks(found.checks)) {
            expected.emplace_back(
                check.severity == Severity::Medium ? LOG_LEVEL_INFO : LOG_LEVEL_ERROR,
                FormatText(L"Risky ignore rule (%s, %s): %s; rule %u of %u: RuleType=<%s>,FileName=<%s>,FileExt=<%s>,"
                           L"modules=<%s>",
                           SeverityName(check.severity), check.id, check.reason, found.rule + 1,
                           static_cast<unsigned>(rules.size()), EscapeOutsideText(rule.ruleType).c_str(),
                           EscapeOutsideText(rule.fileName).c_str(), EscapeOutsideText(rule.fileExt).c_str(),
                           ModulesOn(rule).c_str()));
            whats.push_back(cases[found.rule - 8].what);
        }
    }
    RecordingBus::Reset();
    LogReview(rules, review);
    std::vector<std::pair<uint32_t, std::wstring>> lines = RecordingBus::Messages();
    ASSERT_FALSE(lines.empty());
    lines.pop_back(); // the counts, still formatted
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << whats[i];
    SetMainBusCallback(nullptr);
}

} // namespace

} // namespace review
