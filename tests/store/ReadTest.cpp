#include <windows.h>

#include <algorithm>

#include "store/StoredFile.h"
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
    rule.ruleType = ruleType;
    rule.remark = remark;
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
        int ruleLess = 0; // elements with none of the nine attributes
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
        {"item without attributes is no rule", "<IgnoreRule><item/><item RuleType=\"1\"/><x Other=\"1\"></x></IgnoreRule>",
         {Rule(L"1")}, 0, 2},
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

        store::ReadStoredFile(target, rules);

        IgnoreRuleVector expected = {kAlreadyThere};
        expected.insert(expected.end(), c.rules.begin(), c.rules.end());
        EXPECT_TRUE(SameRules(rules, expected));
        Messages logged = {{LOG_LEVEL_INFO, kEnter}};
        if (c.ruleLess)
            logged.push_back({LOG_LEVEL_ERROR, L"The local policy XML file holds <" + std::to_wstring(c.ruleLess) +
                                                   L"> elements with none of the nine rule attributes; they are no "
                                                   L"rules, path=" + target});
        logged.insert(logged.end(), c.childless, {LOG_LEVEL_ERROR, L"pElem==NULL"});
        logged.push_back({LOG_LEVEL_INFO, kDone});
        EXPECT_EQ(Logged(), logged);
    }
}

