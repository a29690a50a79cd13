#pragma once
// Rules the policy tests share, and the shape of the bus log they check.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "standins/host/FakeParam.h"

using Messages = std::vector<std::pair<uint32_t, std::wstring>>;

inline const IgnoreRuleItem kA = testhost::MakeRule(L"0", L"C:\\Tools\\a.exe", L"", L"1", L"0", L"1", L"0", L"0", L"tool");
inline const IgnoreRuleItem kB = testhost::MakeRule(L"1", L"D:\\Data", L"exe", L"0", L"1", L"0", L"1", L"2", L"备注");
inline const IgnoreRuleItem kC = testhost::MakeRule(L"2", L"E:\\x.dll");
inline const IgnoreRuleItem kD = testhost::MakeRule(L"0", L"F:\\y.sys");
inline const IgnoreRuleItem kOld = testhost::MakeRule(L"9", L"Z:\\old");
