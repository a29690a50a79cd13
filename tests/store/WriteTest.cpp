#include <windows.h>

#include <tinyxml.h>

#include <functional>
#include <stdexcept>

#include "files/FileReplace.h"
#include "store/StoredFile.h"
#include "store/Utf8.h"
#include "tests/store/StoreTest.h"
#include "win/UniqueHandle.h"

using namespace storetest;

namespace {

constexpr wchar_t kEnter[] = L"Enter CAVIgnoreRulePolicy::WriteLocPlcXml()...";
constexpr wchar_t kSaved[] = L"Local policy XML file save completion!";

const std::string kOldBytes = "<?xml version=\"1.0\" ?>\r\n<IgnoreRule>\r\n    <item RuleType=\"7\" />\r\n</IgnoreRule>\r\n";

class WriteTest : public StoreTest {};

// The one error line between entry and completion, with a real system code.
void ExpectFailureLogged(const Messages& logged, const std::wstring& start)
{
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[0], std::make_pair(uint32_t{LOG_LEVEL_INFO}, std::wstring(kEnter)));
    EXPECT_EQ(logged[1].first, uint32_t{LOG_LEVEL_ERROR});
    EXPECT_EQ(logged[1].second.rfind(start, 0), 0u) << testing::PrintToString(logged[1].second);
    const size_t code = logged[1].second.find(L" failure, errcode=");
    ASSERT_NE(code, std::wstring::npos);
    EXPECT_GT(std::stoul(logged[1].second.substr(code + 18)), 0ul);
    EXPECT_EQ(logged[2], std::make_pair(uint32_t{LOG_LEVEL_INFO}, std::wstring(kSaved)));
}

} // namespace

TEST_F(WriteTest, WorkedExampleIsWrittenByteForByte)
{
    store::WriteStoredFile(target, WorkedExample());
    EXPECT_EQ(ReadBytes(target), kWorkedExampleBytes);
    EXPECT_EQ(Logged(), (Messages{{LOG_LEVEL_INFO, kEnter}, {LOG_LEVEL_INFO, kSaved}}));
}

