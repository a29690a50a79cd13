// The plan of one pass, as a table: what is sent and in which order, what
// is recorded before sending, and whether the policy counts as changed.
#include <gtest/gtest.h>

#include "policy/PassPlan.h"
#include "standins/host/FakeParam.h"
#include "testkit/SameRules.h"
#include "tests/policy/RemovalMark.h"

using testhost::MakeRule;

namespace {

IgnoreRuleItem Rule(const wchar_t* path, const wchar_t* addRule = L"0", const wchar_t* fileMon = L"1")
{
    return MakeRule(L"2", path, L"", fileMon, L"0", L"0", L"0", addRule);
}

const IgnoreRuleItem kP = Rule(L"C:\\Data\\p");
const IgnoreRuleItem kQ = Rule(L"C:\\Data\\q");
const IgnoreRuleItem kR = Rule(L"C:\\Data\\r");
const IgnoreRuleItem kPOff = Rule(L"C:\\Data\\p", L"0", L"0");  // P with other fields
const IgnoreRuleItem kPUpper = Rule(L"C:\\DATA\\P");            // P in other letter case
const IgnoreRuleItem kPGone = Rule(L"C:\\Data\\p", L"1", L"0"); // P as a removal rule
const IgnoreRuleItem kPRemoved = Rule(L"c:\\data\\P", L"1", L"1"); // the same with other fields and case
const IgnoreRuleItem kQ2 = Rule(L"C:\\Data\\q", L"2");
// P with a removal mark the engine reads as 1 and the list comparison does
// not take as its mark.
const IgnoreRuleItem kP01 = Rule(L"C:\\Data\\p", L"01");
const IgnoreRuleItem kPSpace1 = Rule(L"C:\\Data\\p", L" 1");
// P for a list of extensions longer than the engine's record can carry.
const IgnoreRuleItem kPLong = MakeRule(L"1", L"C:\\Data\\p", std::wstring(260, L'e'), L"1");

struct Flags {
    bool recordLeft = false;
    bool localUnsaved = false;
};

struct PlanCase {
    const char* what;
    IgnoreRuleVector local, received, pending;
    Flags flags;
    IgnoreRuleVector storedRemovals, recordRemovals; // unmarked
    IgnoreRuleVector record;
    bool changed;
};

IgnoreRuleVector Concat(std::initializer_list<IgnoreRuleVector> lists)
{
    IgnoreRuleVector all;
    for (const IgnoreRuleVector& list : lists)
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

IgnoreRuleVector AllMarked(IgnoreRuleVector rules)
{
    for (IgnoreRuleItem& rule : rules)
        rule = Marked(rule);
    return rules;
}

} // namespace

TEST(PassPlanTest, SendsRemovalsThenTheRulesAndRecordsWhatTheStoredFileLacks)
{
    const PlanCase cases[] = {
        {"a first policy: all sent, all recorded", {}, {kP, kQ}, {}, {}, {}, {}, {kP, kQ}, true},
        {"the stored policy again, in another order and case", {kP, kQ}, {kQ, kPUpper}, {}, {}, {}, {}, {}, false},
        {"a dropped rule goes first; nothing new, so no record", {kP, kQ}, {kQ}, {}, {}, {kP}, {}, {}, true},
        {"a rule marked 1 in the stored file is never removed", {kPGone, kQ}, {kQ}, {}, {}, {}, {}, {}, true},
        {"other fields on a kept path: no removal, the new rule recorded", {kP, kQ}, {kPOff, kQ}, {}, {},
         {}, {}, {kPOff}, true},
        {"a removal rule of the policy is sent and recorded as it is", {kP}, {kPGone, kQ2}, {}, {}, {}, {},
         {kPGone, kQ2}, true},
        {"a path twice in the policy", {kQ}, {kP, kPOff}, {}, {}, {kQ}, {}, {kP, kPOff}, true},
        {"a stored rule repeated in place of a dropped one: a change, so the file stops naming it", {kP, kQ},
         {kP, kP}, {}, {}, {kQ}, {}, {}, true},
        {"a record found: dropped recorded rules removed after the stored ones", {kQ, kR}, {kQ},
         {kP, kPGone, kR, Rule(L"C:\\Data\\s")}, {true}, {kR}, {kP, Rule(L"C:\\Data\\s")},
         {kP, Rule(L"C:\\Data\\s")}, true},
        {"a record found, the stored policy again: a change that sends its removals", {kQ}, {kQ}, {kP}, {true},
         {}, {kP}, {kP}, true},
        {"a record left on disk without rules in memory is a change", {kQ}, {kQ}, {}, {true}, {}, {}, {}, true},
        {"the stored file behind: every new rule and every dropped local one recorded", {kP, kQ}, {kQ, kR}, {},
         {false, true}, {kP}, {}, {kQ, kR, kP}, true},
        // What a cut-short pass may have left in the engine stays recorded
        // until a pass completes, whatever this pass does with its path.
        {"a recorded rule whose path the policy names only as a removal stays recorded", {kPGone}, {kPRemoved},
         {kP}, {true}, {}, {}, {kPRemoved, kP}, true},
        {"a recorded rule whose path the policy keeps as a stored removal rule stays recorded", {kPGone, kQ},
         {kPGone, kQ}, {kP}, {true}, {}, {}, {kP}, true},
        {"a recorded rule whose path a new rule of the record covers is not repeated", {kQ}, {kPOff, kQ},
         {kP, kPGone}, {true}, {}, {}, {kPOff}, true},
        {"a recorded rule whose path the stored file holds unmarked is covered by it", {kPOff, kQ}, {kQ},
         {kPUpper}, {true}, {kPOff}, {kPUpper}, {}, true},
        {"the stored file behind: a local rule whose path the policy only removes stays recorded", {kP, kQ},
         {kPGone, kR}, {}, {false, true}, {kQ}, {}, {kPGone, kR, kP, kQ}, true},
        // A rule the engine's record cannot carry is never sent, so it
        // neither replaces what the engine holds for its path nor removes it.
        {"a rule the engine cannot carry names no path: the stored rule of its path is removed", {kP, kQ},
         {kPLong, kQ}, {}, {}, {kP}, {}, {kPLong}, true},
        {"a rule the engine cannot carry names no path: the recorded rule of its path is removed", {}, {kPLong},
         {kP}, {true}, {}, {kP}, {kPLong, kP}, true},
        {"a stored rule the engine cannot carry covers no recorded rule of its path", {kPLong, kQ}, {kQ}, {kP},
         {true}, {kPLong}, {kP}, {kP}, true},
        // "01" and " 1" are removals to the engine: the list comparison
        // still takes such a stored rule, but what the plan predicts of the
        // engine follows the engine's reading.
        {"a stored rule \"01\" is no mark to the list comparison: removed when dropped", {kP01, kQ}, {kQ}, {},
         {}, {kP01}, {}, {}, true},
        {"a recorded rule \"01\" never left its path in the engine: not recorded again", {kQ}, {kQ}, {kP01},
         {true}, {}, {kP01}, {}, true},
        {"a stored rule \" 1\" is no rule in the engine, so it covers no recorded rule of its path",
         {kPSpace1, kQ}, {kQ}, {kP}, {true}, {kPSpace1}, {kP}, {kP}, true},
        {"an empty policy plans nothing", {kP}, {}, {kQ}, {true, true}, {}, {}, {}, false},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        const PassPlan plan =
            PlanPass(PassInput{c.local, c.received, c.pending, c.flags.recordLeft, c.flags.localUnsaved});
        const IgnoreRuleVector sends =
            c.received.empty()
                ? IgnoreRuleVector{}
                : Concat({AllMarked(c.storedRemovals), AllMarked(c.recordRemovals), c.received});
        EXPECT_TRUE(SameRules(plan.sends, sends));
        EXPECT_EQ(plan.storedRemovals, c.storedRemovals.size());
        EXPECT_EQ(plan.recordRemovals, c.recordRemovals.size());
        for (size_t i = 0; i < plan.sends.size(); ++i) {
            const SendKind kind = i < c.storedRemovals.size() ? SendKind::StoredRemoval
                                  : i < c.storedRemovals.size() + c.recordRemovals.size() ? SendKind::RecordRemoval
                                                                                          : SendKind::Rule;
            EXPECT_EQ(plan.KindOf(i), kind) << "send " << i;
        }
        EXPECT_TRUE(SameRules(plan.record, c.record));
        EXPECT_EQ(plan.changed, c.changed);
    }
}
