// Passes of several processes on one install folder: rulehost applying
// while another rulehost or this host applies too, a holder of the pass
// lock killed, and a worker that its close gave up on. Whichever pass
// completes last decides what the engine and the stored file hold.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "standins/host/RecordingBus.h"
#include "store/StoredFile.h"
#include "tests/lifecycle/LastPass.h"
#include "tests/lifecycle/PolicyHost.h"
#include "tests/recovery/RuleHostChild.h"
#include "tests/store/TestFolder.h"
#include "win/UniqueHandle.h"

using namespace lifecycle;
using namespace std::chrono_literals;
using recovery::RuleHostChild;

namespace {

constexpr DWORD kChildTimeoutMs = 120000;
constexpr wchar_t kReread[] = L"The policy files were changed by another policy object or process; reading them again";
constexpr wchar_t kTakenOver[] = L"The policy pass lock was left by a holder that ended inside its pass; taken over";

engine::EngineSettings Delay(uint32_t ms)
{
    engine::EngineSettings settings;
    settings.delayMs = ms;
    return settings;
}

class OverlapProcessTest : public ::testing::Test {
protected:
    explicit OverlapProcessTest(uint32_t delayMs = 0) : host(Delay(delayMs))
    {
        engine::InstallFolder::MakeFolders(host.Install().Root() + L"policies\\");
    }

    // Policy k as a file outside the install: rules of its own, the last
    // one naming it, and one rule every policy holds.
    IgnoreRuleVector Policy(int k) const
    {
        IgnoreRuleVector rules = {testhost::MakeRule(L"2", L"C:\\Common", L"", L"1", L"0", L"0", L"0", L"0", L"")};
        for (const IgnoreRuleItem& rule : Rules(12 + k, L"C:\\P" + std::to_wstring(k) + L"\\r"))
            rules.push_back(rule);
        return rules;
    }
    std::wstring PolicyFile(int k) const
    {
        const std::wstring path = host.Install().Root() + L"policies\\policy-" + std::to_wstring(k) + L".xml";
        if (!storetest::Exists(path)) {
            EXPECT_TRUE(store::WriteRuleFile(path, Policy(k)));
        }
        return path;
    }
    std::unique_ptr<RuleHostChild> Apply(int k) const
    {
        return std::make_unique<RuleHostChild>(host.Install().Dir(), PolicyFile(k));
    }
    void SetEngineDelay(uint32_t ms) const { engine::InstallFolder::WriteEngineSettings(host.EngineFolder(), Delay(ms)); }

    int LastSent() const
    {
        return LastSentPolicy(host, [this](int k) { return Policy(k); }, 10);
    }
    void ExpectHeldEverywhere(int k) const { ExpectEngineAndStoreHold(host, Policy(k)); }

    PolicyHost host;
};

class SlowEngineProcessTest : public OverlapProcessTest {
protected:
    SlowEngineProcessTest() : OverlapProcessTest(500) {}
};

class StuckEngineProcessTest : public OverlapProcessTest {
protected:
    StuckEngineProcessTest() : OverlapProcessTest(11000) {}
};

} // namespace

// Two administrators' rulehost runs at once, several rounds, each round's
// pair started together on what the round before left.
TEST_F(OverlapProcessTest, RulehostApplyTwiceAtOnce)
{
    SetEngineDelay(5);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int a = 2 * round % 6 + 1, b = a + 1;
        const auto first = Apply(a);
        const auto second = Apply(b);
        EXPECT_EQ(first->WaitForExit(kChildTimeoutMs), 0u);
        EXPECT_EQ(second->WaitForExit(kChildTimeoutMs), 0u);
        const int last = LastSent();
        ASSERT_TRUE(last == a || last == b) << "the engine's last command names policy " << last;
        ExpectHeldEverywhere(last);
    }
}

// The tool plays the engine's readiness for its own apply; an engine that
// had signalled readiness finds it signalled again afterwards, even when the
// apply never gave it, and one that had not finds it as it was.
TEST_F(OverlapProcessTest, RulehostLeavesTheEnginesReadinessAsItFoundIt)
{
    const struct {
        bool readyBefore;
        const wchar_t* ready;
    } cases[] = {{true, L"never"}, {true, L"now"}, {false, L"never"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readyBefore ? "ready before" : "not ready before");
        SCOPED_TRACE(c.ready);
        if (c.readyBefore)
            host.SignalReady();
        else
            host.ResetReady();
        RuleHostChild child(host.Install().Dir(), PolicyFile(1), c.ready);
        EXPECT_EQ(child.WaitForExit(kChildTimeoutMs), 0u);
        EXPECT_EQ(host.IsReady(), c.readyBefore || std::wstring(c.ready) == L"now");
    }
}

