// Policies in a host short of memory: a policy beyond the rule bound is
// refused whole, and a worker that runs out of memory gives up its pass
// with a log line instead of taking the host down.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <memory>

#include "standins/host/GeneratedParam.h"
#include "standins/host/RecordingBus.h"
#include "testkit/EngineModel.h"
#include "testkit/MemoryHog.h"
#include "tests/lifecycle/PolicyTest.h"

using namespace lifecycle;

namespace {

class MemoryTest : public PolicyTest {
protected:
    void ExpectEngineHolds(const IgnoreRuleVector& policy)
    {
        testmodel::EngineModel model;
        model.Apply(host.Journal());
        const testmodel::ModelDifference difference = testmodel::Compare(model, policy);
        EXPECT_TRUE(difference.Empty()) << difference.Describe();
    }

    std::unique_ptr<testmemory::MemoryHog> hog = std::make_unique<testmemory::MemoryHog>();
};

} // namespace

TEST_F(MemoryTest, MillionRulePolicyIsRefusedInAHostThatKeepsMemory)
{
    const IgnoreRuleVector before = Rules(3, L"C:\\Before\\r");
    Apply(before);
    ASSERT_TRUE(hog->Keep(400u << 20));

    const testhost::PluginObject object = NewObject();
    testhost::GeneratedParam million(1000000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(object.ExecFunCode(&million), 0);
    std::printf("a million rules refused after %.0f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    host.SignalReady();
    ASSERT_TRUE(PolicyHost::WaitForPassEnd());
    EXPECT_EQ(PolicyHost::Exec(object, kClose), 0);
    EXPECT_EQ(object.Release(), 0);
    texts = MessageTexts();
    EXPECT_GE(FindPrefix(texts, L"Policy refused: more than 100000 rules or 67108864 bytes once stored"), 0);
    EXPECT_GE(FindMessage(texts, L"New Policy is empty!m_vecNewPlc.empty() is ture！"), 0);
    EXPECT_TRUE(SameRules(host.StoredRules(), before));
    ExpectEngineHolds(before);

    hog->Release();
    const IgnoreRuleVector after = {before[1]};
    Apply(after);
    EXPECT_TRUE(SameRules(host.StoredRules(), after));
    ExpectEngineHolds(after);
}

// The address space runs short while the worker waits for the engine: what
// its pass must print no longer fits. The pass is given up with a log line,
// and the next policy is applied as if the pass had never begun.
TEST_F(MemoryTest, WorkerOutOfMemoryAbandonsThePass)
{
    const IgnoreRuleVector before = Rules(3, L"C:\\Before\\r");
    Apply(before);

    // The pass names the received rules without copying them; a remark that
    // needs a block of more than 1 MiB once printed is what cannot fit.
    IgnoreRuleVector next = Rules(8000, L"C:\\Next\\r");
    next[0].remark.assign(600000, L'm');
    // The worker must wait for the engine until the memory is gone.
    host.ResetReady();
    const testhost::PluginObject object = NewObject();
    ASSERT_EQ(PolicyHost::SendPolicy(object, next), 0);
    ASSERT_TRUE(PolicyHost::WaitForMessage(L"Enter CAVIgnoreRulePolicy::PoliceDealFun()...", std::chrono::seconds(20)));
    // The bus's records of the rules read would not be copied again.
    testhost::RecordingBus::Reset();
    hog->TakeStretches(1u << 20);
    host.SignalReady();
    const bool abandoned = PolicyHost::WaitForMessage(L"Policy setting thread: out of memory, the pass is abandoned",
                                                      std::chrono::seconds(20));
    hog->Release();
    EXPECT_TRUE(abandoned);
    // The pass's last line says how it ended, whatever ended it.
    EXPECT_TRUE(PolicyHost::WaitForPassEnd());
    EXPECT_EQ(PolicyHost::FirstPassEnd(), testhost::PassEnd::Abandoned);
    EXPECT_EQ(PolicyHost::Exec(object, kClose), 0);
    EXPECT_EQ(object.Release(), 0);
    EXPECT_TRUE(SameRules(host.StoredRules(), before));

    Apply(next);
    EXPECT_TRUE(SameRules(host.StoredRules(), next));
    ExpectEngineHolds(next);
}

// Memory runs short while the engine takes the pass's first command, after
// the record and before the save: the pass is given up, and its last line
// says that the changed policy was not saved. The engine's first call is
// slow enough for the hog to take the address space on a busy machine.
TEST_F(MemoryTest, PassAbandonedBeforeItsSaveSaysSo)
{
    const IgnoreRuleVector before = Rules(3, L"C:\\Before\\r");
    Apply(before);

    // Each remark alone needs a block of more than 1 MiB when it is copied.
    IgnoreRuleVector next = Rules(2, L"C:\\Next\\r");
    for (IgnoreRuleItem& rule : next)
        rule.remark.assign(600000, L'm');
    engine::InstallFolder::WriteEngineSettings(host.EngineFolder(), {.firstCallDelayMs = 8000});
    const testhost::PluginObject object = NewObject();
    ASSERT_EQ(PolicyHost::SendPolicy(object, next), 0);
    host.SignalReady();
    ASSERT_TRUE(PolicyHost::WaitForMessage(L"Policy in flight recorded", std::chrono::seconds(20)));
    hog->TakeStretches(1u << 20);
    const bool abandoned = PolicyHost::WaitForMessage(L"Policy setting thread: out of memory, the pass is abandoned",
                                                      std::chrono::seconds(20));
    hog->Release();
    ASSERT_TRUE(abandoned);
    ASSERT_TRUE(PolicyHost::WaitForPassEnd());
    EXPECT_EQ(PolicyHost::Exec(object, kClose), 0);
    EXPECT_EQ(object.Release(), 0);
    texts = MessageTexts();
    const int summary = FindPrefix(texts, L"Policy pass summary: end=abandoned,");
    ASSERT_GE(summary, 0);
    EXPECT_NE(texts[summary].find(L"stored file=changed-not-saved,"), std::wstring::npos) << texts[summary];
    EXPECT_TRUE(SameRules(host.StoredRules(), before));

    engine::InstallFolder::WriteEngineSettings(host.EngineFolder(), {});
    Apply(next);
    EXPECT_TRUE(SameRules(host.StoredRules(), next));
    ExpectEngineHolds(next);
}