// Only a missing file is a first start. Any other that does not read as the
// layout has it is damaged: kept aside once, and whatever complete rule
// elements its bytes hold stand as the stored policy.
TEST_F(ReadTest, MissingIsAFirstStartAndEveryOtherFailureIsDamage)
{
    const std::string item = "<item RuleType=\"2\" FileName=\"C:\\a\" />";
    struct Case {
        const char* label;
        const char* bytes; // null: no file; "/": a folder at the path
        std::wstring reason;
        IgnoreRuleVector salvaged;
        bool rootless = false;
        bool keptAside = true;
    };
    const IgnoreRuleVector a = {MakeRule(L"2", L"C:\\a", L"", L"", L"", L"", L"", L"", L"")};
    const std::vector<Case> cases = {
        {"folder at the path", "/", L"Failed to open file, errcode=5", {}, false, false},
        {"empty", "", L"Error document empty.", {}},
        {"blanks only", " \r\n\t", L"Error document empty.", {}},
        {"unparsable", "<IgnoreRule><item RuleType=\"1\" </IgnoreRule>", L"Error reading Attributes. (row 1, column 32)", {}},
        {"unclosed root", "<IgnoreRule><item RuleType=\"2\" FileName=\"C:\\a\" />", L"Error reading Element value.", a},
        {"declaration only", kDeclaration, L"No element in the document", {}, true},
        {"comment only", "<!-- <item RuleType=\"2\" FileName=\"C:\\a\" /> -->", L"No element in the document", {}, true},
        {"rules one level deeper",
         "<IgnoreRule><group><item RuleType=\"2\" FileName=\"C:\\a\" /></group></IgnoreRule>",
         L"<1> elements bear none of the nine rule attributes but hold elements of their own", a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestFolder place;
        const std::wstring path = place.File(kFileName);
        if (std::string(c.bytes) == "/")
            ::CreateDirectoryW(path.c_str(), nullptr);
        else
            WriteBytes(path, c.bytes);
        testhost::RecordingBus::Reset();
        IgnoreRuleVector rules = {kAlreadyThere};

        EXPECT_EQ(store::ReadStoredFile(path, rules), store::RuleFileVerdict::Damaged);

        IgnoreRuleVector expected = {kAlreadyThere};
        expected.insert(expected.end(), c.salvaged.begin(), c.salvaged.end());
        EXPECT_TRUE(SameRules(rules, expected));
        const Messages logged = Logged();
        Messages head = {{LOG_LEVEL_INFO, kEnter}};
        if (c.rootless)
            head.push_back({LOG_LEVEL_ERROR, L"pRoot==NULL"});
        head.push_back({LOG_LEVEL_ERROR, L"The local policy XML file is damaged, path=" + path + L": " + c.reason});
        ASSERT_EQ(logged.size(), head.size() + 2);
        EXPECT_EQ(Messages(logged.begin(), logged.begin() + head.size()), head);
        const std::vector<std::wstring> names = place.Names();
        if (c.keptAside) {
            ASSERT_EQ(names.size(), 2u);
            EXPECT_EQ(names[1].rfind(L"IgnoreRuleFile.xml.damaged-", 0), 0u);
            EXPECT_EQ(ReadBytes(place.File(names[1])), c.bytes);
            EXPECT_EQ(logged[head.size()], std::make_pair(uint32_t{LOG_LEVEL_ERROR},
                                                          L"The damaged file is kept as " + place.File(names[1])));
            EXPECT_EQ(logged.back(),
                      std::make_pair(uint32_t{LOG_LEVEL_ERROR},
                                     L"Salvaged <" + std::to_wstring(c.salvaged.size()) + L"> rules from " + path +
                                         L"; rules it named beyond them may remain in the engine"));
        } else {
            EXPECT_EQ(names.size(), 1u);
            EXPECT_EQ(logged[head.size()].second.rfind(L"The damaged file " + path + L" cannot be kept aside, errcode=", 0), 0u);
        }
    }

    // A first start: no file at all.
    testhost::RecordingBus::Reset();
    IgnoreRuleVector rules = {kAlreadyThere};
    EXPECT_EQ(store::ReadStoredFile(target, rules), store::RuleFileVerdict::Missing);
    EXPECT_TRUE(SameRules(rules, {kAlreadyThere}));
    EXPECT_EQ(Logged(), (Messages{{LOG_LEVEL_INFO, kEnter}, {LOG_LEVEL_INFO, L"Load XML failure! path=" + target}}));
}

// The same damage found again keeps no second copy; a later damage of the
// file keeps its own, and no copy is ever overwritten.
TEST_F(ReadTest, DamageIsKeptAsideOncePerDamage)
{
    WriteBytes(target, "<IgnoreRule><item RuleType=\"1\"");
    IgnoreRuleVector rules;
    store::ReadStoredFile(target, rules);
    store::ReadStoredFile(target, rules);
    ASSERT_EQ(folder.Names().size(), 2u);
    const std::wstring first = folder.Names()[1];
    const Messages logged = Logged();
    EXPECT_GE(std::count(logged.begin(), logged.end(),
                         std::make_pair(uint32_t{LOG_LEVEL_ERROR},
                                        L"The damaged file is kept as " + folder.File(first) + L" already")),
              1);

    ::Sleep(20);
    ASSERT_TRUE(store::WriteStoredFile(target, WorkedExample()));
    WriteBytes(target, "garbage");
    store::ReadStoredFile(target, rules);
    const std::vector<std::wstring> names = folder.Names();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(ReadBytes(folder.File(first)), "<IgnoreRule><item RuleType=\"1\"");
    EXPECT_TRUE(ReadBytes(folder.File(names[1])) == "garbage" || ReadBytes(folder.File(names[2])) == "garbage");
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
        store::RuleFileError error{L"stale", 9, 9};
        EXPECT_EQ(store::LoadRuleFile(path, rules, &error), c.ok);
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.row, c.row);
        EXPECT_EQ(error.column, c.column);
        EXPECT_TRUE(rules.empty());
    }

    WriteBytes(target, kWorkedExampleBytes);
    IgnoreRuleVector rules;
    EXPECT_TRUE(store::LoadRuleFile(target, rules, nullptr));
    EXPECT_TRUE(SameRules(rules, WorkedExample()));
    EXPECT_TRUE(testhost::RecordingBus::Records().empty()) << "the quiet reader logs nothing";
}
