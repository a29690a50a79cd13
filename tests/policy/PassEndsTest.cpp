// How a pass ended, as every host-side reader takes it from the module's
// summary line: its end and stored file decide, old texts before it do not,
// and a field the reader does not know is kept, not refused.
#include <gtest/gtest.h>

#include <string>

#include "standins/host/PassEnds.h"

namespace {

using testhost::PassEnd;

std::wstring Line(const std::wstring& end, const std::wstring& stored, const std::wstring& extra = L"")
{
    return L"Policy pass summary: end=" + end + L", removals sent=1/2, rules sent=3/4, left out=2, overlong=1, "
           L"no service=1, findings critical=0, high=1, medium=0, stored file=" + stored +
           L", record=written/kept, " + extra + L"waited=5 ms, took=7 ms";
}

struct EndCase {
    const char* what;
    std::wstring message;
    PassEnd end;
};

TEST(PassEnds, TheSummaryLineAloneEndsAPass)
{
    const EndCase cases[] = {
        {"completed and saved", Line(L"completed", L"changed-saved"), PassEnd::Changed},
        {"completed, the save failed", Line(L"completed", L"changed-not-saved"), PassEnd::NotSaved},
        {"completed, nothing to store", Line(L"completed", L"unchanged"), PassEnd::Unchanged},
        {"an empty policy", Line(L"empty", L"unchanged"), PassEnd::EmptyPolicy},
        {"stopped", Line(L"stopped", L"unchanged"), PassEnd::Stopped},
        {"abandoned after the change was found", Line(L"abandoned", L"changed-not-saved"), PassEnd::Abandoned},
        {"a field added later", Line(L"completed", L"changed-saved", L"history=3f2a, "), PassEnd::Changed},
        {"a piece without a name, which is no field", Line(L"completed", L"unchanged", L"extra=a, b, "),
         PassEnd::Unchanged},
        {"an end not known", Line(L"halted", L"unchanged"), PassEnd::None},
        {"a stored file not known", Line(L"completed", L"moved"), PassEnd::None},
        {"the stored file's older spelling, which its own rule cannot read", Line(L"completed", L"changed, saved"),
         PassEnd::None},
        {"the change line a pass logs before its save",
         L"Has change in the content of the ignore rule policy!", PassEnd::None},
        {"the thread's exit line before the summary", L"Policy setting thread exit, ret=0", PassEnd::None},
        {"the save's completion line, logged after a failed save too", L"Local policy XML file save completion!",
         PassEnd::None},
        {"the summary's text further in a line", L"x Policy pass summary: end=completed", PassEnd::None},
    };
    for (const EndCase& c : cases)
        EXPECT_EQ(testhost::PassEndOf(c.message), c.end) << c.what;
}

TEST(PassEnds, ReadsEveryField)
{
    const auto line = testhost::ParsePassSummary(Line(L"completed", L"changed-not-saved", L"history=3f2a, "));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->endName, L"completed");
    EXPECT_EQ(line->removals.sent, 1u);
    EXPECT_EQ(line->removals.of, 2u);
    EXPECT_EQ(line->rules.sent, 3u);
    EXPECT_EQ(line->rules.of, 4u);
    EXPECT_EQ(line->leftOut, 2u);
    EXPECT_EQ(line->storedFile, L"changed-not-saved");
    EXPECT_EQ(line->recordMade, L"written");
    EXPECT_EQ(line->recordLeft, L"kept");
    EXPECT_EQ(line->fields.at(L"left out"), L"2");
    EXPECT_EQ(line->fields.at(L"overlong"), L"1");
    EXPECT_EQ(line->fields.at(L"no service"), L"1");
    EXPECT_EQ(line->fields.at(L"findings critical"), L"0");
    EXPECT_EQ(line->fields.at(L"history"), L"3f2a");
    EXPECT_EQ(line->fields.at(L"took"), L"7 ms");
}

} // namespace
