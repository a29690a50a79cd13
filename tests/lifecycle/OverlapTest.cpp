// Policy objects whose lives overlap in one host: whichever object runs the
// pass that completes last decides what the engine and the stored file hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "standins/host/PassEnds.h"
#include "standins/host/RecordingBus.h"
#include "store/StoredFile.h"
#include "tests/lifecycle/LastPass.h"
#include "tests/lifecycle/PolicyTest.h"

using namespace lifecycle;
using namespace std::chrono_literals;
using testhost::PassEnd;
using testhost::RecordingBus;

namespace {

constexpr wchar_t kReread[] = L"The policy files were changed by another policy object or process; reading them again";

// Policy k: one rule every policy holds, with flags of its own, then rules
// only it holds; its last rule names it.
IgnoreRuleVector Policy(int k)
{
    IgnoreRuleVector rules = {testhost::MakeRule(L"1", L"C:\\Common", L"exe", L"1", k % 2 ? L"1" : L"0", L"0",
                                                 L"0", L"0", L"")};
    for (const IgnoreRuleItem& rule : Rules(2 + k % 2, L"C:\\P" + std::to_wstring(k) + L"\\r"))
        rules.push_back(rule);
    return rules;
}

int CountPrefix(const std::vector<std::wstring>& texts, const std::wstring& prefix)
{
    int n = 0;
    for (const std::wstring& text : texts)
        n += text.rfind(prefix, 0) == 0;
    return n;
}

bool WaitForCount(const std::wstring& prefix, int n, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        if (CountPrefix(MessageTexts(), prefix) >= n)
            return true;
        ::Sleep(5);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// How each pass that the messages show ended, in order.
std::vector<PassEnd> PassEnds(const std::vector<std::wstring>& texts)
{
    std::vector<PassEnd> ends;
    for (const std::wstring& text : texts) {
        if (const PassEnd end = testhost::PassEndOf(text); end != PassEnd::None)
            ends.push_back(end);
    }
    return ends;
}

// Index of the first message that ends a pass as `which`; -1 if none.
int FindEnd(const std::vector<std::wstring>& texts, PassEnd which)
{
    for (size_t i = 0; i < texts.size(); ++i) {
        if (testhost::PassEndOf(texts[i]) == which)
            return static_cast<int>(i);
    }
    return -1;
}

size_t PassesEnded()
{
    return PassEnds(MessageTexts()).size();
}

bool WaitForPassEnds(size_t n, std::chrono::milliseconds timeout = 30s)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        if (PassesEnded() >= n)
            return true;
        ::Sleep(5);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

enum class Op { Make, Send, ReadyAndWait, Close, Apply, Release };

struct Step {
    Op op;
    int object = 0;
    int policy = 0; // Send and Apply: the policy; ReadyAndWait: the passes to wait for
};

enum class Reread { No, Yes, Any };

struct Script {
    const char* label;
    std::vector<Step> steps;
    int last;      // the policy of the pass that completes last; 0 when any of those sent
    Reread reread; // whether some pass reads the files again
};

class OverlapTest : public PolicyTest {
protected:
    void Run(const Script& script)
    {
        std::map<int, testhost::PluginObject> objects;
        size_t ends = 0;
        RecordingBus::Reset();
        for (const Step& step : script.steps) {
            testhost::PluginObject& object = objects[step.object];
            switch (step.op) {
            case Op::Make:
                object = host.NewPolicyObject();
                ASSERT_TRUE(object);
                ASSERT_EQ(PolicyHost::Exec(object, kOpen), 0);
                break;
            case Op::Send:
                ASSERT_EQ(PolicyHost::SendPolicy(object, Policy(step.policy)), 0);
                break;
            case Op::ReadyAndWait:
                host.SignalReady();
                ends += step.policy;
                ASSERT_TRUE(WaitForPassEnds(ends)) << "passes ended: " << PassesEnded();
                break;
            case Op::Close:
                ASSERT_EQ(PolicyHost::Exec(object, kClose), 0);
                break;
            case Op::Apply:
                ASSERT_EQ(PolicyHost::SendPolicy(object, Policy(step.policy)), 0);
                host.SignalReady();
                ASSERT_TRUE(WaitForPassEnds(++ends)) << "passes ended: " << PassesEnded();
                ASSERT_EQ(PolicyHost::Exec(object, kClose), 0);
                break;
            case Op::Release:
                EXPECT_EQ(object.Release(), 0);
                object = testhost::PluginObject();
                break;
            }
        }
        texts = MessageTexts();
        const std::vector<PassEnd> ended = PassEnds(texts);
        EXPECT_TRUE(std::all_of(ended.begin(), ended.end(),
                                [](PassEnd end) { return end == PassEnd::Changed || end == PassEnd::Unchanged; }))
            << "a pass ended before it applied its policy";
        if (script.reread != Reread::Any) {
            EXPECT_EQ(CountPrefix(texts, kReread) > 0, script.reread == Reread::Yes);
        }
        ExpectLastPassHolds(script.last);
    }

    // The pass that completed last sent its policy's last rule last.
    void ExpectLastPassHolds(int expected)
    {
        const int last = LastSentPolicy(host, Policy, 10);
        ASSERT_GT(last, 0) << "the engine's last command names no policy";
        if (expected != 0) {
            EXPECT_EQ(last, expected);
        }
        ExpectEngineAndStoreHold(host, Policy(last));
    }
};

} // namespace

TEST_F(OverlapTest, ThePassThatCompletesLastDecidesEngineAndStoredFile)
{
    const std::vector<Script> scripts = {
        {"one object, policies in turn (nothing is read again)",
         {{Op::Make, 0}, {Op::Apply, 0, 1}, {Op::Apply, 0, 2}, {Op::Apply, 0, 2}, {Op::Release, 0}},
         2,
         Reread::No},
        // Neither policy is the stored one, whichever pass takes the lock
        // first: a pass that changes nothing writes nothing, and the other
        // would then have nothing to read again.
        {"two objects alive together, both waiting for one engine event",
         {{Op::Make, 0},
          {Op::Make, 1},
          {Op::Send, 0, 3},
          {Op::Send, 1, 4},
          {Op::ReadyAndWait, 0, 2},
          {Op::Close, 0},
          {Op::Close, 1},
          {Op::Release, 0},
          {Op::Release, 1}},
         0,
         Reread::Yes},
        {"an object made long before its first policy",
         {{Op::Make, 0}, {Op::Make, 1}, {Op::Apply, 1, 1}, {Op::Release, 1}, {Op::Apply, 0, 2}, {Op::Release, 0}},
         2,
         Reread::Yes},
        {"three objects in a row that overlap, the first applying again",
         {{Op::Make, 0},
          {Op::Apply, 0, 1},
          {Op::Make, 1},
          {Op::Apply, 1, 2},
          {Op::Make, 2},
          {Op::Apply, 0, 3},
          {Op::Release, 0},
          {Op::Apply, 2, 4},
          {Op::Release, 1},
          {Op::Release, 2}},
         4,
         Reread::Yes},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.label);
        // Each script starts from what the one before left in the engine,
        // so its removals must cover that one's rules as well.
        host.ResetReady();
        Run(script);
    }
}

