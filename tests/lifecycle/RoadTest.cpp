// The whole road of a policy through the plug-in table: host parameter,
// worker, stand-in engine and the stored file.
#include <gtest/gtest.h>

#include <chrono>

#include "standins/host/RecordingBus.h"
#include "tests/lifecycle/PolicyTest.h"

using namespace lifecycle;
using namespace std::chrono_literals;
using testhost::RecordingBus;

namespace {

class RoadTest : public PolicyTest {};

} // namespace

TEST_F(RoadTest, FirstPolicyWithoutAFileSendsEverythingAndStoresIt)
{
    const IgnoreRuleVector rules = Rules(3);
    Apply(rules);
    EXPECT_EQ(Sent(host.Journal()), Expect(rules));
    EXPECT_TRUE(SameRules(host.StoredRules(), rules));

    EXPECT_GE(FindMessage(texts, L"通过比较，未获取到要删除的忽略规则！"), 0);
    const int saved = FindMessage(texts, L"Local policy XML file save completion!");
    const int changed = FindMessage(texts, L"Has change in the content of the ignore rule policy!");
    ASSERT_GE(saved, 0);
    EXPECT_GT(changed, saved);
    EXPECT_LT(FindMessage(texts, L"After WaitForMultipleObjects()..."), saved);
}

TEST_F(RoadTest, SamePolicyAgainOrReorderedIsSentAgainButNotStored)
{
    const IgnoreRuleVector rules = Rules(3);
    Apply(rules);
    const std::string stored = host.StoredBytes();
    const size_t first = host.Journal().size();

    Apply(rules);
    EXPECT_EQ(Sent(host.Journal(), first), Expect(rules));
    EXPECT_GE(FindMessage(texts, L"No change in the content of the ignore rule policy!!"), 0);
    EXPECT_EQ(FindMessage(texts, L"Enter CAVIgnoreRulePolicy::WriteLocPlcXml()..."), -1);
    EXPECT_EQ(host.StoredBytes(), stored);

    const IgnoreRuleVector reordered = {rules[2], rules[0], rules[1]};
    const size_t second = host.Journal().size();
    Apply(reordered);
    EXPECT_EQ(Sent(host.Journal(), second), Expect(reordered));
    EXPECT_GE(FindMessage(texts, L"No change in the content of the ignore rule policy!!"), 0);
    EXPECT_EQ(host.StoredBytes(), stored);
}

TEST_F(RoadTest, DroppedRuleReachesTheEngineMarkedBeforeTheNewRules)
{
    const IgnoreRuleVector rules = Rules(3);
    Apply(rules);
    const size_t first = host.Journal().size();

    const IgnoreRuleVector kept = {rules[0], rules[2]};
    Apply(kept);
    std::vector<std::wstring> expected = {L"1|" + rules[1].fileName};
    for (const std::wstring& rule : Expect(kept))
        expected.push_back(rule);
    const auto journal = host.Journal();
    EXPECT_EQ(Sent(journal, first), expected);
    // The removal carries the dropped rule's own settings.
    ASSERT_GT(journal.size(), first);
    EXPECT_EQ(journal[first].fileType, 1);
    EXPECT_EQ(journal[first].fileExtCon, L"exe");
    EXPECT_TRUE(SameRules(host.StoredRules(), kept));
    EXPECT_GE(FindMessage(texts, L"通过比较，获取到<1>个要删除的忽略规则！"), 0);
    EXPECT_GE(FindMessage(texts, L"Has change in the content of the ignore rule policy!"), 0);
}

// A rule the engine cannot take replaces nothing there: the older rule of
// its path must go, or that path stays excluded by a policy that is gone.
TEST_F(RoadTest, RuleTheEngineCannotTakeLeavesNoOlderRuleOfItsPathBehind)
{
    const IgnoreRuleVector rules = Rules(2);
    Apply(rules);
    const size_t first = host.Journal().size();

    IgnoreRuleVector replaced = rules;
    replaced[0].ruleType = L"1";
    replaced[0].fileExt = std::wstring(260, L'e');
    Apply(replaced);
    EXPECT_EQ(Sent(host.Journal(), first),
              (std::vector<std::wstring>{L"1|" + rules[0].fileName, L"0|" + rules[1].fileName}));
    EXPECT_GE(FindPrefix(texts, L"Rule left out, csFileExt longer than 259 characters"), 0);
    EXPECT_TRUE(SameRules(host.StoredRules(), replaced)) << "the stored file holds the policy as received";
}