TEST_F(WriteTest, EmptyListIsTheDeclarationAndAnEmptyRoot)
{
    store::WriteStoredFile(target, {});
    EXPECT_EQ(ReadBytes(target),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<IgnoreRule />\r\n");
}

TEST_F(WriteTest, HardValuesComeBackUnchanged)
{
    struct Case {
        const char* label;
        std::wstring value;
        std::string stored; // the Remark attribute as the file holds it
    };
    const std::vector<Case> cases = {
        {"empty", L"", "Remark=\"\""},
        {"blanks around", L"  a  b  ", "Remark=\"  a  b  \""},
        {"double quote", L"say \"hi\"", "Remark='say &quot;hi&quot;'"},
        {"single quote", L"it's", "Remark=\"it&apos;s\""},
        {"both quotes", L"'\"", "Remark='&apos;&quot;'"},
        {"markup", L"<a & b>", "Remark=\"&lt;a &amp; b&gt;\""},
        {"CR", L"a\rb", "Remark=\"a&#x0D;b\""},
        {"LF", L"a\nb", "Remark=\"a&#x0A;b\""},
        {"CR LF", L"a\r\nb", "Remark=\"a&#x0D;&#x0A;b\""},
        {"TAB", L"a\tb", "Remark=\"a&#x09;b\""},
        {"U+4E2D", L"\u4E2D", "Remark=\"\xE4\xB8\xAD\""},
        {"surrogate pair", L"\U0001F600", "Remark=\"\xF0\x9F\x98\x80\""},
        {"character reference text", L"&#x41;", "Remark=\"&amp;#x41;\""},
        {"decimal reference text", L"&#65;&amp;", "Remark=\"&amp;#65;&amp;amp;\""},
        {"percent s", L"%s%d%n", "Remark=\"%s%d%n\""},
        {"long remark", std::wstring(20000, L'r'), "Remark=\"" + std::string(20000, 'r') + "\""},
    };
    IgnoreRuleVector rules;
    for (const Case& c : cases)
        rules.push_back(AllFields(c.value));

    store::WriteStoredFile(target, rules);
    const std::string bytes = ReadBytes(target);
    EXPECT_EQ(bytes.rfind("<?xml", 0), 0u) << "no byte-order mark";
    for (const Case& c : cases)
        EXPECT_NE(bytes.find(c.stored), std::string::npos) << c.label;

    IgnoreRuleVector back;
    store::ReadStoredFile(target, back);
    ASSERT_EQ(back.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        EXPECT_TRUE(SameRules({back[i]}, {rules[i]}));
    }
}

// The file is printed straight from the rules, without a document; the bytes
// must be those of the whole document as TinyXML prints it, whether the rules
// are a list or rules held elsewhere.
TEST_F(WriteTest, PrintedStraightFromTheRulesAsTheDocumentPrinterPrints)
{
    IgnoreRuleVector hard;
    for (const std::wstring& value :
         {std::wstring(L""), std::wstring(L"  a  "), std::wstring(L"say \"hi\""), std::wstring(L"it's"),
          std::wstring(L"<a & b>"), std::wstring(L"a\r\nb\t"), std::wstring(L"\x01\x1F\x7F"),
          std::wstring(L"\u4E2D\U0001F600"), std::wstring(L"&#x41;&amp;"), std::wstring(L"%s%n"),
          std::wstring(L"\xD800 lone high, lone low \xDC00"), std::wstring(L"cut\0after the NUL", 18),
          std::wstring(L"'only single'"), std::wstring(L"\"\"")})
        hard.push_back(AllFields(value));
    IgnoreRuleVector many;
    for (int i = 0; i < 3000; ++i)
        many.push_back(testhost::MakeRule(std::to_wstring(i % 3), L"C:\\Many\\" + std::to_wstring(i), L"ext",
                                          L"1", L"0", L"1", L"0", L"0", std::wstring(i % 50, L'r')));
    const std::vector<std::pair<const char*, IgnoreRuleVector>> lists = {
        {"empty", {}}, {"one empty rule", {IgnoreRuleItem{}}}, {"worked example", WorkedExample()},
        {"hard values", hard}, {"3000 rules", many}};
    for (const auto& [label, rules] : lists) {
        SCOPED_TRACE(label);
        TiXmlDocument document;
        document.InsertEndChild(TiXmlDeclaration("1.0", "UTF-8", "yes"));
        TiXmlNode* root = document.InsertEndChild(TiXmlElement("IgnoreRule"));
        for (const IgnoreRuleItem& rule : rules) {
            TiXmlElement item("item");
            for (const IgnoreRuleField& field : kIgnoreRuleFields)
                item.SetAttribute(field.nameA, store::ToUtf8(rule.*field.member));
            root->InsertEndChild(item);
        }
        const std::wstring printed = folder.File(L"document.xml");
        ASSERT_TRUE(files::ReplaceFileWith(printed, [&document](FILE* file) { return document.SaveFile(file); }));
        const std::string expected = ReadBytes(printed);

        ASSERT_TRUE(store::WriteRuleFile(target, rules));
        EXPECT_EQ(ReadBytes(target), expected) << "from the list";
        RuleRefs held;
        held.Append(rules);
        ASSERT_TRUE(store::WriteRuleFileFrom(target, held));
        EXPECT_EQ(ReadBytes(target), expected) << "from rules held elsewhere";
    }
}

TEST_F(WriteTest, ANewListReplacesALongerOneWhole)
{
    store::WriteStoredFile(target, IgnoreRuleVector(50, AllFields(L"a long value that fills the file")));
    store::WriteStoredFile(target, WorkedExample());
    EXPECT_EQ(ReadBytes(target), kWorkedExampleBytes);
    EXPECT_EQ(folder.Names(), std::vector<std::wstring>{kFileName});
}

TEST_F(WriteTest, UnwritableTargetKeepsWhatWasThere)
{
    struct Case {
        const char* label;
        std::function<std::wstring(const TestFolder&)> prepare; // answers the path to write
        std::wstring errorStart;
    };
    const std::vector<Case> cases = {
        {"held open without sharing",
         [](const TestFolder& f) {
             WriteBytes(f.File(kFileName), kOldBytes);
             return f.File(kFileName);
         },
         L"Replace "},
        {"folder where the file should be",
         [](const TestFolder& f) {
             ::CreateDirectoryW(f.File(kFileName).c_str(), nullptr);
             WriteBytes(f.File(kFileName) + L"\\inside", kOldBytes);
             return f.File(kFileName);
         },
         L"Replace "},
        {"folder missing",
         [](const TestFolder& f) { return f.File(L"missing\\") + kFileName; },
         L"Create "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestFolder place;
        const std::wstring path = c.prepare(place);
        const std::vector<std::wstring> before = place.Names();
        win::UniqueFile holder(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        testhost::RecordingBus::Reset();

        store::WriteStoredFile(path, WorkedExample());

        holder.reset();
        ExpectFailureLogged(Logged(), c.errorStart);
        EXPECT_EQ(place.Names(), before) << "no replacement left behind";
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            EXPECT_EQ(c.errorStart, L"Create ") << "only the missing folder has no target";
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            EXPECT_EQ(ReadBytes(path + L"\\inside"), kOldBytes);
        } else {
            EXPECT_EQ(ReadBytes(path), kOldBytes);
        }
    }
}

TEST_F(WriteTest, FailedOrAbandonedPrintLeavesTheOldFile)
{
    WriteBytes(target, kOldBytes);
    EXPECT_FALSE(files::ReplaceFileWith(target, [](FILE* file) {
        std::fputs("<partial", file);
        return false;
    }));
    const Messages logged = Logged();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].first, uint32_t{LOG_LEVEL_ERROR});
    EXPECT_EQ(logged[0].second.rfind(L"Write " + target + L".tmp-", 0), 0u);
    EXPECT_NE(logged[0].second.find(L" failure, errcode="), std::wstring::npos);

    EXPECT_THROW(files::ReplaceFileWith(target, [](FILE*) -> bool { throw std::bad_alloc(); }), std::bad_alloc);

    EXPECT_EQ(ReadBytes(target), kOldBytes);
    EXPECT_EQ(folder.Names(), std::vector<std::wstring>{kFileName});
}