// A rulehost killed inside its pass leaves the lock abandoned; this host's
// pass, waiting for it with an object made before that pass began, takes it
// over and starts from what the killed pass left on disk.
TEST_F(SlowEngineProcessTest, HolderKilledWithTheLockHeld)
{
    host.LoadModule();
    const testhost::PluginObject object = host.NewPolicyObject();
    ASSERT_TRUE(object);
    ASSERT_EQ(PolicyHost::Exec(object, kOpen), 0);

    auto holder = Apply(1);
    ASSERT_TRUE(host.WaitForCommands(3, 60s)) << "the holder sent nothing";
    // Read when this process loads the engine: this pass needs no delay.
    SetEngineDelay(0);
    ASSERT_EQ(PolicyHost::SendPolicy(object, Policy(2)), 0);
    ASSERT_TRUE(PolicyHost::WaitForMessage(L"After WaitForMultipleObjects()...", 10s));
    ::Sleep(100);
    EXPECT_FALSE(PolicyHost::WaitForMessage(L"Has change in the content", 0ms)) << "it did not wait for the lock";
    ASSERT_TRUE(holder->Kill()) << "the holder ended before it was killed";
    EXPECT_TRUE(storetest::Exists(host.PendingPath())) << "the killed pass left no record";

    ASSERT_TRUE(PolicyHost::WaitForPassEnd());
    EXPECT_EQ(PolicyHost::Exec(object, kClose), 0);
    EXPECT_EQ(object.Release(), 0);
    const std::vector<std::wstring> texts = MessageTexts();
    EXPECT_GE(FindPrefix(texts, kTakenOver), 0);
    EXPECT_GE(FindPrefix(texts, kReread), 0);
    EXPECT_EQ(LastSent(), 2);
    ExpectHeldEverywhere(2);
}

// A close gives up on a worker inside a slow engine call, and the object is
// released; that worker still holds the lock, so a rulehost started then
// waits, reads what the old worker saved and completes last.
TEST_F(StuckEngineProcessTest, AbandonedWorkerKeepsTheLockUntilItEnds)
{
    host.LoadModule();
    const testhost::PluginObject object = host.NewPolicyObject();
    ASSERT_TRUE(object);
    ASSERT_EQ(PolicyHost::SendPolicy(object, {Policy(1).back()}), 0);
    host.SignalReady();
    ASSERT_TRUE(host.WaitForCommands(1, 20s));
    SetEngineDelay(0);
    EXPECT_EQ(PolicyHost::Exec(object, kClose), 0);
    EXPECT_TRUE(PolicyHost::WaitForMessage(L"The policy thread did not end within 10000 ms", 0ms));
    EXPECT_EQ(object.Release(), 0);

    const auto newer = Apply(2);
    EXPECT_EQ(newer->WaitForExit(kChildTimeoutMs), 0u);
    EXPECT_TRUE(PolicyHost::WaitForMessage(L"Has change in the content of the ignore rule policy!", 0ms))
        << "the newer pass completed before the old worker";
    EXPECT_EQ(LastSent(), 2);
    ExpectHeldEverywhere(2);
}

// Another program holds the stored file without sharing through a whole
// apply: the pass sends its rules but cannot save them, and rulehost says so
// with its own exit code instead of reporting a save; the record keeps what
// the engine got, and the next apply, with the file let go, saves it. A
// withdraw meanwhile refuses, as it cannot know what the file names.
TEST_F(OverlapProcessTest, RulehostApplyWhileTheStoredFileIsHeldIsNoSave)
{
    ASSERT_EQ(Apply(1)->WaitForExit(kChildTimeoutMs), 0u);
    const std::string before = host.StoredBytes();
    {
        const win::UniqueFile held(::CreateFileW(host.StoredPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held) << "error " << ::GetLastError();
        EXPECT_EQ(Apply(2)->WaitForExit(kChildTimeoutMs), 5u) << "5: the pass completed, the stored file not saved";
        // What the held file names cannot be known, so a withdraw sends nothing.
        const size_t sent = host.Journal().size();
        EXPECT_EQ(RuleHostChild(host.Install().Dir(), std::vector<std::wstring>{L"withdraw"}).WaitForExit(kChildTimeoutMs),
                  2u);
        EXPECT_EQ(host.Journal().size(), sent) << "a withdraw sent rules while the stored file could not be read";
    }
    EXPECT_EQ(host.StoredBytes(), before) << "the held file was changed";
    EXPECT_TRUE(storetest::Exists(host.PendingPath())) << "the record of what the engine got is gone";
    ASSERT_EQ(Apply(2)->WaitForExit(kChildTimeoutMs), 0u);
    ExpectHeldEverywhere(2);
}
