#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/BusCallback.h"
#include "base/Log.h"
#include "policy/IgnoreRule.h"
#include "policy/RuleLists.h"
#include "standins/host/FakeParam.h"
#include "standins/host/RecordingBus.h"
#include "testkit/SameRules.h"
#include "tests/policy/RemovalMark.h"
#include "tests/policy/SampleRules.h"

using testhost::MakeRule;
using testhost::RecordingBus;

namespace {

IgnoreRuleItem With(IgnoreRuleItem rule, std::wstring IgnoreRuleItem::*member, const std::wstring& value)
{
    rule.*member = value;
    return rule;
}

class RuleListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMainBusCallback(RecordingBus::Callback());
        RecordingBus::Reset();
    }
};

struct SameRuleCase {
    const char* what;
    IgnoreRuleItem a;
    IgnoreRuleItem b;
    bool same;
};

TEST_F(RuleListsTest, IsSameRuleFoldsAsciiLettersOnly)
{
    const SameRuleCase cases[] = {
        {"identical", kA, kA, true},
        {"ASCII case in the path", kA, With(kA, &IgnoreRuleItem::fileName, L"c:\\TOOLS\\A.EXE"), true},
        {"ASCII case in extension and remark",
         With(With(kB, &IgnoreRuleItem::fileExt, L"EXE"), &IgnoreRuleItem::remark, L"Note"),
         With(kB, &IgnoreRuleItem::remark, L"nOTE"), true},
        {"Latin-1 letters differing in case", With(kA, &IgnoreRuleItem::fileName, L"C:\\Ä"),
         With(kA, &IgnoreRuleItem::fileName, L"C:\\ä"), false},
        {"Cyrillic letters differing in case", With(kA, &IgnoreRuleItem::fileName, L"C:\\Д"),
         With(kA, &IgnoreRuleItem::fileName, L"C:\\д"), false},
        // One bit apart like the letters, but not letters.
        {"@ and `", With(kA, &IgnoreRuleItem::fileName, L"@"), With(kA, &IgnoreRuleItem::fileName, L"`"), false},
        {"[ and {", With(kA, &IgnoreRuleItem::fileName, L"["), With(kA, &IgnoreRuleItem::fileName, L"{"), false},
        {"remark only", kA, With(kA, &IgnoreRuleItem::remark, L"other"), false},
        {"text moved between fields", With(With(kC, &IgnoreRuleItem::fileName, L"ab"), &IgnoreRuleItem::fileExt, L""),
         With(With(kC, &IgnoreRuleItem::fileName, L"a"), &IgnoreRuleItem::fileExt, L"b"), false},
    };
    for (const SameRuleCase& c : cases) {
        EXPECT_EQ(IsSameRule(c.a, c.b), c.same) << c.what;
        EXPECT_EQ(IsSameRule(c.b, c.a), c.same) << c.what << " (reversed)";
    }
    for (const IgnoreRuleField& field : kIgnoreRuleFields)
        EXPECT_FALSE(IsSameRule(kA, With(kA, field.member, L"changed"))) << "field " << field.nameA;
}

struct ChangedCase {
    const char* what;
    IgnoreRuleVector newPlc;
    IgnoreRuleVector locPlc;
    int changed;
};

