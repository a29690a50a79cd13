// A findings mask read back as its checks: every reader of the review
// takes its findings this way, so a bit lost or invented here is lost or
// invented in the log, the history and the tool alike.
#include <gtest/gtest.h>

#include <string>

#include "review/Review.h"

namespace review {
namespace {

std::wstring Ids(uint32_t checks)
{
    std::wstring ids;
    for (const Check& check : FlaggedChecks(checks))
        ids += (ids.empty() ? L"" : L" ") + std::wstring(check.id);
    return ids;
}

std::wstring AllIds()
{
    std::wstring ids;
    for (const Check& check : Checks())
        ids += (ids.empty() ? L"" : L" ") + std::wstring(check.id);
    return ids;
}

TEST(FlaggedChecksTest, YieldsTheChecksOfTheSetBitsInTableOrder)
{
    const uint32_t last = 1u << (Checks().size() - 1);
    const uint32_t pastTable = Checks().size() < 32 ? ~0u << Checks().size() : 0;
    const std::wstring lastId = Checks().back().id;
    const struct {
        const char* what;
        uint32_t checks;
        std::wstring ids;
    } cases[] = {
        {"no finding", 0, L""},
        {"the first check", 1u, L"drive-root"},
        {"the last check", last, lastId},
        {"set bits far apart, in table order", last | 0x11u, L"drive-root windows-folder " + lastId},
        {"bits past the table name nothing", pastTable, L""},
        {"bits past the table beside a finding", pastTable | 2u, L"match-all"},
        {"every bit", ~0u, AllIds()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ids(c.checks), c.ids) << c.what;
}

} // namespace
} // namespace review
