#include <gtest/gtest.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/BusCallback.h"
#include "base/Log.h"
#include "policy/PolicyParam.h"
#include "standins/host/FakeParam.h"
#include "standins/host/GeneratedParam.h"
#include "standins/host/RecordingBus.h"
#include "testkit/SameRules.h"
#include "tests/policy/FailingAllocator.h"
#include "tests/policy/SampleRules.h"

using testhost::AttrBehaviour;
using testhost::AttrMode;
using testhost::FakeElement;
using testhost::FakeParam;
using testhost::MakeRule;
using testhost::RecordingBus;

namespace {

const wchar_t kEnter[] = L"Enter CAVIgnoreRulePolicy::GetIgnoreRuleVector()...";

std::pair<uint32_t, std::wstring> RuleLine(const std::wstring& ruleType)
{
    return {LOG_LEVEL_INFO, L"获取一条忽略规则，RuleType=" + ruleType};
}

std::wstring Cycle(const std::wstring& text, size_t length)
{
    std::wstring out;
    for (size_t i = 0; i < length; ++i)
        out += text[i % text.size()];
    return out;
}

std::vector<uint32_t> SizesPassed(const FakeElement& element, const std::wstring& name)
{
    std::vector<uint32_t> sizes;
    for (const testhost::AttributeCall& call : element.calls) {
        if (call.name == name)
            sizes.push_back(call.sizeIn);
    }
    return sizes;
}

class PolicyParamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMainBusCallback(RecordingBus::Callback());
        RecordingBus::Reset();
    }
    void TearDown() override { testalloc::Disarm(); }
};

TEST_F(PolicyParamTest, ElementsBecomeRulesInOrderWithOneLogLineEach)
{
    FakeParam param(0x9010401, {kA, kB, kA});
    IgnoreRuleVector rules;
    EXPECT_EQ(ReadPolicyParam(&param, rules), 1);
    EXPECT_TRUE(SameRules(rules, {kA, kB, kA}));
    EXPECT_EQ(param.firstElementCalls, 1);
    EXPECT_EQ(param.lastWhich, 1);
    EXPECT_EQ(RecordingBus::Messages(),
              (Messages{{LOG_LEVEL_INFO, kEnter}, RuleLine(L"0"), RuleLine(L"1"), RuleLine(L"0")}));

    // Each attribute once, in record order, into a zero-filled first buffer.
    for (size_t i = 0; i < param.Size(); ++i) {
        const FakeElement& element = param.Element(i);
        ASSERT_EQ(element.calls.size(), 9u);
        for (size_t f = 0; f < 9; ++f) {
            EXPECT_EQ(element.calls[f].name, kIgnoreRuleFields[f].name);
            EXPECT_EQ(element.calls[f].sizeIn, 10240u);
            EXPECT_TRUE(element.calls[f].bufferWasZero);
        }
    }
}

TEST_F(PolicyParamTest, WithoutFirstElementTheListIsKept)
{
    FakeParam empty;
    FakeParam refusing(0x9010401, {kA});
    refusing.noElements = true;
    for (IFunParam* param : {static_cast<IFunParam*>(&empty), static_cast<IFunParam*>(&refusing),
                             static_cast<IFunParam*>(nullptr)}) {
        RecordingBus::Reset();
        IgnoreRuleVector rules = {kOld};
        EXPECT_EQ(ReadPolicyParam(param, rules), 0);
        EXPECT_TRUE(SameRules(rules, {kOld}));
        EXPECT_EQ(RecordingBus::Messages(), (Messages{{LOG_LEVEL_ERROR, L"GetFirstParamElement failed!"}}));
    }
}

TEST_F(PolicyParamTest, ASecondPolicyReplacesTheFirst)
{
    IgnoreRuleVector rules;
    FakeParam first(0x9010401, {kA, kB});
    FakeParam second(0x9010401, {kC});
    ASSERT_EQ(ReadPolicyParam(&first, rules), 1);
    ASSERT_EQ(ReadPolicyParam(&second, rules), 1);
    EXPECT_TRUE(SameRules(rules, {kC}));
}

TEST_F(PolicyParamTest, GetIgnoreRuleVectorAppendsAndRefusesNoElement)
{
    IgnoreRuleVector rules = {kOld};
    EXPECT_EQ(GetIgnoreRuleVector(nullptr, rules), 0);
    EXPECT_EQ(RecordingBus::Messages(), (Messages{{LOG_LEVEL_INFO, kEnter}}));
    FakeParam param(0x9010401, {kA});
    EXPECT_EQ(GetIgnoreRuleVector(param.GetFirstParamElement(1), rules), 1);
    EXPECT_TRUE(SameRules(rules, {kOld, kA}));
}

TEST_F(PolicyParamTest, RuleTypeIsJoinedToTheLogLineNotFormatted)
{
    FakeParam param(0x9010401, {MakeRule(L"%d%s%n", L"C:\\a")});
    IgnoreRuleVector rules;
    ASSERT_EQ(ReadPolicyParam(&param, rules), 1);
    EXPECT_EQ(RecordingBus::Messages(), (Messages{{LOG_LEVEL_INFO, kEnter}, RuleLine(L"%d%s%n")}));
}

