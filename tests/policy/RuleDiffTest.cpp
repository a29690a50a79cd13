// The one exact comparison of rule lists the tests use: empty for the same
// lists, otherwise a line that says where they part and how.
#include <gtest/gtest.h>

#include <string>

#include "policy/IgnoreRule.h"
#include "standins/host/FakeParam.h"
#include "standins/host/RuleDiff.h"
#include "tests/policy/SampleRules.h"

namespace {

IgnoreRuleItem Named(const std::wstring& fileName, const std::wstring& remark = L"")
{
    return testhost::MakeRule(L"2", fileName, L"", L"0", L"0", L"0", L"0", L"0", remark);
}

struct DiffCase {
    const char* what;
    IgnoreRuleVector actual;
    IgnoreRuleVector expected;
    std::string difference;
};

TEST(RuleDifference, SaysWhereTwoListsPartAndHow)
{
    const std::wstring longStem(100, L'a');
    const DiffCase cases[] = {
        {"both empty", {}, {}, ""},
        {"the same rules", {kA, kB}, {kA, kB}, ""},
        {"a field differing in letter case only", {kA, Named(L"C:\\Data")}, {kA, Named(L"c:\\data")},
         "rule 1 FileName is \"C:\\Data\", expected \"c:\\data\""},
        {"more rules, the first ones the same", {kC, kB}, {kC},
         "2 rules, expected 1; rule 1 is extra: {RuleType=\"1\", FileName=\"D:\\Data\", FileExt=\"exe\", "
         "FileMon=\"0\", Hips=\"1\", Neglesuo=\"0\", Filebackup=\"1\", AddRule=\"2\", "
         "Remark=\"\xE5\xA4\x87\xE6\xB3\xA8\"}"},
        {"an empty side", {}, {kC},
         "0 rules, expected 1; rule 0 is missing: {RuleType=\"2\", FileName=\"E:\\x.dll\", FileExt=\"\", "
         "FileMon=\"0\", Hips=\"0\", Neglesuo=\"0\", Filebackup=\"0\", AddRule=\"0\", Remark=\"\"}"},
        {"different counts and a rule that differs before the end", {kA, kC}, {kC},
         "2 rules, expected 1; rule 0 RuleType is \"0\", expected \"2\""},
        {"controls, quotes and a lone surrogate escaped, a pair as UTF-8",
         {Named(L"C:\\x", L"tab\there \"q\" \U0001F600 \xD800")},
         {Named(L"C:\\x", L"tab here")},
         "rule 0 Remark is \"tab\\u0009here \\\"q\\\" \xF0\x9F\x98\x80 \\uD800\", expected \"tab here\""},
        {"long values cut where they differ", {Named(L"C:\\" + longStem + L"X" + longStem)},
         {Named(L"C:\\" + longStem + L"Y")},
         "rule 0 FileName is ...\"" + std::string(16, 'a') + "X" + std::string(47, 'a') + "\"... (length 204), "
         "expected ...\"" + std::string(16, 'a') + "Y\" (length 104)"},
    };
    for (const DiffCase& c : cases)
        EXPECT_EQ(testhost::RuleDifference(c.actual, c.expected), c.difference) << c.what;
}

} // namespace