TEST_F(RuleListsTest, IsPolicyChangedMatchesEveryNewRuleAndTheLength)
{
    const IgnoreRuleItem aUpper = With(kA, &IgnoreRuleItem::fileName, L"C:\\TOOLS\\A.EXE");
    const ChangedCase cases[] = {
        {"both empty", {}, {}, 0},
        {"new empty", {}, {kA}, 1},
        {"local empty", {kA}, {}, 1},
        {"local longer", {kA}, {kA, kB}, 1},
        {"new longer", {kA, kB, kA}, {kA, kB}, 1},
        {"same rules", {kA, kB, kC}, {kA, kB, kC}, 0},
        {"another order", {kC, kA, kB}, {kA, kB, kC}, 0},
        {"ASCII case variant", {aUpper, kB}, {kB, kA}, 0},
        {"non-ASCII case variant", {With(kA, &IgnoreRuleItem::fileName, L"C:\\Ä")},
         {With(kA, &IgnoreRuleItem::fileName, L"C:\\ä")}, 1},
        {"remark changed", {With(kA, &IgnoreRuleItem::remark, L"new")}, {kA}, 1},
        {"one rule replaced", {kA, kD}, {kA, kB}, 1},
        // Both sides are searched: a local rule without a partner is a
        // change even when the lengths agree.
        {"new duplicates one local rule", {kA, kA}, {kA, kB}, 1},
        {"both repeat their rules differently", {kA, kA, kB}, {kA, kB, kB}, 0},
        {"local duplicates one new rule", {kA, kB}, {kA, kA}, 1},
        {"text moved between fields", {With(With(kC, &IgnoreRuleItem::fileName, L"ab"), &IgnoreRuleItem::fileExt, L"")},
         {With(With(kC, &IgnoreRuleItem::fileName, L"a"), &IgnoreRuleItem::fileExt, L"b")}, 1},
        {"removal mark 1 against 01", {With(kA, &IgnoreRuleItem::addRule, L"1")},
         {With(kA, &IgnoreRuleItem::addRule, L"01")}, 1},
    };
    for (const ChangedCase& c : cases) {
        const IgnoreRuleVector newBefore = c.newPlc;
        const IgnoreRuleVector locBefore = c.locPlc;
        EXPECT_EQ(IsPolicyChanged(c.newPlc, c.locPlc), c.changed) << c.what;
        EXPECT_TRUE(SameRules(c.newPlc, newBefore)) << c.what;
        EXPECT_TRUE(SameRules(c.locPlc, locBefore)) << c.what;
    }
    EXPECT_TRUE(RecordingBus::Messages().empty());
}

struct DeleteCase {
    const char* what;
    IgnoreRuleVector locPlc;
    IgnoreRuleVector newPlc;
    IgnoreRuleVector expected;
    IgnoreRuleVector outBefore = {};
};