struct AttributeCase {
    const char* what;
    AttrBehaviour behaviour;
    std::wstring hostValue;          // what the host holds for "FileName"
    std::wstring expected;           // fileName read
    std::vector<uint32_t> sizesPassed;
    const wchar_t* error = nullptr;  // set: the rule is left out with this error
    size_t failFromBytes = 0;        // set: allocations this large fail
};

// The element under test stands between two plain ones, so each case also
// shows that the elements around it are read as usual.
TEST_F(PolicyParamTest, AttributeProtocol)
{
    const std::wstring shortValue(10239, L's');
    const std::wstring fullValue(10240, L'f');
    const std::wstring longValue(30000, L'l');
    const std::wstring kSurrogateLeftOut = L"Rule left out, attribute <FileName> holds an unpaired UTF-16 surrogate "
                                           L"that the local policy XML file cannot store: csRuleType==<" +
                                           kB.ruleType + L">,csFileName begins <";
    const std::wstring kHighSurrogateLeftOut = kSurrogateLeftOut + L"C:\\\xD800x>";
    const std::wstring kLowSurrogateLeftOut = kSurrogateLeftOut + L"C:\\\xDC00>";
    const AttributeCase cases[] = {
        {"missing", {AttrMode::Missing}, L"C:\\a", L"", {10240}},
        {"written before failing with size 0", {AttrMode::FailAfterWrite}, L"C:\\w", L"C:\\w", {10240}},
        {"stops at the first zero", {}, std::wstring(L"C:\\a\0tail", 9), L"C:\\a", {10240}},
        {"10239 characters in one call", {}, shortValue, shortValue, {10240}},
        {"10240 characters need the second call", {}, fullValue, fullValue, {10240, 10241}},
        {"30000 characters", {}, longValue, longValue, {10240, 30001}},
        {"first buffer without terminator", {AttrMode::Unterminated}, L"abc", Cycle(L"abc", 10240), {10240}},
        {"second buffer without terminator", {AttrMode::SizeThenUnterminated, 12000}, L"xyz",
         Cycle(L"xyz", 12001), {10240, 12001}},
        {"small size, failed second call", {AttrMode::SizeOnly, 5}, L"", L"", {10240, 6}},
        {"16 Mi characters are still honoured", {AttrMode::SizeOnly, 16777216}, L"", L"", {10240, 16777217}},
        {"beyond 16 Mi characters", {AttrMode::SizeOnly, 16777217}, L"", L"", {10240},
         L"Attribute <FileName> reports size <16777217>, too large, rule skipped!"},
        {"size whose + 1 wraps", {AttrMode::SizeOnly, 0xFFFFFFFFu}, L"", L"", {10240},
         L"Attribute <FileName> reports size <4294967295>, too large, rule skipped!"},
        {"second buffer not allocated", {AttrMode::SizeOnly, 10u * 1024 * 1024}, L"", L"", {10240},
         L"Attribute <FileName> reports size <10485760>, no memory for its buffer, rule skipped!", 16u << 20},
        // What the stored file cannot hold is left out, so that what is stored reads back.
        {"a value of 1 MiB once stored", {}, std::wstring(1048576, L'v'), std::wstring(1048576, L'v'),
         {10240, 1048577}},
        {"a value beyond 1 MiB once stored", {}, std::wstring(1048577, L'v'), L"", {10240, 1048578},
         L"Attribute <FileName> takes <1048577> bytes once stored, more than <1048576>, rule skipped!"},
        {"escapes beyond 1 MiB once stored", {}, std::wstring(174763, L'"'), L"", {10240, 174764},
         L"Attribute <FileName> takes <1048578> bytes once stored, more than <1048576>, rule skipped!"},
        {"an unpaired high surrogate", {}, L"C:\\\xD800x", L"", {10240}, kHighSurrogateLeftOut.c_str()},
        {"an unpaired low surrogate at the end", {}, L"C:\\\xDC00", L"", {10240}, kLowSurrogateLeftOut.c_str()},
        {"a surrogate pair", {}, L"C:\\\U0001F600", L"C:\\\U0001F600", {10240}},
    };
    for (const AttributeCase& c : cases) {
        RecordingBus::Reset();
        FakeParam param;
        param.Add(kA);
        FakeElement& subject = param.Add(kB);
        subject.Set(L"FileName", c.hostValue);
        subject.SetBehaviour(L"FileName", c.behaviour);
        param.Add(kC);

        IgnoreRuleVector rules;
        testalloc::FailFromSize(c.failFromBytes);
        const int result = ReadPolicyParam(&param, rules);
        testalloc::Disarm();

        EXPECT_EQ(result, 1) << c.what;
        IgnoreRuleItem read = kB;
        read.fileName = c.expected;
        Messages expectedLog = {{LOG_LEVEL_INFO, kEnter}, RuleLine(kA.ruleType)};
        if (c.error) {
            EXPECT_TRUE(SameRules(rules, {kA, kC})) << c.what;
            expectedLog.emplace_back(LOG_LEVEL_ERROR, c.error);
        } else {
            ASSERT_EQ(rules.size(), 3u) << c.what;
            EXPECT_EQ(rules[1].fileName.size(), c.expected.size()) << c.what;
            EXPECT_TRUE(SameRules(rules, {kA, read, kC})) << c.what;
            expectedLog.push_back(RuleLine(kB.ruleType));
        }
        expectedLog.push_back(RuleLine(kC.ruleType));
        EXPECT_EQ(RecordingBus::Messages(), expectedLog) << c.what;
        EXPECT_EQ(SizesPassed(subject, L"FileName"), c.sizesPassed) << c.what;
        for (const testhost::AttributeCall& call : subject.calls)
            EXPECT_TRUE(call.bufferWasZero) << c.what << ", call with size " << call.sizeIn;
    }
}

