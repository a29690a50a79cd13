#include <windows.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "base/BusCallback.h"
#include "base/Log.h"
#include "standins/host/BusCall.h"
#include "standins/host/RecordingBus.h"
#include "tests/policy/FailingAllocator.h"

using testhost::RecordingBus;

namespace {

// Wine raises only the ANSI debug-print exception for OutputDebugStringW.
std::mutex g_debugLock;
std::vector<std::string> g_debugTexts;

LONG CALLBACK CatchDebugPrint(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode == 0x40010006 /* DBG_PRINTEXCEPTION_C */ && record->NumberParameters >= 2) {
        const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
        std::lock_guard<std::mutex> guard(g_debugLock);
        g_debugTexts.emplace_back(text ? text : "");
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

class LogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_handler = ::AddVectoredExceptionHandler(1, CatchDebugPrint); }
    static void TearDownTestSuite() { ::RemoveVectoredExceptionHandler(s_handler); }
    void SetUp() override
    {
        RecordingBus::Reset();
        std::lock_guard<std::mutex> guard(g_debugLock);
        g_debugTexts.clear();
    }
    static std::vector<std::string> DebugTexts()
    {
        std::lock_guard<std::mutex> guard(g_debugLock);
        return g_debugTexts;
    }
    static PVOID s_handler;
};
PVOID LogTest::s_handler = nullptr;

int __cdecl OtherBus(int, ...)
{
    return 0;
}

} // namespace

// Runs first (gtest keeps declaration order): nothing is installed yet.
TEST_F(LogTest, WithoutCallbackOnlyTheDebugOutputIsWritten)
{
    ASSERT_EQ(GetMainBusCallback(), nullptr);
    LogMessage(LOG_LEVEL_INFO, L"hello");
    EXPECT_TRUE(RecordingBus::Records().empty());
    EXPECT_EQ(DebugTexts(), std::vector<std::string>{"AVIgnoreRulePolicy:hello"});
}

TEST_F(LogTest, QueryThenWriteWithTheFixedRecordShape)
{
    SetMainBusCallback(RecordingBus::Callback());
    LogMessage(LOG_LEVEL_ERROR, L"Load %s failure, errcode=%u 中文");
    const auto records = RecordingBus::Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].code, 0x700003);
    EXPECT_EQ(records[0].moduleId, 0x90104);
    EXPECT_EQ(records[0].level, 0x80000u);
    EXPECT_EQ(records[1].code, 0x700002);
    EXPECT_EQ(records[1].moduleId, 0x90104);
    EXPECT_EQ(records[1].level, 0x80000u);
    EXPECT_EQ(records[1].sourcePath, "plugin/Log.h");
    EXPECT_EQ(records[1].line, 43);
    EXPECT_EQ(records[1].format, L"%s");
    // The text is the argument, never the format: "%s" arrives literally.
    EXPECT_EQ(records[1].text, L"AVIgnoreRulePolicy:Load %s failure, errcode=%u 中文");
}

TEST_F(LogTest, EmptyMessageIsThePrefixAlone)
{
    SetMainBusCallback(RecordingBus::Callback());
    LogMessage(LOG_LEVEL_INFO, L"");
    EXPECT_EQ(RecordingBus::Texts(), std::vector<std::wstring>{L"AVIgnoreRulePolicy:"});
    EXPECT_EQ(DebugTexts(), std::vector<std::string>{"AVIgnoreRulePolicy:"});
}

TEST_F(LogTest, DroppedRecordStillReachesTheDebugOutput)
{
    SetMainBusCallback(RecordingBus::Callback());
    RecordingBus::SetQueryAnswer(0);
    LogMessage(LOG_LEVEL_INFO, L"dropped");
    const auto records = RecordingBus::Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].code, 0x700003);
    EXPECT_EQ(records[0].level, 0x20000u);
    EXPECT_EQ(DebugTexts(), std::vector<std::string>{"AVIgnoreRulePolicy:dropped"});
}

TEST_F(LogTest, NullCallbackKeepsTheInstalledOne)
{
    SetMainBusCallback(RecordingBus::Callback());
    SetMainBusCallback(nullptr);
    EXPECT_EQ(GetMainBusCallback(), RecordingBus::Callback());
    SetMainBusCallback(&OtherBus);
    EXPECT_EQ(GetMainBusCallback(), &OtherBus);
    LogMessage(LOG_LEVEL_INFO, L"elsewhere");
    EXPECT_TRUE(RecordingBus::Records().empty());
    SetMainBusCallback(RecordingBus::Callback());
}

TEST_F(LogTest, NonAnsiCharactersArriveWholeAtTheBus)
{
    SetMainBusCallback(RecordingBus::Callback());
    LogMessage(LOG_LEVEL_INFO, L"通过比较，未获取到要删除的忽略规则！");
    EXPECT_EQ(RecordingBus::Texts(),
              std::vector<std::wstring>{L"AVIgnoreRulePolicy:通过比较，未获取到要删除的忽略规则！"});
    ASSERT_EQ(DebugTexts().size(), 1u);
    EXPECT_EQ(DebugTexts()[0].rfind("AVIgnoreRulePolicy:", 0), 0u);
}