// A close while the worker waits for another pass's lock answers at once and
// sends nothing; the pass that holds the lock runs to its end unharmed.
TEST_F(OverlapTest, CloseWhileWaitingForTheLockAnswersAtOnce)
{
    engine::InstallFolder::WriteEngineSettings(host.EngineFolder(), {.delayMs = 1000});
    const testhost::PluginObject holder = NewObject();
    const testhost::PluginObject waiter = host.NewPolicyObject();
    ASSERT_TRUE(holder && waiter);
    ASSERT_EQ(PolicyHost::SendPolicy(holder, Policy(1)), 0);
    host.SignalReady();
    ASSERT_TRUE(host.WaitForCommands(1, 20s));
    ASSERT_EQ(PolicyHost::SendPolicy(waiter, Policy(2)), 0);
    ASSERT_TRUE(WaitForCount(L"After WaitForMultipleObjects()...", 2, 5s));
    ::Sleep(100);

    // The holder has seconds of engine calls ahead: a close that waited for
    // it, or for its own 10 s, would return after the holder's pass.
    EXPECT_EQ(PolicyHost::Exec(waiter, kClose), 0);
    const std::vector<std::wstring> closed = MessageTexts();
    EXPECT_EQ(PassEnds(closed), std::vector<PassEnd>{PassEnd::Stopped})
        << "the holder's pass is still in the engine, the waiter's ended";
    const int left = FindPrefix(closed, L"Policy setting thread exit, ret=0");
    EXPECT_GE(left, 0) << "the waiter did not leave through its stop event";
    EXPECT_LT(left, FindEnd(closed, PassEnd::Stopped));
    EXPECT_EQ(waiter.Release(), 0);

    ASSERT_TRUE(WaitForPassEnds(2));
    EXPECT_EQ(PolicyHost::Exec(holder, kClose), 0);
    EXPECT_EQ(holder.Release(), 0);
    EXPECT_EQ(host.Journal().size(), Policy(1).size()) << "the waiter sent nothing";
    ExpectLastPassHolds(1);
}

// An object that could write neither the record nor the stored file is the
// only one that knows what it sent. Another object rewrites the files; the
// first one's next pass reads them again and still removes what it sent.
TEST_F(OverlapTest, WhatOnlyOneObjectKnowsItSentSurvivesTheReread)
{
    Apply(Policy(0));
    const testhost::PluginObject unlucky = NewObject();
    const testhost::PluginObject other = host.NewPolicyObject();
    ASSERT_TRUE(other);
    ASSERT_TRUE(store::WriteRuleFile(host.PendingPath(), {}));
    {
        const win::UniqueFile stored(
            ::CreateFileW(host.StoredPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        const win::UniqueFile record(
            ::CreateFileW(host.PendingPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(stored && record);
        Pass(unlucky, Policy(1));
    }
    // The record, held while the pass reads it again, is neither read nor
    // replaced.
    EXPECT_GE(FindPrefix(texts, L"The policy in flight is not recorded: the record at path=" + host.PendingPath() +
                                    L" could not be read and stays"),
              0);
    EXPECT_GE(FindPrefix(texts, L"Replace " + host.StoredPath() + L" failure"), 0);
    ASSERT_TRUE(::DeleteFileW(host.PendingPath().c_str()));

    Pass(other, Policy(2));
    EXPECT_EQ(other.Release(), 0);
    Pass(unlucky, Policy(3));
    EXPECT_EQ(unlucky.Release(), 0);
    EXPECT_GE(FindPrefix(texts, kReread), 0);
    ExpectLastPassHolds(3);
}
