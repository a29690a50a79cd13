// The review's finding lines are joined from their pieces, not formatted:
// each must still read exactly as its format would write it, whatever the
// rule's texts hold.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/BusCallback.h"
#include "base/Log.h"
#include "policy/ReceivedReview.h"
#include "standins/host/FakeParam.h"
#include "standins/host/RecordingBus.h"

using testhost::RecordingBus;

namespace {

struct LineCase {
    const char* what;
    IgnoreRuleItem rule;
    const wchar_t* modules; // as the line names the modules that are on
};

std::vector<LineCase> Cases()
{
    using testhost::MakeRule;
    return {
        {"format directives in every text", MakeRule(L"2%n", L"C:\\Windows\\%s%n%d", L"%u", L"1", L"1", L"0", L"1", L"0", L""),
         L"FileMon+Hips+Filebackup"},
        {"no module on", MakeRule(L"1", L"D:\\Data", L"exe;*", L"0", L"0", L"0", L"0", L"0", L""), L"none"},
        {"one module alone", MakeRule(L"2", L"C:", L"", L"0", L"0", L"1", L"0", L"0", L""), L"Neglesuo"},
        {"a line longer than the log's own buffer",
         MakeRule(L"2", L"C:\\Temp\\" + std::wstring(1500, L'x'), L"", L"1", L"1", L"1", L"1", L"0", L""),
         L"FileMon+Hips+Neglesuo+Filebackup"},
        // "%s" stops at a NUL: the text after it never reached the line.
        {"a NUL inside a text", MakeRule(L"2", std::wstring(L"C:\\Temp\\a\0hidden", 16), std::wstring(L"a\0b", 3), L"1",
                                         L"0", L"0", L"0", L"0", L""),
         L"FileMon"},
    };
}

TEST(ReviewLogTest, FindingLinesReadAsTheirFormatWritesThem)
{
    SetMainBusCallback(RecordingBus::Callback());
    // Benign rules before the cases, so that the numbers cross a digit.
    IgnoreRuleVector rules(8, testhost::MakeRule(L"2", L"D:\\Data\\build", L"", L"1", L"0", L"0", L"0", L"0", L""));
    const std::vector<LineCase> cases = Cases();
    for (const LineCase& c : cases)
        rules.push_back(c.rule);
    const RuleReview review = ReviewRules(rules, {});
    ASSERT_EQ(review.rules.size(), cases.size());

    std::vector<std::pair<uint32_t, std::wstring>> expected;
    std::vector<const char*> whats;
    for (const RuleFindings& found : review.rules) {
        const IgnoreRuleItem& rule = rules[found.rule];
        for (size_t c = 0; c < RiskChecks().size(); ++c) {
            if (!(found.checks >> c & 1u))
                continue;
            const RiskCheck& check = RiskChecks()[c];
            expected.emplace_back(
                check.severity == RiskSeverity::Medium ? LOG_LEVEL_INFO : LOG_LEVEL_ERROR,
                FormatText(L"Risky ignore rule (%s, %s): %s; rule %u of %u: RuleType=<%s>,FileName=<%s>,FileExt=<%s>,"
                           L"modules=<%s>",
                           SeverityName(check.severity), check.id, check.reason, found.rule + 1,
                           static_cast<unsigned>(rules.size()), rule.csRuleType.c_str(), rule.csFileName.c_str(),
                           rule.csFileExt.c_str(), cases[found.rule - 8].modules));
            whats.push_back(cases[found.rule - 8].what);
        }
    }
    RecordingBus::Reset();
    LogRuleReview(rules, review);
    std::vector<std::pair<uint32_t, std::wstring>> lines = RecordingBus::Messages();
    ASSERT_FALSE(lines.empty());
    lines.pop_back(); // the counts, still formatted
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << whats[i];
    SetMainBusCallback(nullptr);
}

} // namespace
