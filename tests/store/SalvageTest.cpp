// What is read back of a rule file that does not load: every complete
// element with one of the nine attributes, nothing else, in one pass.
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>

#include "store/StoredFile.h"
#include "store/Salvage.h"
#include "tests/store/StoreTest.h"
#include "win/UniqueHandle.h"

using namespace storetest;
using testhost::MakeRule;

namespace {

IgnoreRuleItem Named(const std::wstring& fileName, const std::wstring& ruleType = L"2")
{
    IgnoreRuleItem rule;
    rule.ruleType = ruleType;
    rule.fileName = fileName;
    return rule;
}

std::string Utf16(const std::string& ascii, bool bigEndian, bool mark)
{
    std::string out;
    if (mark)
        out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        if (bigEndian) {
            out += '\0';
            out += c;
        } else {
            out += c;
            out += '\0';
        }
    }
    return out;
}

size_t PeakWorkingSet()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    return ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters)) ? counters.PeakWorkingSetSize
                                                                                        : 0;
}

const std::string kItem = "<item RuleType=\"2\" FileName=\"C:\\a\" />";

} // namespace

TEST(SalvageTest, FindsCompleteRuleElementsAndNothingElse)
{
    const std::string worked = kWorkedExampleBytes;
    const std::string cut = worked.substr(0, worked.find("<item RuleType=\"2\"") + 40);
    std::string nul = worked;
    nul[nul.find("report.log")] = '\0';
    IgnoreRuleItem nulRule = WorkedExample()[1];
    nulRule.fileName = L"D:\\Data\\\xFFFD" L"eport.log";
    struct Case {
        const char* label;
        std::string bytes;
        IgnoreRuleVector rules;
    };
    const std::vector<Case> cases = {
        {"as written", worked, WorkedExample()},
        {"UTF-8 mark", "\xEF\xBB\xBF" + worked, WorkedExample()},
        {"UTF-16 little-endian with a mark", Utf16(worked, false, true), WorkedExample()},
        {"UTF-16 big-endian with a mark", Utf16(worked, true, true), WorkedExample()},
        {"UTF-16 little-endian without a mark", Utf16(worked, false, false), WorkedExample()},
        {"cut in the middle of an item", cut, {WorkedExample()[0]}},
        {"NUL inside a value reads as U+FFFD", nul, {WorkedExample()[0], nulRule}},
        {"rules one level deeper", "<IgnoreRule><g><g>" + kItem + "</g></g></IgnoreRule>", {Named(L"C:\\a")}},
        {"no rule attributes is no rule", "<IgnoreRule><item/><item Other=\"1\"/></IgnoreRule>", {}},
        {"commented out", "<r><!-- " + kItem + " -- -> --><i RuleType=\"3\"/></r>", {Named(L"", L"3")}},
        {"a '<' inside a value starts anew", "<i FileName=\"C:\\b" + kItem + "\"/>", {Named(L"C:\\a")}},
        {"broken tags around", "<a b=\"1\" c><i RuleType=3/>< i RuleType=\"4\"/>" + kItem + "<i RuleType=\"5\"",
         {Named(L"C:\\a")}},
        {"letter case, quotes, references, each FileName spelling",
         "<i filename='C:\\&amp;&lt;&quot;&#x4E2D;&#20013;&#x1F600;&bogus;' FILENAME=\"second\" Remark=\"a\r\nb\" />",
         {MakeRule(L"", L"C:\\&<\"\u4E2D\u4E2D\U0001F600&bogus;", L"", L"", L"", L"", L"", L"", L"a\nb"),
          MakeRule(L"", L"second", L"", L"", L"", L"", L"", L"", L"a\nb")}},
        {"UTF-8 text", "<i FileName=\"D:\\\xE4\xB8\xAD\"/>", {Named(L"D:\\\u4E2D", L"")}},
        {"garbage", std::string("\x01\xFF<<\"=>/>'\x80\x00<!--", 16), {}},
        {"empty", "", {}},
        {"one byte", "<", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        IgnoreRuleVector rules = {AllFields(L"kept")};
        const store::SalvageOutcome outcome = store::SalvageRulesFromBytes(c.bytes, rules);
        EXPECT_EQ(outcome.rules, c.rules.size());
        EXPECT_FALSE(outcome.stoppedAtLimit);
        IgnoreRuleVector expected = {AllFields(L"kept")};
        expected.insert(expected.end(), c.rules.begin(), c.rules.end());
        EXPECT_TRUE(SameRules(rules, expected));
    }
}

// An element start from which a FileName can be read whole yields a rule,
// whatever else in it is broken; one that names no path yields none.
TEST(SalvageTest, BrokenElementsStillYieldEveryFileNameTheyHold)
{
    const auto rule = [](const std::wstring& fileName, const std::wstring& fileExt, const std::wstring& remark) {
        return MakeRule(L"1", fileName, fileExt, L"", L"", L"", L"", L"", remark);
    };
    struct Case {
        const char* label;
        std::string bytes;
        IgnoreRuleVector rules;
    };
    const std::vector<Case> cases = {
        {"NUL in another value", std::string("<item RuleType=\"1\" FileName=\"C:\\a\" FileExt=\"\0\" />", 48),
         {rule(L"C:\\a", L"\xFFFD", L"")}},
        {"NUL in every value",
         std::string("<item RuleType=\"1\" FileName=\"C:\\a\0\" FileExt=\"\0\" Remark=\"\0\"/>", 59),
         {rule(L"C:\\a\xFFFD", L"\xFFFD", L"\xFFFD")}},
        {"NUL between attributes",
         std::string("<item RuleType=\"1\" FileName=\"C:\\a\"\0 FileExt=\"x\"/>", 49), {rule(L"C:\\a", L"x", L"")}},
        {"control bytes", "<item RuleType=\"1\" FileName=\"C:\\a\" FileExt=\"\x01\x1F\" />",
         {rule(L"C:\\a", L"\x01\x1F", L"")}},
        {"references that do not decode",
         "<item RuleType=\"1\" FileName=\"C:\\&bogus;&#xZZ;&#0;&#xD800;&\" />",
         {rule(L"C:\\&bogus;&#xZZ;&#0;&#xD800;&", L"", L"")}},
        {"bytes that are not UTF-8", "<item RuleType=\"1\" FileName=\"C:\\\xFF\xC3(\xE4\xB8\" Remark=\"\xC0\xAF\" />",
         {rule(L"C:\\\xFFFD\xFFFD(\xFFFD\xFFFD", L"", L"\xFFFD\xFFFD")}},
        {"another value cut by the end", "<item RuleType=\"1\" FileName=\"C:\\a\" Remark=\"cu",
         {rule(L"C:\\a", L"", L"cu")}},
        {"the tag cut by the end", "<item RuleType=\"1\" FileName=\"C:\\a\" Rem", {rule(L"C:\\a", L"", L"")}},
        {"a FileName cut by the end is not whole", "<item RuleType=\"1\" FileName=\"C:\\cu", {}},
        {"cut by the next element",
         "<item RuleType=\"1\" FileName=\"C:\\a\" Remark=\"x<item RuleType=\"1\" FileName=\"C:\\b\"/>",
         {rule(L"C:\\a", L"", L"x"), rule(L"C:\\b", L"", L"")}},
        {"attributes without value or quotes",
         "<item RuleType=\"1\" Hips FileName=\"C:\\a\" FileExt=log Remark=\"r\"/>",
         {MakeRule(L"1", L"C:\\a", L"", L"", L"", L"", L"", L"", L"r")}},
        {"junk inside the tag", "<item RuleType=\"1\" =\"x\" \"y FileName=\"C:\\a\" Remark=\"r\"/>",
         {rule(L"C:\\a", L"", L"r")}},
        {"a missing attribute", "<item FileName=\"C:\\a\"/>", {MakeRule(L"", L"C:\\a", L"", L"", L"", L"", L"", L"", L"")}},
        {"repeated attributes",
         "<item RuleType=\"1\" FileName=\"C:\\one\" FileExt=\"a\" FileName=\"C:\\two\" FileExt=\"b\" FileName=\"C:\\one\"/>",
         {rule(L"C:\\one", L"a", L""), rule(L"C:\\two", L"a", L"")}},
        {"UTF-16 with a NUL", Utf16("<item RuleType=\"1\" FileName=\"C:\\a\" FileExt=\"", false, true) +
                                  std::string("\0\0", 2) + Utf16("\"/>", false, false),
         {rule(L"C:\\a", L"\xFFFD", L"")}},
        {"broken without a FileName names no path", "<item RuleType=\"1\" FileExt=x Remark=\"r\"/><i RuleType=\"1\"",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        IgnoreRuleVector rules;
        const store::SalvageOutcome outcome = store::SalvageRulesFromBytes(c.bytes, rules);
        EXPECT_EQ(outcome.rules, c.rules.size());
        EXPECT_TRUE(SameRules(rules, c.rules)) << testing::PrintToString(rules.size());
        for (size_t i = 0; i < rules.size() && i < c.rules.size(); ++i)
            EXPECT_EQ(rules[i].fileName, c.rules[i].fileName) << i;
    }
}

// Whatever the damaged file holds, the salvaged rules fit the stored file's
// bound, so that storing them again makes a file the next start reads.
TEST(SalvageTest, SalvagedRulesAlwaysFitTheStoredFile)
{
    // Each Remark is stored as 65536 escapes of six bytes: about 170 such
    // rules fill a stored file.
    const std::string remark(store::kMaxSalvagedValueUnits + 10, '\x01');
    std::string bytes = "<IgnoreRule>";
    const size_t written = 200;
    for (size_t i = 0; i < written; ++i)
        bytes += "<item RuleType=\"2\" FileName=\"C:\\n" + std::to_string(i) + "\" Remark=\"" + remark + "\" />";
    IgnoreRuleVector rules;
    const store::SalvageOutcome outcome = store::SalvageRulesFromBytes(bytes, rules);
    ASSERT_FALSE(rules.empty());
    EXPECT_LT(rules.size(), written);
    EXPECT_EQ(outcome.rules + outcome.leftOutForSize, written);
    EXPECT_EQ(outcome.cutValues, written);
    size_t stored = kRuleFileFrameBytes;
    for (const IgnoreRuleItem& rule : rules)
        stored += StoredRuleBytes(rule);
    EXPECT_LE(stored, size_t(kMaxRuleFileBytes));
    EXPECT_GT(stored + StoredRuleBytes(rules.back()), size_t(kMaxRuleFileBytes)) << "no more would have fitted";
    EXPECT_EQ(rules.back().fileName, L"C:\\n" + std::to_wstring(rules.size() - 1)) << "in file order";

    TestFolder place;
    const std::wstring path = place.File(kFileName);
    ASSERT_TRUE(store::WriteRuleFile(path, rules));
    IgnoreRuleVector back;
    store::RuleFileError error;
    EXPECT_TRUE(store::LoadRuleFile(path, back, &error)) << testing::PrintToString(error.message);
    EXPECT_EQ(back.size(), rules.size());
}

TEST(SalvageTest, LongValuesAreCutAndChunkBordersDoNotMatter)
{
    IgnoreRuleVector rules;
    store::SalvageRulesFromBytes("<i Remark=\"" + std::string(store::kMaxSalvagedValueUnits + 10, 'x') + "\"/>", rules);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].remark, std::wstring(store::kMaxSalvagedValueUnits, L'x'));

    // Items across every position of a 64 KiB read, in both encodings.
    TestFolder place;
    const std::wstring path = place.File(kFileName);
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "UTF-16" : "UTF-8");
        std::string text;
        IgnoreRuleVector expected;
        for (int i = 0; text.size() < (wide ? 80000u : 160000u); ++i) {
            const std::wstring name = L"C:\\n" + std::to_wstring(i);
            text += "<item RuleType=\"2\" FileName=\"C:\\n" + std::to_string(i) + "\" />";
            expected.push_back(Named(name));
        }
        WriteBytes(path, wide ? Utf16(text, false, true) : text);
        rules.clear();
        const store::SalvageOutcome outcome = store::SalvageRules(path, rules);
        EXPECT_EQ(outcome.readError, 0u);
        EXPECT_TRUE(SameRules(rules, expected));
    }

    rules.clear();
    EXPECT_EQ(store::SalvageRules(place.File(L"none.xml"), rules).readError, unsigned(ERROR_FILE_NOT_FOUND));
}

