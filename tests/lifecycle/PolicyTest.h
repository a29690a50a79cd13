#pragma once
// A fixture for tests that apply policies one object after another: the
// module loaded in a fresh install, and the bus of the last pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standins/host/RecordingBus.h"
#include "tests/lifecycle/PolicyHost.h"

namespace lifecycle {

class PolicyTest : public ::testing::Test {
protected:
    void SetUp() override { host.LoadModule(); }

    // A new policy object, opened; the bus holds from its creation on.
    testhost::PluginObject NewObject()
    {
        testhost::RecordingBus::Reset();
        testhost::PluginObject object = host.NewPolicyObject();
        EXPECT_TRUE(object);
        if (object) {
            EXPECT_EQ(PolicyHost::Exec(object, kOpen), 0);
        }
        return object;
    }

    // One pass on an open object, closed after its end; the bus holds only
    // this pass's records, or with keepLog what it held before as well.
    void Pass(const testhost::PluginObject& object, const IgnoreRuleVector& rules, bool keepLog = false)
    {
        if (!object)
            return; // NewObject has told
        if (!keepLog)
            testhost::RecordingBus::Reset();
        ASSERT_EQ(PolicyHost::SendPolicy(object, rules), 0);
        host.SignalReady();
        // Slack for a pass of thousands of rules on a machine shared with other
        // builds; a pass that never ends still fails here.
        ASSERT_TRUE(PolicyHost::WaitForPassEnd(std::chrono::seconds(60)));
        ASSERT_EQ(PolicyHost::Exec(object, kClose), 0);
        texts = MessageTexts();
    }

    // One policy from a new object's open to its release, the engine ready
    // at once.
    void Apply(const IgnoreRuleVector& rules)
    {
        const testhost::PluginObject object = NewObject();
        Pass(object, rules, true);
        if (object) {
            EXPECT_EQ(object.Release(), 0);
        }
    }

    PolicyHost host;
    std::vector<std::wstring> texts;
};

} // namespace lifecycle
