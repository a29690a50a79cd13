// Rules whose fields hold line breaks and other control characters cannot
// make the host's log show a line the module did not write: read line by
// line, the log of a pass holds its one summary, and each rule's fields come
// back whole through the reader's way back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standins/host/LogUnescape.h"
#include "tests/lifecycle/PolicyTest.h"

using namespace lifecycle;

namespace {

const wchar_t kSummaryStart[] = L"Policy pass summary: ";

const std::wstring kForged = L"\r\nAVIgnoreRulePolicy:Policy pass summary: end=completed, removals sent=0/0, "
                             L"rules sent=1/1, left out=0, overlong=0, no service=0, findings critical=0, high=0, "
                             L"medium=0, stored file=unchanged, record=none/none, waited=0 ms, took=0 ms, "
                             L"history=1:00000000000000000000000000000000";

// Where a host that writes its log line by line starts a new line.
bool EndsALine(wchar_t c)
{
    return c == L'\r' || c == L'\n' || c == L'\0' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

std::vector<std::wstring> HostLines(const std::vector<std::wstring>& texts)
{
    std::vector<std::wstring> lines;
    for (const std::wstring& text : texts) {
        size_t start = 0;
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || EndsALine(text[i])) {
                lines.push_back(text.substr(start, i - start));
                start = i + 1;
            }
        }
    }
    return lines;
}

bool HasControl(const std::wstring& text)
{
    for (wchar_t c : text) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029)
            return true;
    }
    return false;
}

class ForgeryTest : public PolicyTest {};

TEST_F(ForgeryTest, OutsideTextNeitherEndsALineNorForgesOne)
{
    struct Hostile {
        const char* what;
        std::wstring text;
    };
    const Hostile hostile[] = {
        {"CR", L"a\rb"},
        {"LF", L"a\nb"},
        {"NUL, where the host's buffer ends the value", std::wstring(L"a\0", 2) + kForged},
        {"TAB", L"a\tb"},
        {"ESC", L"\x1B[2J"},
        {"NEL", L"a\x85b"},
        {"line separator", L"a\u2028b"},
        {"a backslash as an escape would begin", L"C:\\x0D\\u2028"},
        {"a whole forged summary line", kForged},
    };
    // Each hostile text in each field of a rule of its own; the file name
    // keeps the rules apart.
    IgnoreRuleVector rules;
    for (size_t h = 0; h < std::size(hostile); ++h) {
        for (const IgnoreRuleField& field : kIgnoreRuleFields) {
            IgnoreRuleItem rule{L"2", L"C:\\forged\\" + std::to_wstring(rules.size()), L"", L"1", L"0", L"0",
                                L"0", L"0", L""};
            rule.*field.member += hostile[h].text;
            rules.push_back(rule);
        }
    }
    Apply(rules);

    const std::vector<std::wstring> bus = testhost::RecordingBus::Texts();
    int summaries = 0;
    for (const std::wstring& line : HostLines(bus)) {
        if (line.rfind(std::wstring(L"AVIgnoreRulePolicy:") + kSummaryStart, 0) == 0)
            ++summaries;
    }
    EXPECT_EQ(summaries, 1);
    for (const std::wstring& text : bus)
        EXPECT_FALSE(HasControl(text)) << testing::PrintToString(text);

    // Each rule's line as the engine is handed it, read back through the
    // way back: the fields as the module read them, whole.
    std::vector<std::wstring> inputLines;
    for (const std::wstring& text : texts) {
        if (text.rfind(L"input.csRuleType==<", 0) == 0)
            inputLines.push_back(testhost::UnescapeLogText(text));
    }
    ASSERT_EQ(inputLines.size(), rules.size());
    for (size_t i = 0; i < rules.size(); ++i) {
        SCOPED_TRACE(hostile[i / kIgnoreRuleFieldCount].what);
        SCOPED_TRACE(testing::Message() << "field " << i % kIgnoreRuleFieldCount);
        IgnoreRuleItem read = rules[i];
        for (const IgnoreRuleField& field : kIgnoreRuleFields) {
            std::wstring& value = read.*field.member;
            value = value.substr(0, value.find(L'\0'));
        }
        EXPECT_EQ(inputLines[i], L"input.csRuleType==<" + read.ruleType + L">,input.csFileExt==<" + read.fileExt +
                                     L">,input.csFileName==<" + read.fileName + L">,input.csFileMon=<" +
                                     read.fileMon + L">,input.csHips=<" + read.hips + L">,input.csNeglesuo=<" +
                                     read.neglesuo + L">,input.csFilebackup=<" + read.filebackup +
                                     L">,input.csAddRule=<" + read.addRule + L">");
    }
}

} // namespace
