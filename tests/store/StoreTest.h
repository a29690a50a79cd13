#pragma once
// What the store tests share: the recording bus, a fresh folder, the rules of
// the worked example, and SameRules: the store must not fold anything.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/BusCallback.h"
#include "base/Log.h"
#include "policy/IgnoreRule.h"
#include "standins/host/FakeParam.h"
#include "standins/host/RecordingBus.h"
#include "testkit/SameRules.h"
#include "tests/store/TestFolder.h"

namespace storetest {

using Messages = std::vector<std::pair<uint32_t, std::wstring>>;

inline constexpr wchar_t kFileName[] = L"IgnoreRuleFile.xml";

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMainBusCallback(testhost::RecordingBus::Callback());
        testhost::RecordingBus::Reset();
    }
    static Messages Logged() { return testhost::RecordingBus::Messages(); }

    TestFolder folder;
    const std::wstring target = folder.File(kFileName);
};

inline IgnoreRuleVector WorkedExample()
{
    return {testhost::MakeRule(L"1", L"D:\\Tools", L"exe", L"1", L"1", L"0", L"0", L"0", L"R&D tools"),
            testhost::MakeRule(L"2", L"D:\\Data\\report.log", L"", L"1", L"0", L"0", L"1", L"0", L"")};
}

inline const std::string kWorkedExampleBytes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
    "<IgnoreRule>\r\n"
    "    <item RuleType=\"1\" FileName=\"D:\\Tools\" FileExt=\"exe\" FileMon=\"1\" Hips=\"1\" Neglesuo=\"0\" "
    "Filebackup=\"0\" AddRule=\"0\" Remark=\"R&amp;D tools\" />\r\n"
    "    <item RuleType=\"2\" FileName=\"D:\\Data\\report.log\" FileExt=\"\" FileMon=\"1\" Hips=\"0\" Neglesuo=\"0\" "
    "Filebackup=\"1\" AddRule=\"0\" Remark=\"\" />\r\n"
    "</IgnoreRule>\r\n";

inline IgnoreRuleItem AllFields(const std::wstring& value)
{
    IgnoreRuleItem rule;
    for (const IgnoreRuleField& field : kIgnoreRuleFields)
        rule.*field.member = value;
    return rule;
}

} // namespace storetest