TEST_F(RoadTest, FlagsOnlyChangeIsSentWithoutRemovalAndStored)
{
    const IgnoreRuleVector rules = Rules(2);
    Apply(rules);
    const size_t first = host.Journal().size();

    IgnoreRuleVector changed = rules;
    changed[1].hips = changed[1].hips == L"1" ? L"0" : L"1";
    Apply(changed);
    EXPECT_EQ(Sent(host.Journal(), first), Expect(changed));
    EXPECT_GE(FindMessage(texts, L"通过比较，未获取到要删除的忽略规则！"), 0);
    EXPECT_TRUE(SameRules(host.StoredRules(), changed));
}

TEST_F(RoadTest, EmptyPolicySendsNothingAndKeepsTheFile)
{
    Apply(Rules(2));
    const std::string stored = host.StoredBytes();
    const size_t first = host.Journal().size();

    Apply({});
    EXPECT_EQ(host.Journal().size(), first);
    EXPECT_EQ(host.StoredBytes(), stored);
    const int after = FindMessage(texts, L"After WaitForMultipleObjects()...");
    ASSERT_GE(after, 0);
    EXPECT_EQ(FindMessage(texts, L"New Policy is empty!m_vecNewPlc.empty() is ture！"), after + 1);
    EXPECT_GE(FindMessage(texts, L"GetFirstParamElement failed!"), 0);
}

TEST_F(RoadTest, ReadyBeforeThePolicyAppliesAtOnce)
{
    host.SignalReady();
    testhost::PluginObject object = host.NewPolicyObject();
    const IgnoreRuleVector rules = Rules(2);
    ASSERT_EQ(PolicyHost::SendPolicy(object, rules), 0);
    EXPECT_TRUE(PolicyHost::WaitForPassEnd(5s));
    EXPECT_EQ(Sent(host.Journal()), Expect(rules));
    EXPECT_EQ(PolicyHost::Exec(object, kClose), 0);
    EXPECT_EQ(object.Release(), 0);
}

TEST_F(RoadTest, StopBeforeTheEngineIsReadySendsNothing)
{
    testhost::PluginObject object = host.NewPolicyObject();
    ASSERT_EQ(PolicyHost::SendPolicy(object, Rules(2)), 0);
    ASSERT_TRUE(PolicyHost::WaitForMessage(L"Enter CAVIgnoreRulePolicy::PoliceDealFun()...", 5s));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PolicyHost::Exec(object, kClose), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(object.Release(), 0);

    const auto messages = RecordingBus::Messages();
    bool exitLogged = false;
    for (const auto& message : messages) {
        if (message.second == L"Policy setting thread exit, ret=0") {
            exitLogged = true;
            EXPECT_EQ(message.first, 0x80000u);
        }
        EXPECT_NE(message.second, L"After WaitForMultipleObjects()...");
    }
    EXPECT_TRUE(exitLogged);
    EXPECT_TRUE(host.Journal().empty());
    EXPECT_TRUE(host.StoredBytes().empty());
}

TEST(RoadStopWins, BothEventsSignalledBeforeTheWaitStopWins)
{
    // The engine holds every new thread at its start for a moment, so both
    // the readiness event and the close's stop request are set before the
    // worker's first wait.
    engine::EngineSettings settings;
    settings.threadStartDelayMs = 1000;
    PolicyHost host(settings);
    host.LoadModule();
    host.SignalReady();
    testhost::PluginObject object = host.NewPolicyObject();
    RecordingBus::Reset();
    ASSERT_EQ(PolicyHost::SendPolicy(object, Rules(2)), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PolicyHost::Exec(object, kClose), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(object.Release(), 0);

    const auto texts = MessageTexts();
    const int enter = FindMessage(texts, L"Enter CAVIgnoreRulePolicy::PoliceDealFun()...");
    ASSERT_GE(enter, 0);
    EXPECT_GT(FindMessage(texts, L"Policy setting thread exit, ret=0"), enter);
    EXPECT_EQ(FindMessage(texts, L"After WaitForMultipleObjects()..."), -1);
    EXPECT_TRUE(host.Journal().empty());
    EXPECT_TRUE(host.StoredBytes().empty());
}
