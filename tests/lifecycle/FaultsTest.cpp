// A slow engine against the host's close, last Release and FreeLibrary:
// the host process must live on and the module go only when its worker is
// done with it.
#include <gtest/gtest.h>

#include <chrono>

#include "standins/host/RecordingBus.h"
#include "tests/lifecycle/PolicyHost.h"

using namespace lifecycle;
using namespace std::chrono_literals;
using testhost::RecordingBus;

namespace {

engine::EngineSettings SlowEngine()
{
    engine::EngineSettings settings;
    settings.delayMs = 12000;
    return settings;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

TEST(FaultsTest, CloseDuringASlowCommandThenReleaseAndFreeLibrary)
{
    PolicyHost host(SlowEngine());
    host.LoadModule();
    testhost::PluginObject object = host.NewPolicyObject();
    RecordingBus::Reset();
    ASSERT_EQ(PolicyHost::SendPolicy(object, Rules(1)), 0);
    host.SignalReady();
    ASSERT_TRUE(host.WaitForCommands(1, 5s));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PolicyHost::Exec(object, kClose), 0);
    EXPECT_GE(Seconds(std::chrono::steady_clock::now() - start), 9.5);
    // It gave up waiting: the worker is still inside the engine.
    EXPECT_TRUE(PolicyHost::WaitForMessage(L"The policy thread did not end within 10000 ms", 0ms));
    EXPECT_FALSE(PolicyHost::WaitForMessage(L"Has change in the content of the ignore rule policy!", 0ms));

    // Refused while the abandoned worker still runs.
    EXPECT_EQ(PolicyHost::SendPolicy(object, Rules(1)), 1);

    EXPECT_EQ(object.Release(), 0);
    host.Module().Unload();
    // The worker's own reference keeps the module until it is done.
    EXPECT_TRUE(PolicyHost::IsLoaded(host.ModulePath()));
    EXPECT_TRUE(PolicyHost::WaitForMessage(L"Has change in the content of the ignore rule policy!", 10s));
    EXPECT_TRUE(PolicyHost::WaitUnloaded(host.ModulePath(), 10s));
    EXPECT_TRUE(PolicyHost::WaitUnloaded(host.EnginePath(), 1s));
    EXPECT_EQ(host.StoredRules().size(), 1u);
}

TEST(FaultsTest, LastReleaseWithoutCloseWhileTheWorkerWaits)
{
    PolicyHost host;
    host.LoadModule();
    testhost::PluginObject object = host.NewPolicyObject();
    ASSERT_EQ(PolicyHost::SendPolicy(object, Rules(2)), 0);
    ASSERT_TRUE(PolicyHost::WaitForMessage(L"Enter CAVIgnoreRulePolicy::PoliceDealFun()...", 5s));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(object.Release(), 0);
    EXPECT_LT(Seconds(std::chrono::steady_clock::now() - start), 5.0);
    EXPECT_TRUE(PolicyHost::WaitForMessage(L"Policy setting thread exit, ret=0", 0ms));
    EXPECT_FALSE(PolicyHost::IsLoaded(host.EnginePath()));
    host.Module().Unload();
    EXPECT_TRUE(PolicyHost::WaitUnloaded(host.ModulePath(), 5s));
    EXPECT_TRUE(host.Journal().empty());
}

TEST(FaultsTest, LastReleaseWithoutCloseWhileInsideASlowCommand)
{
    PolicyHost host(SlowEngine());
    host.LoadModule();
    testhost::PluginObject object = host.NewPolicyObject();
    RecordingBus::Reset();
    ASSERT_EQ(PolicyHost::SendPolicy(object, Rules(2)), 0);
    host.SignalReady();
    ASSERT_TRUE(host.WaitForCommands(1, 5s));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(object.Release(), 0);
    EXPECT_GE(Seconds(std::chrono::steady_clock::now() - start), 9.5);
    EXPECT_TRUE(PolicyHost::WaitForMessage(L"The policy thread did not end within 10000 ms", 0ms));
    EXPECT_FALSE(PolicyHost::WaitForMessage(L"Has change in the content of the ignore rule policy!", 0ms));
    host.Module().Unload();
    EXPECT_TRUE(PolicyHost::IsLoaded(host.ModulePath()));
    // The second rule still reaches the engine, then the file is written.
    EXPECT_TRUE(PolicyHost::WaitForMessage(L"Has change in the content of the ignore rule policy!", 30s));
    EXPECT_TRUE(PolicyHost::WaitUnloaded(host.ModulePath(), 10s));
    EXPECT_EQ(host.Journal().size(), 2u);
    EXPECT_EQ(host.StoredRules().size(), 2u);
}