// A file past 2 GiB (sparse, so it costs no disk) with rules at both ends,
// and a file of pure tag starts: one pass each, bounded memory. Prints the
// figures.
TEST(SalvageTest, HugeAndHostileFilesInOnePass)
{
    TestFolder place;
    const std::wstring path = place.File(kFileName);
    {
        const win::UniqueFile file(
            ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
        DWORD written = 0;
        const std::string head = "<IgnoreRule>" + kItem;
        ASSERT_TRUE(::WriteFile(file.get(), head.data(), static_cast<DWORD>(head.size()), &written, nullptr));
        LARGE_INTEGER offset;
        offset.QuadPart = (2LL << 30) + 4096;
        ASSERT_TRUE(::SetFilePointerEx(file.get(), offset, nullptr, FILE_BEGIN));
        const std::string tail = "<i RuleType=\"1\" FileName=\"E:\\far\" FileExt=\"log\"/></IgnoreRule>";
        ASSERT_TRUE(::WriteFile(file.get(), tail.data(), static_cast<DWORD>(tail.size()), &written, nullptr));
    }
    const size_t peakBefore = PeakWorkingSet();
    auto start = std::chrono::steady_clock::now();
    IgnoreRuleVector rules;
    const store::SalvageOutcome outcome = store::SalvageRules(path, rules);
    const double hugeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(outcome.readError, 0u);
    EXPECT_TRUE(
        SameRules(rules, {Named(L"C:\\a"), MakeRule(L"1", L"E:\\far", L"log", L"", L"", L"", L"", L"", L"")}));
    const size_t peakGrowth = PeakWorkingSet() - peakBefore;
    EXPECT_LT(peakGrowth, 64u << 20) << "memory must not grow with the file";

    std::string hostile;
    for (int i = 0; i < (1 << 20); ++i)
        hostile += "<a b=\"<";
    hostile += kItem;
    start = std::chrono::steady_clock::now();
    rules.clear();
    store::SalvageRulesFromBytes(hostile, rules);
    const double hostileMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(rules.size(), 1u);
    std::printf("salvage: 2 GiB + 4 KiB sparse file %.0f ms, peak working set growth %u KiB; "
                "%u KiB of broken tags %.0f ms\n",
                hugeMs, static_cast<unsigned>(peakGrowth >> 10), static_cast<unsigned>(hostile.size() >> 10),
                hostileMs);
}
