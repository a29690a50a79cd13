// The record of a policy in flight: what a pass writes before it sends, what
// it leaves when it cannot finish, and what the next pass makes of it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "standins/host/PassEnds.h"
#include "standins/host/RecordingBus.h"
#include "store/StoredFile.h"
#include "tests/lifecycle/PolicyTest.h"
#include "tests/store/TestFolder.h"

using namespace lifecycle;
using namespace std::chrono_literals;
using testhost::RecordingBus;

namespace {

constexpr wchar_t kChanged[] = L"Has change in the content of the ignore rule policy!";
constexpr wchar_t kUnchanged[] = L"No change in the content of the ignore rule policy!!";
constexpr wchar_t kRecorded[] = L"Policy in flight recorded, path=";
constexpr wchar_t kFound[] = L"Found the record of a policy in flight, path=";

template <typename T>
std::vector<T> Concat(std::vector<T> a, const std::vector<T>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

IgnoreRuleItem Rule(const std::wstring& path, const wchar_t* addRule = L"0", const wchar_t* fileMon = L"1")
{
    return testhost::MakeRule(L"2", path, L"", fileMon, L"0", L"0", L"0", addRule, L"");
}

class InFlightTest : public PolicyTest {
protected:
    // The part of the pass's summary that tells the stored file's and the
    // record's fate.
    std::wstring Fates() const
    {
        for (const std::wstring& text : texts) {
            if (const auto line = testhost::ParsePassSummary(text))
                return L"stored file=" + line->storedFile + L", record=" + line->fields.at(L"record");
        }
        return L"(no summary)";
    }

    IgnoreRuleVector Pending() const
    {
        IgnoreRuleVector rules;
        EXPECT_TRUE(ReadRules(host.PendingPath(), rules));
        return rules;
    }
};

} // namespace

// While the engine takes the rules, the record names the new rules that the
// stored file, still the old one, does not hold; after the save only the
// stored file is left. An unchanged policy, or one that only drops rules,
// writes no record.
TEST_F(InFlightTest, RecordNamesThePolicyWhileItIsSentAndGoesAfterTheSave)
{
    const IgnoreRuleVector first = Rules(3);
    Apply(first);
    EXPECT_FALSE(storetest::Exists(host.PendingPath()));
    const std::string stored = host.StoredBytes();

    engine::InstallFolder::WriteEngineSettings(host.EngineFolder(), {.delayMs = 400});
    IgnoreRuleItem flagged = first[2];
    flagged.hips = flagged.hips == L"1" ? L"0" : L"1";
    const IgnoreRuleVector added = {flagged, Rule(L"D:\\New\\a"), Rule(L"D:\\New\\b")};
    const IgnoreRuleVector next = {first[0], added[0], added[1], added[2]};
    testhost::PluginObject object = NewObject();
    ASSERT_EQ(PolicyHost::SendPolicy(object, next), 0);
    const size_t before = host.Journal().size();
    host.SignalReady();
    ASSERT_TRUE(host.WaitForCommands(before + 1, 20s)) << "the engine got no command";
    // The first command sleeps 400 ms inside the engine.
    EXPECT_TRUE(SameRules(Pending(), added));
    EXPECT_EQ(host.StoredBytes(), stored);

    ASSERT_TRUE(PolicyHost::WaitForPassEnd());
    ASSERT_EQ(PolicyHost::Exec(object, kClose), 0);
    EXPECT_EQ(object.Release(), 0);
    texts = MessageTexts();
    EXPECT_FALSE(storetest::Exists(host.PendingPath()));
    EXPECT_TRUE(SameRules(host.StoredRules(), next));
    const int recorded = FindPrefix(texts, kRecorded);
    ASSERT_GE(recorded, 0);
    EXPECT_LT(recorded, FindPrefix(texts, L"input.csRuleType=="));
    EXPECT_GT(FindMessage(texts, L"Local policy XML file save completion!"), recorded);

    engine::InstallFolder::WriteEngineSettings(host.EngineFolder(), {});
    Apply(next);
    EXPECT_GE(FindMessage(texts, kUnchanged), 0);
    EXPECT_EQ(FindPrefix(texts, kRecorded), -1);
    EXPECT_FALSE(storetest::Exists(host.PendingPath()));

    const IgnoreRuleVector fewer = {next[0], next[2]};
    Apply(fewer);
    EXPECT_GE(FindMessage(texts, kChanged), 0);
    EXPECT_EQ(FindPrefix(texts, kRecorded), -1);
    EXPECT_FALSE(storetest::Exists(host.PendingPath()));
    EXPECT_TRUE(SameRules(host.StoredRules(), fewer));
}

// A record left by an earlier run: its rules that the new policy drops go to
// the engine marked for removal, after the local ones, once.
TEST_F(InFlightTest, RecordFoundAtStartIsRemovedFromTheEngineOnce)
{
    const IgnoreRuleItem a = Rule(L"C:\\Kept\\a"), b = Rule(L"C:\\Kept\\b"), x = Rule(L"C:\\Dropped\\x");
    const IgnoreRuleVector local = {a, b, x};
    const IgnoreRuleItem c = Rule(L"c:\\kept\\C"), d = Rule(L"C:\\InFlight\\d"), f = Rule(L"C:\\InFlight\\f");
    const IgnoreRuleVector pending = {
        x,                                  // identical to a local rule: the local removal covers it
        Rule(L"C:\\Kept\\b", L"0", L"0"),   // its path stays in the new policy
        c,                                  // the first new policy holds its path in other letter case
        d,
        Rule(L"C:\\InFlight\\e", L"1"),     // already a removal
        f,
    };
    struct Case {
        const char* label;
        IgnoreRuleVector next;
        std::vector<std::wstring> removals;
    };
    const std::vector<Case> cases = {
        {"a changed policy", {a, b, Rule(L"C:\\KEPT\\c"), Rule(L"C:\\New\\g")}, Expect({x, d, f}, L"1")},
        {"the stored policy again", local, Expect({c, d, f}, L"1")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        ASSERT_TRUE(store::WriteStoredFile(host.StoredPath(), local));
        ASSERT_TRUE(store::WriteStoredFile(host.PendingPath(), pending));
        const size_t before = host.Journal().size();

        Apply(k.next);
        EXPECT_EQ(Sent(host.Journal(), before), Concat(k.removals, Expect(k.next)));
        EXPECT_GE(FindPrefix(texts, std::wstring(kFound) + host.PendingPath() + L": <6> rules"), 0);
        EXPECT_GE(FindMessage(texts, kChanged), 0) << "the record makes the pass a change";
        EXPECT_FALSE(storetest::Exists(host.PendingPath()));
        EXPECT_TRUE(SameRules(host.StoredRules(), k.next));

        const size_t second = host.Journal().size();
        Apply(k.next);
        EXPECT_EQ(Sent(host.Journal(), second), Expect(k.next)) << "nothing of the record is sent again";
        EXPECT_GE(FindMessage(texts, kUnchanged), 0);
    }
}

// A folder where the record goes: the failure is logged and the policy is
// applied and stored as without a record.
TEST_F(InFlightTest, RecordThatCannotBeWrittenLeavesThePolicyApplied)
{
    const IgnoreRuleVector rules = Rules(3);
    testhost::PluginObject object = NewObject();
    ASSERT_TRUE(::CreateDirectoryW(host.PendingPath().c_str(), nullptr));
    const size_t before = host.Journal().size();

    Pass(object, rules);
    EXPECT_EQ(object.Release(), 0);
    EXPECT_GE(FindPrefix(texts, L"Failure to record the policy in flight, path=" + host.PendingPath() +
                                    L"; the policy is applied all the same"),
              0);
    EXPECT_EQ(Sent(host.Journal(), before), Expect(rules));
    EXPECT_TRUE(SameRules(host.StoredRules(), rules));
    EXPECT_GE(FindMessage(texts, kChanged), 0);
    EXPECT_EQ(Fates().substr(0, 46), L"stored file=changed-saved, record=not written/");
    ::RemoveDirectoryW(host.PendingPath().c_str());
}

// The stored file held open, so that the save after a pass fails; the rules
// only that pass added must still leave the engine when a later policy drops
// them, whether the same object or a new one receives it.
TEST_F(InFlightTest, FailedSaveIsMendedByALaterPolicy)
{
    const IgnoreRuleVector base = Rules(2);
    const IgnoreRuleVector added = {Rule(L"D:\\Added\\y1"), Rule(L"D:\\Added\\y2")};
    const IgnoreRuleVector widened = Concat(base, added);
    struct Case {
        const char* label;
        bool newObject;
        IgnoreRuleVector next;
        std::vector<std::wstring> removals;
    };
    const std::vector<Case> cases = {
        {"same object drops the added rules", false, base, Expect(added, L"1")},
        {"new object drops the added rules", true, base, Expect(added, L"1")},
        {"same object, same policy again", false, widened, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(store::WriteStoredFile(host.StoredPath(), base));
        ::DeleteFileW(host.PendingPath().c_str());
        testhost::PluginObject object = NewObject();
        {
            const win::UniqueFile holder(
                ::CreateFileW(host.StoredPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(holder);
            Pass(object, widened);
        }
        EXPECT_GE(FindPrefix(texts, L"Replace " + host.StoredPath() + L" failure"), 0);
        EXPECT_TRUE(SameRules(host.StoredRules(), base)) << "the save failed";
        EXPECT_TRUE(SameRules(Pending(), added)) << "the record stays";
        EXPECT_EQ(Fates(), L"stored file=changed-not-saved, record=written/kept");

        if (c.newObject) {
            EXPECT_EQ(object.Release(), 0);
            object = NewObject();
        }
        const size_t before = host.Journal().size();
        Pass(object, c.next, c.newObject);
        EXPECT_EQ(object.Release(), 0);
        EXPECT_EQ(Sent(host.Journal(), before), Concat(c.removals, Expect(c.next)));
        EXPECT_GE(FindMessage(texts, kChanged), 0) << "the unsaved policy is saved now";
        EXPECT_TRUE(SameRules(host.StoredRules(), c.next));
        EXPECT_FALSE(storetest::Exists(host.PendingPath()));
        EXPECT_EQ(Fates().substr(0, 27), L"stored file=changed-saved, ");
        EXPECT_EQ(Fates().substr(Fates().find(L'/')), L"/removed");
    }
}
