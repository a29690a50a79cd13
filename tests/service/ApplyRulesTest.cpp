#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/BusCallback.h"
#include "base/Log.h"
#include "service/ApplyRules.h"
#include "standins/host/FakeParam.h"
#include "standins/host/RecordingBus.h"

using testhost::MakeRule;
using testhost::RecordingBus;

namespace {

// A service object built the way the engine's compiler lays it out: the
// first four bytes point at a table of plain thiscall functions. Nothing of
// the module's own declarations is involved on this side.
struct ReceivedCall {
    void* self = nullptr;
    int32_t nCmd = 0;
    void* pData = nullptr;
    AV_IGNORE_RULE_INFO record = {};
};
std::vector<ReceivedCall> g_calls;

int __attribute__((thiscall)) RecordExecCmd(void* self, AV_SERVICE_CMD* cmd)
{
    ReceivedCall call;
    call.self = self;
    call.nCmd = cmd->nCmd;
    call.pData = cmd->pData;
    // The record is valid only during the call.
    std::memcpy(&call.record, cmd->pData, sizeof(call.record));
    g_calls.push_back(call);
    return -5; // never looked at
}

int __attribute__((thiscall)) NotToBeCalled(void*)
{
    ADD_FAILURE() << "an entry other than ExecCmd was called";
    return 0;
}

void* const g_table[6] = {
    reinterpret_cast<void*>(&NotToBeCalled), reinterpret_cast<void*>(&NotToBeCalled),
    reinterpret_cast<void*>(&NotToBeCalled), reinterpret_cast<void*>(&NotToBeCalled),
    reinterpret_cast<void*>(&NotToBeCalled), reinterpret_cast<void*>(&RecordExecCmd),
};
struct RawService {
    void* const* table = g_table;
} g_raw;
IAVService* const g_service = reinterpret_cast<IAVService*>(&g_raw);

using Messages = std::vector<std::pair<uint32_t, std::wstring>>;

AV_IGNORE_RULE_INFO Record(int32_t fileType, const std::wstring& ext, const std::wstring& path, int32_t modType,
                           int32_t msgType)
{
    AV_IGNORE_RULE_INFO record;
    std::memset(&record, 0, sizeof(record));
    ext.copy(record.fileExtCon, ext.size());
    path.copy(record.path, path.size());
    record.fileType = fileType;
    record.modType = modType;
    record.msgType = msgType;
    return record;
}

::testing::AssertionResult SameRecord(const AV_IGNORE_RULE_INFO& actual, const AV_IGNORE_RULE_INFO& expected)
{
    if (std::memcmp(&actual, &expected, sizeof(actual)) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "fileType " << actual.fileType << "/" << expected.fileType << ", modType " << actual.modType << "/"
           << expected.modType << ", msgType " << actual.msgType << "/" << expected.msgType
           << ", path " << ::testing::PrintToString(std::wstring(actual.path)) << "/"
           << ::testing::PrintToString(std::wstring(expected.path)) << ", fileExtCon "
           << ::testing::PrintToString(std::wstring(actual.fileExtCon)) << "/"
           << ::testing::PrintToString(std::wstring(expected.fileExtCon)) << " (or bytes after a terminator)";
}

class ApplyRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMainBusCallback(RecordingBus::Callback());
        RecordingBus::Reset();
        g_calls.clear();
    }
};

const std::pair<uint32_t, std::wstring> kEnter{LOG_LEVEL_INFO, L"Enter CAVIgnoreRulePolicy::SetIgnoreRulePolicy()..."};
const std::pair<uint32_t, std::wstring> kExit{LOG_LEVEL_INFO, L"Exit CAVIgnoreRulePolicy::SetIgnoreRulePolicy()..."};

} // namespace

struct ConvertCase {
    const char* name;
    IgnoreRuleItem rule;
    AV_IGNORE_RULE_INFO expected;
};

