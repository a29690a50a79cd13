#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/SvrSdkLoader.h"
#include "standins/engine/RegistryVersion.h"

namespace {

std::wstring Read(bool* found = nullptr)
{
    std::wstring value = L"kept";
    const bool result = ReadRegString(engine::VERSION_KEY, engine::VERSION_VALUE, value);
    if (found)
        *found = result;
    return value;
}

std::vector<BYTE> Bytes(const std::wstring& units, size_t extraBytes = 0)
{
    std::vector<BYTE> bytes(reinterpret_cast<const BYTE*>(units.data()),
                            reinterpret_cast<const BYTE*>(units.data() + units.size()));
    bytes.insert(bytes.end(), extraBytes, 'z');
    return bytes;
}

} // namespace

TEST(ReadRegString, MissingKeyAnswersFalseAndKeepsTheValue)
{
    const engine::RegistryVersion registry;
    bool found = true;
    EXPECT_EQ(Read(&found), L"kept");
    EXPECT_FALSE(found);
}

TEST(ReadRegString, MissingValueAnswersTrueAndKeepsTheValue)
{
    const engine::RegistryVersion registry;
    registry.MakeKeyOnly();
    bool found = false;
    EXPECT_EQ(Read(&found), L"kept");
    EXPECT_TRUE(found);
}

struct RegistryDataCase {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
    std::wstring expected;
};

void PrintTo(const RegistryDataCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadRegStringData : public ::testing::TestWithParam<RegistryDataCase> {};

TEST_P(ReadRegStringData, TakesTheDataAsText)
{
    const engine::RegistryVersion registry;
    const RegistryDataCase& c = GetParam();
    registry.SetData(c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
    bool found = false;
    EXPECT_EQ(Read(&found), c.expected);
    EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRegStringData,
    ::testing::Values(
        RegistryDataCase{"Terminated", REG_SZ, Bytes(std::wstring(L"7.1\0", 4)), L"7.1"},
        RegistryDataCase{"Unterminated", REG_SZ, Bytes(L"7.1"), L"7.1"},
        RegistryDataCase{"UpToTheFirstNul", REG_BINARY, Bytes(std::wstring(L"ab\0cd", 5)), L"ab"},
        RegistryDataCase{"HalfAUnitIsDropped", REG_BINARY, Bytes(L"ab", 1), L"ab"},
        RegistryDataCase{"Empty", REG_SZ, Bytes(std::wstring(L"\0", 1)), L""},
        RegistryDataCase{"NoData", REG_SZ, {}, L""},
        RegistryDataCase{"TypeIsNotLookedAt", REG_DWORD, Bytes(L"bc"), L"bc"},
        RegistryDataCase{"ReferencesAreNotExpanded", REG_EXPAND_SZ, Bytes(std::wstring(L"%TEMP%\0", 7)), L"%TEMP%"},
        RegistryDataCase{"ExactlyTheLimit", REG_SZ, Bytes(std::wstring(512, L'v')), std::wstring(512, L'v')},
        RegistryDataCase{"OverTheLimitKeepsTheValue", REG_SZ, Bytes(std::wstring(513, L'v')), L"kept"}),
    [](const ::testing::TestParamInfo<RegistryDataCase>& info) { return std::string(info.param.name); });
