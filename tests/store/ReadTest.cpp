#include <windows.h>

#include "store/LocalPolicyFile.h"
#include "tests/store/StoreTest.h"

using namespace storetest;
using testhost::MakeRule;

namespace {

constexpr wchar_t kEnter[] = L"Enter CAVIgnoreRulePolicy::ReadLocPlcXml()...";
constexpr wchar_t kDone[] = L"Read the local policy XML file to complete!";
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>";

class ReadTest : public StoreTest {};

IgnoreRuleItem Rule(const std::wstring& ruleType, const std::wstring& remark = L"")
{
    IgnoreRuleItem rule;
    rule.csRuleType = ruleType;
    rule.csRemark = remark;
    return rule;
}

const IgnoreRuleItem kAlreadyThere = AllFields(L"kept");

} // namespace

TEST_F(ReadTest, AcceptsWhatTinyXmlLoads)
{
    struct Case {
        const char* label;
        std::string bytes;
        IgnoreRuleVector rules;
        int childless = 0;
    };
    const std::string worked = kWorkedExampleBytes;
    std::string lfOnly, crOnly;
    for (char c : worked) {
        if (c != '\r')
            lfOnly += c;
        if (c != '\n')
            crOnly += c;
    }
    const std::vector<Case> cases = {
        {"as written", worked, WorkedExample()},
        {"byte-order mark", "\xEF\xBB\xBF" + worked, WorkedExample()},
        {"LF only", lfOnly, WorkedExample()},
        {"CR only", crOnly, WorkedExample()},
        {"no declaration", "<IgnoreRule><item RuleType=\"1\" /></IgnoreRule>", {Rule(L"1")}},
        {"letter case of attribute names",
         "<IgnoreRule><item ruletype=\"3\" REMARK=\"r\" fILENAME=\"f\" filebackup=\"1\" /></IgnoreRule>",
         {MakeRule(L"3", L"f", L"", L"", L"", L"", L"1", L"", L"r")}},
        {"first of two spellings counts", "<r><i Remark=\"first\" remark=\"second\" /></r>", {Rule(L"", L"first")}},
        {"other element names", "<Rules><rule RuleType=\"4\"/><x RuleType=\"5\"/></Rules>", {Rule(L"4"), Rule(L"5")}},
        {"several top-level elements",
         "<A><i RuleType=\"1\"/></A><!-- between --><B><i RuleType=\"2\"/><i RuleType=\"3\"/></B>",
         {Rule(L"1"), Rule(L"2"), Rule(L"3")}},
        {"childless top-level element among others", "<A/><B><i RuleType=\"2\"/></B><C></C>", {Rule(L"2")}, 2},
        {"extra attributes, text, comments and children",
         "<IgnoreRule>text<!-- c --><item Extra=\"x\" RuleType=\"1\" Remark=\"r\">inner<sub RuleType=\"9\"/></item>"
         "</IgnoreRule>",
         {Rule(L"1", L"r")}},
        {"item without attributes", "<IgnoreRule><item/></IgnoreRule>", {IgnoreRuleItem{}}},
        {"single quotes and references",
         std::string(kDeclaration) + "<r><i Remark='a&quot;b&#x4E2D;&#20013;&lt;&#x0D;' /></r>",
         {Rule(L"", L"a\"b\u4E2D\u4E2D<\r")}},
        {"declaration naming another encoding",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><r><i Remark=\"\xE4\xB8\xAD\" /></r>",
         {Rule(L"", L"\u4E2D")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteBytes(target, c.bytes);
        testhost::RecordingBus::Reset();
        IgnoreRuleVector rules = {kAlreadyThere};

        ReadLocPlcXml(target, rules);

        IgnoreRuleVector expected = {kAlreadyThere};
        expected.insert(expected.end(), c.rules.begin(), c.rules.end());
        ExpectSameRules(rules, expected);
        Messages logged = {{LOG_LEVEL_INFO, kEnter}};
        logged.insert(logged.end(), c.childless, {LOG_LEVEL_ERROR, L"pElem==NULL"});
        logged.push_back({LOG_LEVEL_INFO, kDone});
        EXPECT_EQ(Logged(), logged);
    }
}

TEST_F(ReadTest, FailuresLeaveTheListAndLogAsTheTableSays)
{
    const Messages loadFailure = {{LOG_LEVEL_INFO, kEnter}, {LOG_LEVEL_INFO, L"Load XML failure! path=" + target}};
    const Messages noRoot = {{LOG_LEVEL_INFO, kEnter}, {LOG_LEVEL_ERROR, L"pRoot==NULL"}};
    struct Case {
        const char* label;
        const char* bytes; // null: no file; "/": a folder at the path
        Messages logged;
    };
    const std::vector<Case> cases = {
        {"missing", nullptr, loadFailure},
        {"folder at the path", "/", loadFailure},
        {"empty", "", loadFailure},
        {"blanks only", " \r\n\t", loadFailure},
        {"unparsable", "<IgnoreRule><item RuleType=\"1\" </IgnoreRule>", loadFailure},
        {"unclosed root", "<IgnoreRule><item RuleType=\"1\" />", loadFailure},
        {"declaration only", kDeclaration, noRoot},
        {"comment only", "<!-- nothing -->", noRoot},
        {"root without children",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<IgnoreRule />\r\n",
         {{LOG_LEVEL_INFO, kEnter}, {LOG_LEVEL_ERROR, L"pElem==NULL"}, {LOG_LEVEL_INFO, kDone}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestFolder place;
        const std::wstring path = place.File(kFileName);
        if (c.bytes && std::string(c.bytes) == "/")
            ::CreateDirectoryW(path.c_str(), nullptr);
        else if (c.bytes)
            WriteBytes(path, c.bytes);
        testhost::RecordingBus::Reset();
        IgnoreRuleVector rules = {kAlreadyThere};

        ReadLocPlcXml(path, rules);

        ExpectSameRules(rules, {kAlreadyThere});
        Messages expected = c.logged;
        if (expected.size() == 2 && expected[1].first == LOG_LEVEL_INFO)
            expected[1].second = L"Load XML failure! path=" + path;
        EXPECT_EQ(Logged(), expected);
    }
}

TEST_F(ReadTest, QuietReaderTellsWhereTheFileIsBroken)
{
    struct Case {
        const char* label;
        const char* bytes; // null: no file
        bool ok;
        std::wstring message;
        int row;
        int column;
    };
    const std::vector<Case> cases = {
        {"missing", nullptr, false, L"Failed to open file, errcode=2", 0, 0},
        {"empty", "", false, L"Error document empty.", 0, 0},
        {"broken attribute", "<IgnoreRule>\r\n    <item RuleType=\"1\" Remark />\r\n</IgnoreRule>\r\n", false,
         L"Error reading Attributes.", 2, 31},
        {"declaration only", kDeclaration, false, L"No element in the document", 0, 0},
        {"empty list", "<IgnoreRule />", true, L"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestFolder place;
        const std::wstring path = place.File(kFileName);
        if (c.bytes)
            WriteBytes(path, c.bytes);
        IgnoreRuleVector rules;
        RuleFileError error{L"stale", 9, 9};
        EXPECT_EQ(LoadRuleFile(path, rules, &error), c.ok);
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.row, c.row);
        EXPECT_EQ(error.column, c.column);
        EXPECT_TRUE(rules.empty());
    }

    WriteBytes(target, kWorkedExampleBytes);
    IgnoreRuleVector rules;
    EXPECT_TRUE(LoadRuleFile(target, rules, nullptr));
    ExpectSameRules(rules, WorkedExample());
    EXPECT_TRUE(testhost::RecordingBus::Records().empty()) << "the quiet reader logs nothing";
}
