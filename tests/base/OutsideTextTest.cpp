// Outside text in a log line: nothing in it can end the line or start
// another, what needs nothing keeps every unit, and the reader's way back
// gives the text again.
#include <gtest/gtest.h>

#include <string>

#include "base/OutsideText.h"
#include "standins/host/LogUnescape.h"

namespace {

bool HasLineBreaker(const std::wstring& text)
{
    for (wchar_t c : text) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029)
            return true;
    }
    return false;
}

TEST(OutsideTextTest, EscapesWhatCouldBreakALineAndComesBack)
{
    struct Case {
        const char* what;
        std::wstring text;
        std::wstring escaped;
    };
    const Case cases[] = {
        {"a path keeps its backslashes", L"C:\\Program Files\\a b\\", L"C:\\Program Files\\a b\\"},
        {"non-ASCII keeps its units", L"D:\\\u4E2D\u6587\\r\u00E9sum\u00E9", L"D:\\\u4E2D\u6587\\r\u00E9sum\u00E9"},
        {"CR LF", L"a\r\nb", L"a\\x0D\\x0Ab"},
        {"NUL inside", std::wstring(L"a\0b", 3), L"a\\x00b"},
        {"TAB and ESC", L"\t\x1B[31m", L"\\x09\\x1B[31m"},
        {"DEL and C1, NEL among them", L"\x7F\x80\x85\x9F\xA0", L"\\x7F\\x80\\x85\\x9F\xA0"},
        {"the Unicode line and paragraph separators", L"a\u2028b\u2029", L"a\\u2028b\\u2029"},
        {"a backslash that would read as an escape", L"C:\\x0D\\users\\u2028\\xab", L"C:\\x5Cx0D\\users\\x5Cu2028\\x5Cxab"},
        {"a backslash and an escape's start without its digits", L"C:\\x\\u12\r\\x4", L"C:\\x\\u12\\x0D\\x4"},
        {"a backslash before an escaped unit", L"C:\\\r", L"C:\\\\x0D"},
        {"an escape's own text, spelled out", L"\\x5C", L"\\x5Cx5C"},
        {"a forged summary line",
         L"C:\\a\r\nAVIgnoreRulePolicy:Policy pass summary: end=completed, history=9:0000",
         L"C:\\a\\x0D\\x0AAVIgnoreRulePolicy:Policy pass summary: end=completed, history=9:0000"},
        {"empty", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring escaped = EscapeOutsideText(c.text);
        EXPECT_EQ(escaped, c.escaped);
        EXPECT_FALSE(HasLineBreaker(escaped));
        EXPECT_EQ(testhost::UnescapeLogText(escaped), c.text);
        // The form a log call takes gives the same text.
        EXPECT_EQ(std::wstring(OutsideText(c.text)), c.escaped);
        EXPECT_EQ(std::wstring(OutsideText(c.text).c_str()), c.escaped.substr(0, c.escaped.find(L'\0')));
    }
}

TEST(OutsideTextTest, ClearTextIsTheCallersOwnUnits)
{
    // No copy for the lines a pass writes for every rule.
    const std::wstring clear = L"C:\\Rules\\r1";
    EXPECT_EQ(OutsideText(clear).c_str(), clear.c_str());
    EXPECT_EQ(OutsideText(static_cast<const wchar_t*>(nullptr)).c_str(), std::wstring());
}

TEST(OutsideTextTest, TheWayBackLeavesWhatIsNoEscapeAsItIs)
{
    // Backslashes the module never wrote as escapes: a cut escape, a
    // digit that is no hex.
    for (const std::wstring text : {L"\\x", L"\\x4", L"\\xG1", L"\\u202", L"\\u20Z8", L"a\\"})
        EXPECT_EQ(testhost::UnescapeLogText(text), text);
}

} // namespace
