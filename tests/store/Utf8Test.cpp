// The one decoding of the files' UTF-8, for the reader and the salvage.
#include <gtest/gtest.h>

#include <string>

#include "store/Utf8.h"

TEST(Utf8, BytesDecodeWholeTextsStopAtTheirEnd)
{
    using namespace std::string_literals;
    const struct {
        std::string bytes;
        std::wstring wide;     // every byte decoded
        std::wstring asText;   // up to the first NUL
    } cases[] = {
        {"", L"", L""},
        {"FileName", L"FileName", L"FileName"},
        {"\xE5\xBF\xBD\xE7\x95\xA5", L"\u5FFD\u7565", L"\u5FFD\u7565"},
        {"\xF0\x9F\x98\x80", L"\U0001F600", L"\U0001F600"},
        {"a\0b"s, L"a\0b"s, L"a"},
        {"\0"s, L"\0"s, L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store::FromUtf8Bytes(c.bytes), c.wide);
        EXPECT_EQ(store::FromUtf8(c.bytes.c_str()), c.asText);
        EXPECT_EQ(store::ToUtf8(c.asText), c.asText.empty() ? "" : c.bytes.substr(0, c.bytes.find('\0')));
    }
    EXPECT_EQ(store::FromUtf8(nullptr), L"");
}
