#include <gtest/gtest.h>

#include <cstring>

#include "service/ApplyRules.h"
#include "standins/host/FakeParam.h"
#include "testkit/EngineModel.h"

using testhost::MakeRule;
using testmodel::Compare;
using testmodel::EngineModel;

namespace {

// Through the journal's own text, as the kill test reads it.
engine::JournalEntry Journaled(AV_SERVICE_CMD* cmd)
{
    return engine::ParseJournalLine(engine::FormatJournalLine(cmd, 1));
}

engine::JournalEntry Sent(const std::wstring& path, int fileType, int modType, int msgType,
                          const std::wstring& ext = L"")
{
    AV_IGNORE_RULE_INFO record;
    std::memset(&record, 0, sizeof(record));
    path.copy(record.path, AV_RULE_TEXT_UNITS - 1);
    ext.copy(record.fileExtCon, AV_RULE_TEXT_UNITS - 1);
    record.fileType = fileType;
    record.modType = modType;
    record.msgType = msgType;
    AV_SERVICE_CMD cmd = {AV_CMD_SET_IGNORE_RULE, &record};
    return Journaled(&cmd);
}

} // namespace

TEST(EngineModelTest, FollowsAddsReplacementsAndRemovalsByFoldedPath)
{
    AV_IGNORE_RULE_INFO record{};
    AV_SERVICE_CMD otherCmd = {3, &record};
    AV_SERVICE_CMD noRecord = {AV_CMD_SET_IGNORE_RULE, nullptr};
    EngineModel model;
    model.Apply({
        Sent(L"C:\\Keep", 2, 1, 0),
        Sent(L"C:\\Gone", 2, 0, 0),
        Sent(L"C:\\Ä\\Case", 1, 3, 0, L"exe"),
        Sent(L"c:\\kEEP", 1, 15, 2, L"dll"), // any msgType but 1 adds
        Sent(L"C:\\GONE", 2, 0, 1),
        Sent(L"C:\\never held", 2, 0, 1),
        Sent(L"C:\\ä\\case", 2, 0, 1), // only A-Z fold: another path
        Journaled(&otherCmd),
        Journaled(&noRecord),
        Journaled(nullptr),
    });

    const IgnoreRuleVector policy = {
        MakeRule(L"1", L"C:\\KEEP", L"dll", L"1", L"1", L"1", L"1"),
        MakeRule(L"1", L"c:\\Ä\\CASE", L"exe", L"1", L"1"),
    };
    const testmodel::ModelDifference difference = Compare(model, policy);
    EXPECT_TRUE(difference.Empty()) << difference.Describe();
    ASSERT_EQ(model.Rules().size(), 2u);
    EXPECT_EQ(model.Rules().at(L"c:\\keep").path, L"c:\\kEEP") << "the path as last sent";
}

// Each kind of difference is found and named, so a kill test's failure says
// what the engine was left holding.
TEST(EngineModelTest, ReportsStaleMissingAndWrongRules)
{
    EngineModel model;
    model.Apply({
        Sent(L"C:\\Stale", 2, 0, 0),
        Sent(L"C:\\Same", 1, 5, 0, L"exe"),
        Sent(L"C:\\Mod", 2, 1, 0),
        Sent(L"C:\\Type", 2, 0, 0),
        Sent(L"C:\\Ext", 1, 0, 0, L"exe"),
        Sent(L"C:\\ExtNotUsed", 3, 0, 0, L"exe"),
    });
    const IgnoreRuleVector policy = {
        MakeRule(L"1", L"C:\\Same", L"exe", L"1", L"0", L"1"),
        MakeRule(L"2", L"C:\\Mod", L"", L"1", L"1"),
        MakeRule(L"3", L"C:\\Type"),
        MakeRule(L"1", L"C:\\Ext", L"com"),
        MakeRule(L"3", L"C:\\ExtNotUsed", L"exe"),
        MakeRule(L"2", L"C:\\Missing"),
    };
    const testmodel::ModelDifference difference = Compare(model, policy);
    EXPECT_EQ(difference.stale, std::vector<std::wstring>{L"C:\\Stale"});
    EXPECT_EQ(difference.missing, std::vector<std::wstring>{L"C:\\Missing"});
    ASSERT_EQ(difference.wrong.size(), 4u);
    const char* const wrongPaths[] = {"\"C:\\\\Ext\":", "\"C:\\\\ExtNotUsed\":", "\"C:\\\\Mod\":",
                                      "\"C:\\\\Type\":"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(difference.wrong[i].rfind(wrongPaths[i], 0), 0u) << difference.wrong[i];
    const std::string text = difference.Describe();
    for (const char* part : {"1 stale", "\"C:\\\\Stale\"", "1 missing", "\"C:\\\\Missing\"", "4 with other",
                             "fileExtCon=\"com\""})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in:\n" << text;
}

// The model's reading of a rule against the module's own conversion.
TEST(EngineModelTest, ExpectedRecordIsTheModulesConversion)
{
    const struct {
        IgnoreRuleItem rule;
        int fileType;
        int modType;
        const wchar_t* ext;
    } cases[] = {
        {MakeRule(L"1", L"a", L"exe", L"1", L"0", L"0", L"0"), 1, MOD_FILE_MON, L"exe"},
        {MakeRule(L"2", L"a", L"exe", L"0", L"1", L"0", L"0"), 2, MOD_HIPS, L""},
        {MakeRule(L"0", L"a", L"exe", L"0", L"0", L"1", L"1"), 0, MOD_NEGLESUO | MOD_FILE_BACKUP, L""},
        // Only exactly "1" sets a bit; the kind is read as a leading number.
        {MakeRule(L"1x", L"a", L"e", L"01", L"true", L" 1", L"1 "), 1, 0, L"e"},
        {MakeRule(L"", L"a", L"e", L"1", L"1", L"1", L"1"), 0, 15, L""},
    };
    for (const auto& c : cases) {
        const testmodel::EngineRule expected = testmodel::ExpectedEngineRule(c.rule);
        EXPECT_EQ(expected.fileType, c.fileType) << c.rule.ruleType;
        EXPECT_EQ(expected.modType, c.modType) << c.rule.ruleType;
        EXPECT_EQ(expected.fileExtCon, c.ext) << c.rule.ruleType;

        AV_IGNORE_RULE_INFO record;
        std::memset(&record, 0, sizeof(record));
        ASSERT_TRUE(ConvertIgnoreRule(c.rule, record));
        EXPECT_EQ(expected.fileType, record.fileType) << c.rule.ruleType;
        EXPECT_EQ(expected.modType, record.modType) << c.rule.ruleType;
        EXPECT_EQ(expected.fileExtCon, std::wstring(record.fileExtCon)) << c.rule.ruleType;
        EXPECT_EQ(expected.path, std::wstring(record.path)) << c.rule.ruleType;
    }
}
