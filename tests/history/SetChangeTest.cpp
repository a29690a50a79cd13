#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "history/SetChange.h"
#include "history/SetHash.h"
#include "policy/EngineFit.h"
#include "standins/host/FakeParam.h"

namespace {

// What a pass changed as a table by path gives it, rule after rule: the
// reference the settled steps and the sends taken in place must give
// exactly.
struct ByPath {
    struct Slot {
        const IgnoreRuleItem* before = nullptr;
        const IgnoreRuleItem* after = nullptr;
        size_t sentAt = static_cast<size_t>(-1);
    };
    std::map<std::wstring, Slot> slots;

    void Before(const IgnoreRuleItem& rule)
    {
        if (OverlongRuleField(rule))
            return;
        std::wstring key = FoldedAscii(rule.fileName);
        if (IsEngineRemoval(rule)) {
            slots.erase(key);
            return;
        }
        slots[key] = Slot{&rule, &rule};
    }
    void Sent(const IgnoreRuleItem& rule, size_t at)
    {
        if (OverlongRuleField(rule))
            return;
        std::wstring key = FoldedAscii(rule.fileName);
        if (IsEngineRemoval(rule)) {
            const auto it = slots.find(key);
            if (it != slots.end())
                it->second = Slot{it->second.before};
            return;
        }
        Slot& slot = slots[key];
        slot.after = &rule;
        slot.sentAt = at;
    }
    std::vector<size_t> Name(history::Entry& entry) const
    {
        std::vector<size_t> named;
        history::SetHasher hasher;
        for (const auto& [path, slot] : slots) {
            if (slot.before && !slot.after) {
                entry.namedRemoved.push_back(*slot.before);
            } else if (slot.after && (!slot.before || !IsIdenticalRule(*slot.before, *slot.after))) {
                (slot.before ? entry.namedChanged : entry.namedAdded).push_back(*slot.after);
                named.push_back(slot.sentAt);
            }
            if (slot.after)
                hasher.Add(*slot.after);
        }
        entry.changes = entry.namedAdded.size() + entry.namedChanged.size() + entry.namedRemoved.size();
        entry.set = hasher.Hex();
        return named;
    }
    std::string BeforeSha() const
    {
        history::SetHasher hasher;
        for (const auto& [path, slot] : slots) {
            if (slot.before)
                hasher.Add(*slot.before);
        }
        return hasher.Hex();
    }
};

IgnoreRuleItem Rule(const std::wstring& path, const wchar_t* hips = L"0", const wchar_t* addRule = L"0")
{
    return testhost::MakeRule(L"2", path, L"", L"1", hips, L"0", L"0", addRule, L"");
}

void ExpectSameRules(const RuleRefs& got, const RuleRefs& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(&got[i], &want[i]) << what << " at " << i;
    }
}

void ExpectSameChange(const history::Entry& got, const std::vector<size_t>& gotNamed, const history::Entry& want,
                      const std::vector<size_t>& wantNamed)
{
    ExpectSameRules(got.namedAdded, want.namedAdded, "added");
    ExpectSameRules(got.namedChanged, want.namedChanged, "changed");
    ExpectSameRules(got.namedRemoved, want.namedRemoved, "removed");
    EXPECT_EQ(got.changes, want.changes);
    EXPECT_EQ(gotNamed, wantNamed);
    // An entry that changes nothing carries the hash it is given, the one
    // of the rules in effect before, which is then the same text.
    EXPECT_EQ(got.set, want.set);
}

struct Case {
    const char* name;
    IgnoreRuleVector stored;
    IgnoreRuleVector sends;
    bool inPlace; // the sends can be taken at the stored rules' places
};

