// Stored files and records beyond a bound, met on a thread with the stack of
// an MSVC host's main thread: the object is made, the refusal is logged with
// the bound and the path, and the next policies are applied and removed as
// they must be.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "standins/host/RecordingBus.h"
#include "testkit/EngineModel.h"
#include "testkit/HostileFiles.h"
#include "tests/lifecycle/PolicyTest.h"
#include "tests/store/TestFolder.h"

using namespace lifecycle;

namespace {

constexpr SIZE_T kHostStack = 1024 * 1024;

// Runs `work` on a thread whose stack is reserved like an MSVC program's main
// thread; answers the milliseconds it took, or -1 when it did not end.
DWORD WINAPI RunWork(void* arg)
{
    (*static_cast<const std::function<void()>*>(arg))();
    return 0;
}

double OnHostStack(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    win::UniqueHandle thread(::CreateThread(nullptr, kHostStack, RunWork, const_cast<std::function<void()>*>(&work),
                                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!thread)
        return -1;
    // A watchdog against a hang, not a speed goal.
    if (::WaitForSingleObject(thread.get(), 120000) != WAIT_OBJECT_0)
        return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string Joined(const std::vector<std::wstring>& texts)
{
    std::string out;
    for (const std::wstring& text : texts) {
        for (const wchar_t c : text.substr(0, 200))
            out += c < 0x80 ? static_cast<char>(c) : '?';
        out += '\n';
    }
    return out;
}

class BoundsTest : public PolicyTest {
protected:
    // A new, opened object made on the host's stack; the time it took is
    // printed, since the readers' bounds keep it short.
    testhost::PluginObject NewObjectOnHostStack(const char* label)
    {
        testhost::PluginObject object;
        testhost::RecordingBus::Reset();
        const double ms = OnHostStack([&] { object = host.NewPolicyObject(); });
        EXPECT_GE(ms, 0) << "making the object did not end";
        std::printf("[ %s ] object made in %.0f ms\n", label, ms);
        EXPECT_TRUE(object);
        if (object) {
            EXPECT_EQ(PolicyHost::Exec(object, kOpen), 0);
        }
        texts = MessageTexts();
        return object;
    }

    void ExpectEngineHolds(const IgnoreRuleVector& policy)
    {
        testmodel::EngineModel model;
        model.Apply(host.Journal());
        const testmodel::ModelDifference difference = testmodel::Compare(model, policy);
        EXPECT_TRUE(difference.Empty()) << difference.Describe();
    }

    void PassAndRelease(const testhost::PluginObject& object, const IgnoreRuleVector& rules)
    {
        Pass(object, rules);
        if (object) {
            EXPECT_EQ(object.Release(), 0);
        }
    }
};

} // namespace

TEST_F(BoundsTest, StoredFileBeyondABoundIsRefusedAndTheNextPoliciesApply)
{
    const IgnoreRuleVector first = Rules(4, L"C:\\First\\r");
    const IgnoreRuleVector second = {first[1], first[3]};
    for (const hostile::HostileFile& file : hostile::HostileFiles()) {
        SCOPED_TRACE(file.label);
        storetest::WriteBytes(host.StoredPath(), file.bytes);

        const testhost::PluginObject object = NewObjectOnHostStack(file.label);
        // A file beyond a bound is damage: named, kept aside and salvaged.
        const int refused =
            FindPrefix(texts, L"The local policy XML file is damaged, path=" + host.StoredPath() + L": " + file.refusal);
        EXPECT_GE(refused, 0) << Joined(texts);
        EXPECT_GE(FindPrefix(texts, L"Salvaged <"), refused) << Joined(texts);
        EXPECT_EQ(FindMessage(texts, L"Load XML failure! path=" + host.StoredPath()), -1);
        EXPECT_EQ(FindMessage(texts, L"Read the local policy XML file to complete!"), -1);

        PassAndRelease(object, first);
        EXPECT_TRUE(SameRules(host.StoredRules(), first));
        Apply(second);
        EXPECT_TRUE(SameRules(host.StoredRules(), second));
        ExpectEngineHolds(second);
    }
}

TEST_F(BoundsTest, RecordBeyondABoundIsRefusedAndTheNextPolicyApplies)
{
    const IgnoreRuleVector stored = Rules(4, L"C:\\Stored\\r");
    const IgnoreRuleVector next = {stored[0], stored[2]};
    for (const hostile::HostileFile& file : hostile::HostileFiles()) {
        SCOPED_TRACE(file.label);
        Apply(stored);
        storetest::WriteBytes(host.PendingPath(), file.bytes);

        const testhost::PluginObject object = NewObjectOnHostStack(file.label);
        EXPECT_GE(FindPrefix(texts, L"The record of a policy in flight is damaged, path=" + host.PendingPath() +
                                        L": " + file.refusal),
                  0)
            << Joined(texts);

        PassAndRelease(object, next);
        EXPECT_TRUE(SameRules(host.StoredRules(), next));
        EXPECT_FALSE(storetest::Exists(host.PendingPath()));
        ExpectEngineHolds(next);
    }
}