TEST(FormatText, UsesTheWideMeaningOfPercentS)
{
    EXPECT_EQ(FormatText(L"Load %s failure, errcode=%u", L"C:\\x\\SvrSDK.dll", 126u),
              L"Load C:\\x\\SvrSDK.dll failure, errcode=126");
    EXPECT_EQ(FormatText(L"ret=%d", -1), L"ret=-1");
    EXPECT_EQ(FormatText(L"<%s>", L""), L"<>");
    EXPECT_EQ(FormatText(L"%s", std::wstring(20000, L'a').c_str()).size(), 20000u);
}

namespace {

// A bus that keeps the last record in static storage, so that recording it
// needs no memory of its own.
wchar_t g_lastText[1100];

int __cdecl StaticBus(int code, ...)
{
    va_list args;
    va_start(args, code);
    const testhost::BusCall call = testhost::DecodeBusCall(code, args);
    va_end(args);
    if (call.IsWrite())
        std::wcsncpy(g_lastText, call.text, sizeof(g_lastText) / sizeof(g_lastText[0]) - 1);
    return 1;
}

} // namespace

// What the boundaries say last, when memory has run out, must not need any.
TEST(LogWithoutMemory, LiteralAndFixedBufferRecordsStillReachTheBus)
{
    struct Case {
        const wchar_t* name;
        void (*log)();
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"literal", [] { LogMessage(LOG_LEVEL_ERROR, L"CreateFunPlugin: out of memory, no plug-in object made"); },
         L"AVIgnoreRulePolicy:CreateFunPlugin: out of memory, no plug-in object made"},
        {L"formatted into a buffer",
         [] {
             wchar_t text[64];
             FormatTextInto(text, 64, L"Out of memory while handling FunCode %u", 151061505u);
             LogMessage(LOG_LEVEL_ERROR, text);
         },
         L"AVIgnoreRulePolicy:Out of memory while handling FunCode 151061505"},
        {L"cut to the buffer",
         [] {
             wchar_t text[8];
             FormatTextInto(text, 8, L"%s", L"0123456789");
             LogMessage(LOG_LEVEL_INFO, text);
         },
         L"AVIgnoreRulePolicy:0123456"},
    };
    const MainBusProc before = GetMainBusCallback();
    SetMainBusCallback(&StaticBus);
    for (const Case& c : cases) {
        g_lastText[0] = L'\0';
        testalloc::FailFromSize(1);
        c.log();
        testalloc::Disarm();
        EXPECT_STREQ(g_lastText, c.expected) << c.name;
    }
    SetMainBusCallback(before ? before : RecordingBus::Callback());
}

// A joined record is what joining its pieces as C strings gives: each piece
// ends at its first NUL and the next goes on, on the stack and beyond it.
TEST_F(LogTest, JoinedRecordCutsEachPieceAtItsNulOnEitherSideOfTheStackBuffer)
{
    SetMainBusCallback(RecordingBus::Callback());
    const std::wstring withNul(L"ab\0cd", 5);
    const std::wstring filled(1024 - 19 - 2, L'n'); // with one unit more, the stack buffer holds it and its terminator
    const std::wstring beyond(5000, L'b');
    struct Case {
        std::vector<std::wstring> pieces;
        std::wstring expected;
    };
    const Case cases[] = {
        {{L"type=<", withNul, L">,n=", L"中文%s"}, L"type=<ab>,n=中文%s"},
        {{}, L""},
        {{filled, L"x"}, filled + L"x"},
        {{filled, L"xy"}, filled + L"xy"},
        {{L"<", beyond, withNul, L">"}, L"<" + beyond + L"ab>"},
    };
    for (const Case& c : cases) {
        RecordingBus::Reset();
        std::vector<std::wstring_view> views(c.pieces.begin(), c.pieces.end());
        switch (views.size()) {
        case 0: LogJoined(LOG_LEVEL_INFO, {}); break;
        case 2: LogJoined(LOG_LEVEL_INFO, {views[0], views[1]}); break;
        case 4: LogJoined(LOG_LEVEL_INFO, {views[0], views[1], views[2], views[3]}); break;
        default: FAIL() << views.size();
        }
        EXPECT_EQ(RecordingBus::Texts(), std::vector<std::wstring>{L"AVIgnoreRulePolicy:" + c.expected})
            << c.expected.size();
    }
}

TEST_F(LogTest, DecimalTextSpellsEveryInt32AsPrintfDoes)
{
    for (const long long value : {0LL, 7LL, -1LL, 1052LL, 2147483647LL, -2147483647LL - 1}) {
        const DecimalText digits(value);
        EXPECT_EQ(std::wstring(std::wstring_view(digits)), FormatText(L"%lld", value));
    }
}