std::vector<Case> Cases()
{
    const std::wstring overlong = L"C:\\" + std::wstring(kEngineTextUnits, L'x');
    const IgnoreRuleVector three{Rule(L"C:\\A"), Rule(L"C:\\B"), Rule(L"C:\\C")};
    return {
        {"the same", three, three, true},
        {"one changed", three, {Rule(L"C:\\A"), Rule(L"C:\\B", L"1"), Rule(L"C:\\C")}, true},
        {"reordered", three, {Rule(L"C:\\C"), Rule(L"C:\\A"), Rule(L"C:\\B")}, false},
        {"reordered and changed", three, {Rule(L"C:\\C", L"1"), Rule(L"C:\\A"), Rule(L"C:\\B")}, false},
        {"case changed", three, {Rule(L"c:\\a"), Rule(L"C:\\B"), Rule(L"C:\\C")}, true},
        {"duplicates by folded path, the last changed",
         {Rule(L"C:\\A"), Rule(L"c:\\a"), Rule(L"C:\\B")},
         {Rule(L"C:\\A"), Rule(L"c:\\a", L"1"), Rule(L"C:\\B")},
         true},
        {"duplicates by folded path, the first changed",
         {Rule(L"C:\\A"), Rule(L"c:\\a"), Rule(L"C:\\B")},
         {Rule(L"C:\\A", L"1"), Rule(L"c:\\a"), Rule(L"C:\\B")},
         true},
        {"duplicates by folded path in the sends alone", three,
         {Rule(L"C:\\A"), Rule(L"c:\\a"), Rule(L"C:\\C")}, false},
        {"a removal stored", {Rule(L"C:\\A"), Rule(L"C:\\B", L"0", L"01"), Rule(L"C:\\C")}, three, false},
        {"a removal stored over a rule", {Rule(L"C:\\A"), Rule(L"c:\\a", L"0", L"1"), Rule(L"C:\\A", L"1")},
         three, false},
        {"a removal sent", three, {Rule(L"C:\\A"), Rule(L"C:\\B", L"0", L"1"), Rule(L"C:\\C")}, false},
        {"removals sent first", three,
         {Rule(L"C:\\C", L"0", L"1"), Rule(L"C:\\D", L"0", L"1"), Rule(L"C:\\A"), Rule(L"C:\\B")}, false},
        {"a removal sent, then its path again", three,
         {Rule(L"C:\\B", L"0", L"1"), Rule(L"C:\\A"), Rule(L"c:\\b", L"1"), Rule(L"C:\\C")}, false},
        {"an overlong rule stored", {Rule(L"C:\\A"), Rule(overlong), Rule(L"C:\\C")},
         {Rule(L"C:\\A"), Rule(overlong), Rule(L"C:\\C")}, false},
        {"an overlong rule sent", three, {Rule(L"C:\\A"), Rule(L"C:\\B"), Rule(overlong)}, false},
        {"a first policy", {}, three, false},
        {"nothing sent", three, {}, false},
        // '_' lies between the upper and lower case letters: the folded
        // order puts it before "a", the unfolded one after "A".
        {"folded order", {Rule(L"C:\\_"), Rule(L"C:\\b"), Rule(L"C:\\A"), Rule(L"C:\\\u00c4")},
         {Rule(L"C:\\_", L"1"), Rule(L"C:\\B", L"1"), Rule(L"C:\\a", L"1"), Rule(L"C:\\\u00e4")}, false},
        {"folded order in place", {Rule(L"C:\\_"), Rule(L"C:\\b"), Rule(L"C:\\A"), Rule(L"C:\\\u00c4")},
         {Rule(L"C:\\_", L"1"), Rule(L"C:\\B", L"1"), Rule(L"C:\\a"), Rule(L"C:\\\u00c4", L"1")}, true},
    };
}

TEST(SetChange, NamesWhatATableByPathNames)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        RuleRefs sends;
        sends.Append(c.sends);

        ByPath reference;
        for (const IgnoreRuleItem& rule : c.stored)
            reference.Before(rule);
        const std::string beforeSha = reference.BeforeSha();
        for (size_t i = 0; i < sends.size(); ++i)
            reference.Sent(sends[i], i);
        history::Entry want;
        const std::vector<size_t> wantNamed = reference.Name(want);

        // Rule by rule, as against the rules a history's replay gives.
        history::SetChange settled;
        for (const IgnoreRuleItem& rule : c.stored)
            settled.Before(rule, true);
        EXPECT_EQ(settled.BeforeSha(), beforeSha);
        for (size_t i = 0; i < sends.size(); ++i)
            settled.Sent(sends[i], i);
        history::Entry got;
        const std::vector<size_t> gotNamed = settled.Name(got, beforeSha);
        ExpectSameChange(got, gotNamed, want, wantNamed);

        // At the stored rules' places, where that holds.
        history::SetChange inPlace;
        ASSERT_EQ(inPlace.BeforeAndSentInPlace(c.stored, sends), c.inPlace);
        if (!c.inPlace)
            continue;
        EXPECT_EQ(inPlace.BeforeSha(), beforeSha);
        history::Entry placed;
        const std::vector<size_t> placedNamed = inPlace.Name(placed, beforeSha);
        ExpectSameChange(placed, placedNamed, want, wantNamed);
    }
}

} // namespace