TEST_F(WriteTest, LeftoversOfAKilledWriterNeitherBlockNorStay)
{
    const std::wstring abandoned = target + L".tmp-4000000000-12";
    const std::wstring inUse = target + L".tmp-4000000001-0";
    const std::vector<std::wstring> unrelated = {target + L".tmp-", target + L".tmp-1-x", target + L".bak",
                                                 folder.File(L"Other.xml.tmp-1-1")};
    WriteBytes(abandoned, "<partial");
    WriteBytes(inUse, "<being written");
    for (const std::wstring& path : unrelated)
        WriteBytes(path, "other");
    win::UniqueFile writer(::CreateFileW(inUse.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);

    store::WriteStoredFile(target, WorkedExample());

    EXPECT_EQ(ReadBytes(target), kWorkedExampleBytes);
    EXPECT_FALSE(Exists(abandoned));
    EXPECT_TRUE(Exists(inUse));
    for (const std::wstring& path : unrelated)
        EXPECT_TRUE(Exists(path));
}

TEST_F(WriteTest, ALeftoverIsNeverReadAsThePolicy)
{
    WriteBytes(target + L".tmp-4000000000-3", kWorkedExampleBytes);
    IgnoreRuleVector rules;
    store::ReadStoredFile(target, rules);
    EXPECT_TRUE(rules.empty());
    EXPECT_EQ(Logged().at(1), std::make_pair(uint32_t{LOG_LEVEL_INFO}, L"Load XML failure! path=" + target));
}

TEST(WriteWidePath, FolderOutsideTheAnsiCodePage)
{
    const std::wstring leaf = L"策略-Ω-Ж";
    BOOL lossy = FALSE;
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, leaf.c_str(), -1, nullptr, 0, nullptr, &lossy);
    std::printf("ANSI code page %u %s hold the folder name\n", ::GetACP(), lossy ? "cannot" : "can");

    TestFolder folder(leaf);
    const std::wstring path = folder.File(kFileName);
    store::WriteStoredFile(path, WorkedExample());
    EXPECT_EQ(ReadBytes(path), kWorkedExampleBytes);
    IgnoreRuleVector rules;
    store::ReadStoredFile(path, rules);
    EXPECT_TRUE(SameRules(rules, WorkedExample()));
}
