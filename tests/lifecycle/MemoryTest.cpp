// A policy beyond the rule bound, in a host short of memory, is refused
// whole and the next one applied.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <memory>

#include "standins/host/GeneratedParam.h"
#include "standins/host/RecordingBus.h"
#include "tests/common/EngineModel.h"
#include "tests/common/MemoryHog.h"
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
