// Many policy cycles on one module: handles and memory stay flat.
#include <gtest/gtest.h>

#include <cstdio>

#include "standins/host/RecordingBus.h"
#include "testkit/ProcessCounters.h"
#include "tests/lifecycle/PolicyHost.h"

using namespace lifecycle;
using testhost::RecordingBus;

TEST(ResourcesTest, ThousandCyclesKeepHandlesAndWorkingSetFlat)
{
    engine::EngineSettings quiet;
    quiet.journal = false;
    // The stand-in's own runtime leaves handles behind on every fresh load;
    // pinned, only what the module takes and gives back is counted.
    quiet.pin = true;
    PolicyHost host(quiet);
    host.LoadModule();
    host.SignalReady();
    const IgnoreRuleVector rules = Rules(5);

    long handlesAt100 = 0;
    size_t memoryAt100 = 0;
    for (int cycle = 1; cycle <= 1000; ++cycle) {
        RecordingBus::Reset();
        testhost::PluginObject object = host.NewPolicyObject();
        ASSERT_TRUE(object);
        ASSERT_EQ(PolicyHost::Exec(object, kOpen), 0);
        ASSERT_EQ(PolicyHost::SendPolicy(object, rules), 0);
        ASSERT_TRUE(PolicyHost::WaitForPassEnd()) << "cycle " << cycle;
        ASSERT_EQ(PolicyHost::Exec(object, kClose), 0);
        ASSERT_EQ(object.Release(), 0);
        if (cycle == 100) {
            handlesAt100 = testcounters::CountProcessHandles();
            memoryAt100 = testcounters::WorkingSetBytes();
        }
    }
    const long handlesAt1000 = testcounters::CountProcessHandles();
    const size_t memoryAt1000 = testcounters::WorkingSetBytes();
    std::printf("handles: %ld at cycle 100, %ld at cycle 1000\n", handlesAt100, handlesAt1000);
    std::printf("working set: %zu KiB at cycle 100, %zu KiB at cycle 1000\n", memoryAt100 / 1024,
                memoryAt1000 / 1024);
    ASSERT_GT(handlesAt100, 0);
    EXPECT_LE(handlesAt1000 - handlesAt100, 5);
    EXPECT_GE(handlesAt1000 - handlesAt100, -5);
    // Flat: well under what a leak of a few KiB a cycle would add.
    EXPECT_LT(memoryAt1000, memoryAt100 + 2 * 1024 * 1024);
}
