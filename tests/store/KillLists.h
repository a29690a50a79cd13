#pragma once
// What the kill test and its writer agree on: the two lists the writer
// alternates between, and the board through which it tells what it is doing.
#include <windows.h>

#include <string>

#include "policy/IgnoreRule.h"

namespace storetest {

// Thousands of rules each, of different sizes, so that a torn file could
// never pass for either.
inline IgnoreRuleVector MakeKillList(int which)
{
    const int count = which == 0 ? 4000 : 3000;
    IgnoreRuleVector rules;
    rules.reserve(count);
    for (int i = 0; i < count; ++i) {
        const std::wstring n = std::to_wstring(i);
        IgnoreRuleItem rule;
        rule.ruleType = std::to_wstring(1 + (i + which) % 3);
        rule.fileName = (which == 0 ? L"C:\\Program Files\\Vendor " : L"D:\\数据\\") + n + L"\\app.exe";
        rule.fileExt = which == 0 ? L"exe" : L"log";
        rule.fileMon = i % 2 ? L"1" : L"0";
        rule.hips = which == 0 ? L"1" : L"0";
        rule.neglesuo = L"0";
        rule.filebackup = i % 5 ? L"0" : L"1";
        rule.addRule = L"0";
        rule.remark = (which == 0 ? L"list A & \"rule\" " : L"list B <rule>\r\n") + n;
        rules.push_back(std::move(rule));
    }
    return rules;
}

struct KillBoard {
    volatile LONG writesStarted;
    volatile LONG writesDone;
    volatile LONG inWrite; // 1 from just before a write starts until it has returned
};

} // namespace storetest