void PrintTo(const ConvertCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConvertIgnoreRuleTest : public ApplyRulesTest, public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(ConvertIgnoreRuleTest, BuildsTheRecord)
{
    AV_IGNORE_RULE_INFO out;
    std::memset(&out, 0, sizeof(out));
    ASSERT_TRUE(ConvertIgnoreRule(GetParam().rule, out));
    EXPECT_TRUE(SameRecord(out, GetParam().expected));
    EXPECT_EQ(RecordingBus::Messages().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertIgnoreRuleTest,
    ::testing::Values(
        ConvertCase{"KindOneTakesTheExtension", MakeRule(L"1", L"D:\\Tools", L"exe"), Record(1, L"exe", L"D:\\Tools", 0, 0)},
        ConvertCase{"KindTwoDropsTheExtension", MakeRule(L"2", L"D:\\Tools", L"exe"), Record(2, L"", L"D:\\Tools", 0, 0)},
        ConvertCase{"KindTwoWithoutExtension", MakeRule(L"2", L"D:\\a.txt", L""), Record(2, L"", L"D:\\a.txt", 0, 0)},
        ConvertCase{"DigitsUpToTheFirstOtherCharacter", MakeRule(L"1x", L"C:\\a", L"dll"), Record(1, L"dll", L"C:\\a", 0, 0)},
        ConvertCase{"EmptyRuleTypeIsZero", MakeRule(L"", L"C:\\a", L"dll"), Record(0, L"", L"C:\\a", 0, 0)},
        ConvertCase{"LeadingBlanksAreSkipped", MakeRule(L"  1", L"C:\\a", L"dll"), Record(1, L"dll", L"C:\\a", 0, 0)},
        ConvertCase{"NegativeRuleType", MakeRule(L"-3", L"C:\\a", L"dll"), Record(-3, L"", L"C:\\a", 0, 0)},
        ConvertCase{"TooLargeIsClampedUp", MakeRule(L"99999999999", L"C:\\a", L"", L"0", L"0", L"0", L"0", L"99999999999"),
                    Record(INT_MAX, L"", L"C:\\a", 0, INT_MAX)},
        ConvertCase{"TooSmallIsClampedDown", MakeRule(L"-99999999999", L"C:\\a"), Record(INT_MIN, L"", L"C:\\a", 0, 0)},
        ConvertCase{"FileMonAndNeglesuo", MakeRule(L"2", L"C:\\a", L"", L"1", L"0", L"1", L""), Record(2, L"", L"C:\\a", 5, 0)},
        ConvertCase{"HipsAndFilebackup", MakeRule(L"2", L"C:\\a", L"", L"", L"1", L"0", L"1"), Record(2, L"", L"C:\\a", 10, 0)},
        ConvertCase{"AllFourModules", MakeRule(L"2", L"C:\\a", L"", L"1", L"1", L"1", L"1"), Record(2, L"", L"C:\\a", 15, 0)},
        ConvertCase{"OnlyExactlyOneSetsABit", MakeRule(L"2", L"C:\\a", L"", L" 1", L"01", L"1 ", L"true"), Record(2, L"", L"C:\\a", 0, 0)},
        ConvertCase{"AddRuleOneMarksRemoval", MakeRule(L"3", L"C:\\a", L"", L"0", L"0", L"0", L"0", L"1"), Record(3, L"", L"C:\\a", 0, 1)},
        ConvertCase{"EmptyAddRuleIsZero", MakeRule(L"3", L"C:\\a", L"", L"0", L"0", L"0", L"0", L""), Record(3, L"", L"C:\\a", 0, 0)},
        ConvertCase{"RemarkIsNotSent", MakeRule(L"1", L"中文\\路径", L"exe", L"0", L"0", L"0", L"0", L"0", L"remark"),
                    Record(1, L"exe", L"中文\\路径", 0, 0)}),
    [](const ::testing::TestParamInfo<ConvertCase>& info) { return std::string(info.param.name); });

TEST_F(ApplyRulesTest, LogsTheRuleAndTheRecord)
{
    AV_IGNORE_RULE_INFO out;
    std::memset(&out, 0, sizeof(out));
    ConvertIgnoreRule(MakeRule(L"1x", L"D:\\Tools", L"exe", L"1", L"0", L"1", L"", L"-7", L"note"), out);
    const Messages expected = {
        {LOG_LEVEL_INFO, L"input.csRuleType==<1x>,input.csFileExt==<exe>,input.csFileName==<D:\\Tools>,"
                         L"input.csFileMon=<1>,input.csHips=<0>,input.csNeglesuo=<1>,input.csFilebackup=<>,"
                         L"input.csAddRule=<-7>"},
        {LOG_LEVEL_INFO, L"out.fileType==1,out.fileExtCon==<exe>,out.path==<D:\\Tools>,out.modType==5,out.msgType==-7"},
    };
    EXPECT_EQ(RecordingBus::Messages(), expected);
}

TEST_F(ApplyRulesTest, OneCommandPerRuleThroughOneReusedRecord)
{
    const IgnoreRuleVector rules = {
        MakeRule(L"1", L"C:\\Program Files\\A much longer folder name", L"exe", L"1", L"1", L"1", L"1", L"1"),
        MakeRule(L"2", L"D:\\b"),
    };
    SetIgnoreRulePolicy(g_service, rules);

    ASSERT_EQ(g_calls.size(), 2u);
    for (const ReceivedCall& call : g_calls) {
        EXPECT_EQ(call.self, &g_raw);
        EXPECT_EQ(call.nCmd, AV_CMD_SET_IGNORE_RULE);
    }
    EXPECT_EQ(g_calls[0].pData, g_calls[1].pData);
    EXPECT_TRUE(SameRecord(g_calls[0].record, Record(1, L"exe", L"C:\\Program Files\\A much longer folder name", 15, 1)));
    // Nothing of the first rule's longer texts may be left behind.
    EXPECT_TRUE(SameRecord(g_calls[1].record, Record(2, L"", L"D:\\b", 0, 0)));

    const Messages messages = RecordingBus::Messages();
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages.front(), kEnter);
    EXPECT_EQ(messages.back(), kExit);
    EXPECT_EQ(messages[1].second.rfind(L"input.csRuleType==<1>", 0), 0u);
    EXPECT_EQ(messages[2].second.rfind(L"out.fileType==1,", 0), 0u);
    EXPECT_EQ(messages[3].second.rfind(L"input.csRuleType==<2>", 0), 0u);
    EXPECT_EQ(messages[4].second.rfind(L"out.fileType==2,", 0), 0u);
}

TEST_F(ApplyRulesTest, EmptyListIsReportedBeforeAMissingService)
{
    for (IAVService* service : {g_service, static_cast<IAVService*>(nullptr)}) {
        RecordingBus::Reset();
        SetIgnoreRulePolicy(service, IgnoreRuleVector{});
        EXPECT_EQ(RecordingBus::Messages(), (Messages{kEnter, {LOG_LEVEL_ERROR, L"vecRules is empty!"}}));
    }
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(ApplyRulesTest, NoServiceSendsNothingAndWritesNoExitLine)
{
    EXPECT_EQ(SetIgnoreRulePolicy(nullptr, {MakeRule(L"1", L"C:\\a", L"exe")}).noService, 1u);
    EXPECT_EQ(RecordingBus::Messages(),
              (Messages{kEnter, {LOG_LEVEL_ERROR, L"m_pKtaSev is nullptr,无法设置忽略规则!"}}));
}

TEST_F(ApplyRulesTest, TextsThatDoNotFitLeaveTheirRuleOut)
{
    const std::wstring name259 = L"C:\\" + std::wstring(256, L'n');
    const std::wstring name260 = L"C:\\" + std::wstring(257, L'n');
    const std::wstring ext259(259, L'e');
    const std::wstring ext260(260, L'e');
    const IgnoreRuleVector rules = {
        MakeRule(L"2", name259),
        MakeRule(L"2", name260),
        MakeRule(L"1", L"C:\\a", ext259),
        MakeRule(L"1", L"C:\\b", ext260),
        MakeRule(L"2", L"C:\\c", ext260), // kind 2 does not use the extension
    };
    const ApplyCounts counts = SetIgnoreRulePolicy(g_service, rules, 2);
    EXPECT_EQ(counts.removals, 2u);
    EXPECT_EQ(counts.rules, 3u);
    EXPECT_EQ(counts.removalsSent, 1u);
    EXPECT_EQ(counts.rulesSent, 2u);
    EXPECT_EQ(counts.overlong, 2u);
    EXPECT_EQ(counts.noService, 0u);

    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_TRUE(SameRecord(g_calls[0].record, Record(2, L"", name259, 0, 0)));
    EXPECT_TRUE(SameRecord(g_calls[1].record, Record(1, ext259, L"C:\\a", 0, 0)));
    EXPECT_TRUE(SameRecord(g_calls[2].record, Record(2, L"", L"C:\\c", 0, 0)));

    const Messages messages = RecordingBus::Messages();
    ASSERT_EQ(messages.size(), 12u);
    EXPECT_EQ(messages.front(), kEnter);
    EXPECT_EQ(messages.back(), kExit);
    const std::pair<uint32_t, std::wstring> nameLeftOut{
        LOG_LEVEL_ERROR, L"Rule left out, csFileName longer than 259 characters: csRuleType==<2>,csFileName begins <" +
                             name260.substr(0, 64) + L">"};
    const std::pair<uint32_t, std::wstring> extLeftOut{
        LOG_LEVEL_ERROR, L"Rule left out, csFileExt longer than 259 characters: csRuleType==<1>,csFileName begins <C:\\b>"};
    EXPECT_EQ(messages[4], nameLeftOut);
    EXPECT_EQ(messages[8], extLeftOut);
    for (size_t i : {1u, 3u, 5u, 7u, 9u})
        EXPECT_EQ(messages[i].second.rfind(L"input.", 0), 0u) << i;
    for (size_t i : {2u, 6u, 10u})
        EXPECT_EQ(messages[i].second.rfind(L"out.", 0), 0u) << i;
}