// A policy beyond what the stored file may hold is refused whole: the
// rule bound and the bound of the file's size.
TEST_F(PolicyParamTest, PolicyBeyondTheStoredFileIsRefusedWhole)
{
    const wchar_t kRefused[] =
        L"Policy refused: more than 100000 rules or 67108864 bytes once stored, nothing of it is applied!";
    struct Case {
        const char* what;
        uint32_t rules;
        size_t remark;
        bool refused;
    };
    const Case cases[] = {
        {"100000 rules", 100000, 0, false},
        {"100001 rules", 100001, 0, true},
        {"64 MiB and more once stored", 1000, 67000, true},
        {"just below 64 MiB once stored", 1000, 66000, false},
    };
    for (const Case& c : cases) {
        RecordingBus::SetQueryAnswer(0);
        testhost::GeneratedParam param(c.rules, c.remark);
        IgnoreRuleVector rules = {kOld};
        EXPECT_EQ(ReadPolicyParam(&param, rules), 1) << c.what;
        EXPECT_EQ(rules.size(), c.refused ? 0u : c.rules) << c.what;
        RecordingBus::Reset();
    }
    // Logged, with the bus on.
    testhost::GeneratedParam param(100001);
    IgnoreRuleVector rules;
    ReadPolicyParam(&param, rules);
    const Messages logged = RecordingBus::Messages();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), std::make_pair(uint32_t{LOG_LEVEL_ERROR}, std::wstring(kRefused)));
}

// Whichever allocation fails, the list ends empty, never holding part of
// the policy, and the failure reaches the caller.
TEST_F(PolicyParamTest, AllocationFailureLeavesNoPartOfThePolicy)
{
    const IgnoreRuleItem wide = MakeRule(L"0", L"C:\\a rather long path\\file.exe", L"extension", L"0", L"0",
                                         L"0", L"0", L"0", L"a remark long enough for the heap");
    FakeParam param(0x9010401, {wide, wide, wide});
    int failures = 0;
    for (size_t allowed = 0;; ++allowed) {
        ASSERT_LT(allowed, 100000u);
        for (size_t i = 0; i < param.Size(); ++i)
            param.Element(i).calls.clear();
        IgnoreRuleVector rules = {kOld};
        bool threw = false;
        int result = -1;
        testalloc::FailAfter(allowed);
        try {
            result = ReadPolicyParam(&param, rules);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        testalloc::Disarm();
        if (!threw) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(rules.size(), 3u);
            break;
        }
        ++failures;
        ASSERT_TRUE(rules.empty()) << "allocation " << allowed << " failed";
    }
    // Failures inside the rules, not just at the first allocation.
    EXPECT_GT(failures, 20);
}

} // namespace

namespace {

// A host whose chain of elements does not end (here: ends only long after
// the bound), every element with a RuleType of a size no buffer may have.
class EndlessElements final : public IFunParamElement {
public:
    explicit EndlessElements(size_t length) : m_length(length) {}
    IFunParamElement* GetNextParamElement() override { return ++walked < m_length ? this : nullptr; }
    bool GetParamAttribute(const wchar_t*, wchar_t*, uint32_t* size) override
    {
        *size = 0x7FFFFFFFu;
        return false;
    }
    size_t walked = 1;

private:
    size_t m_length;
};

} // namespace

// Elements that each leave their rule out still count towards the bound, so
// that a host's chain that never ends cannot keep the host's thread forever.
TEST_F(PolicyParamTest, ElementsLeftOutStillCountTowardsTheBound)
{
    RecordingBus::SetQueryAnswer(0);
    EndlessElements elements(3 * 100000);
    IgnoreRuleVector rules = {kOld};
    EXPECT_EQ(GetIgnoreRuleVector(&elements, rules), 1);
    EXPECT_TRUE(SameRules(rules, {kOld}));
    EXPECT_LE(elements.walked, 100001u);
}