TEST_F(RuleListsTest, MarkDroppedRulesMarksStoredRulesWhoseFileNameIsGone)
{
    const IgnoreRuleItem aRemoved = With(kA, &IgnoreRuleItem::addRule, L"1");
    const IgnoreRuleItem aZeroOne = With(kA, &IgnoreRuleItem::addRule, L"01");
    const IgnoreRuleItem aBlankOne = With(kA, &IgnoreRuleItem::addRule, L" 1");
    const IgnoreRuleItem aOneBlank = With(kA, &IgnoreRuleItem::addRule, L"1 ");
    const IgnoreRuleItem cOtherPath = With(kC, &IgnoreRuleItem::fileName, L"E:\\other.dll");
    // Same path in other letter case, every other field different.
    const IgnoreRuleItem aRenamedCase = MakeRule(L"1", L"c:\\tools\\A.EXE", L"dll", L"0", L"1", L"0", L"1", L"2", L"x");
    const DeleteCase cases[] = {
        {"both empty", {}, {}, {}},
        {"local empty", {}, {kA, kB}, {}},
        {"new empty", {kA, kB}, {}, {Marked(kA), Marked(kB)}},
        {"all kept", {kA, kB}, {kB, kA}, {}},
        {"removal mark 1 is never deleted again", {aRemoved}, {kB}, {}},
        {"01 is not the removal mark", {aZeroOne}, {kB}, {Marked(aZeroOne)}},
        {"blank then 1 is not the removal mark", {aBlankOne}, {kB}, {Marked(aBlankOne)}},
        {"1 then blank is not the removal mark", {aOneBlank}, {kB}, {Marked(aOneBlank)}},
        {"file name in other ASCII case keeps the rule", {kA}, {aRenamedCase}, {}},
        {"file name in other non-ASCII case does not", {With(kA, &IgnoreRuleItem::fileName, L"C:\\Ä")},
         {With(kA, &IgnoreRuleItem::fileName, L"C:\\ä")},
         {Marked(With(kA, &IgnoreRuleItem::fileName, L"C:\\Ä"))}},
        {"several gone, local order kept", {kA, kB, kC, kD}, {kC}, {Marked(kA), Marked(kB), Marked(kD)}},
        {"two local rules with one gone name", {kC, kA, cOtherPath, With(kC, &IgnoreRuleItem::remark, L"2nd")},
         {cOtherPath, kA}, {Marked(kC), Marked(With(kC, &IgnoreRuleItem::remark, L"2nd"))}},
        {"earlier contents of out are gone", {kA}, {kA}, {}, {kB, kC}},
        {"earlier contents replaced", {kA, kB}, {kA}, {Marked(kB)}, {kC}},
    };
    for (const DeleteCase& c : cases) {
        RecordingBus::Reset();
        const IgnoreRuleVector locBefore = c.locPlc;
        const IgnoreRuleVector newBefore = c.newPlc;
        IgnoreRuleVector out = c.outBefore;
        MarkDroppedRules(c.locPlc, c.newPlc, out);
        EXPECT_TRUE(SameRules(out, c.expected)) << c.what;
        EXPECT_TRUE(SameRules(c.locPlc, locBefore)) << c.what;
        EXPECT_TRUE(SameRules(c.newPlc, newBefore)) << c.what;
        const Messages messages = RecordingBus::Messages();
        ASSERT_FALSE(messages.empty()) << c.what;
        // The count line, or the none-found line, then one line per rule.
        EXPECT_EQ(messages.size(), c.expected.size() + 1) << c.what;
        EXPECT_EQ(messages.front().second,
                  c.expected.empty() ? std::wstring(L"通过比较，未获取到要删除的忽略规则！")
                                     : L"通过比较，获取到<" + std::to_wstring(c.expected.size()) + L">个要删除的忽略规则！")
            << c.what;
    }
}

TEST_F(RuleListsTest, NothingToDeleteLogsOneInformationLine)
{
    IgnoreRuleVector out;
    MarkDroppedRules({}, {kA}, out);
    EXPECT_EQ(RecordingBus::Messages(), (Messages{{LOG_LEVEL_INFO, L"通过比较，未获取到要删除的忽略规则！"}}));
}

TEST_F(RuleListsTest, DeletedRulesAreLoggedWithTheExtensionBeforeTheName)
{
    // Field texts are arguments, never formats: "%d" and "%s" stay as they are.
    const IgnoreRuleItem odd = MakeRule(L"%d", L"C:\\100%s.exe", L"ext", L"1", L"0", L"1", L"0", L"7", L"not logged");
    IgnoreRuleVector out;
    MarkDroppedRules({kB, odd, kC}, {kC}, out);
    EXPECT_EQ(RecordingBus::Messages(),
              (Messages{
                  {LOG_LEVEL_INFO, L"通过比较，获取到<2>个要删除的忽略规则！"},
                  {LOG_LEVEL_INFO, L"csRuleType==<1>,csFileExt==<exe>,csFileName==<D:\\Data>,csFileMon=<0>,csHips=<1>,"
                                   L"csNeglesuo=<0>,csFilebackup=<1>,csAddRule=<1>"},
                  {LOG_LEVEL_INFO, L"csRuleType==<%d>,csFileExt==<ext>,csFileName==<C:\\100%s.exe>,csFileMon=<1>,"
                                   L"csHips=<0>,csNeglesuo=<1>,csFilebackup=<0>,csAddRule=<1>"},
              }));
}

TEST_F(RuleListsTest, OutMayBeTheLocalList)
{
    IgnoreRuleVector list = {kA, kB};
    MarkDroppedRules(list, {kB}, list);
    EXPECT_TRUE(SameRules(list, {Marked(kA)}));
}

} // namespace
