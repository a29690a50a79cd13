#include "bench/BenchRules.h"

#include <string>

namespace bench {
namespace {

const wchar_t* const kRoots[] = {
    L"C:\\Program Files\\",
    L"C:\\Program Files (x86)\\",
    L"D:\\Build\\",
    L"C:\\Users\\Public\\",
    L"E:\\Data\\",
};
const wchar_t* const kVendors[] = {L"Contoso", L"Fabrikam", L"Northwind", L"Tailspin", L"Litware", L"Adatum"};
const wchar_t* const kParts[] = {L"bin", L"tools\\x86", L"cache", L"plugins\\shared", L"logs"};
const wchar_t* const kExts[] = {L"exe", L"dll", L"tmp", L"log", L"dat"};
const wchar_t* const kRemarks[] = {
    L"Build server output, excluded for speed",
    L"Line-of-business client",
    L"Approved by desk 4 after false alarm",
    L"Backup agent cache",
    L"Vendor tool, signed",
};

template <typename T, size_t N>
const T& Pick(const T (&items)[N], int i)
{
    return items[static_cast<size_t>(i) % N];
}

} // namespace

IgnoreRuleVector RealisticRules(int count)
{
    IgnoreRuleVector rules;
    rules.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const bool byExt = i % 4 == 3;
        IgnoreRuleItem rule;
        rule.ruleType = byExt ? L"1" : L"2";
        rule.fileName = std::wstring(Pick(kRoots, i)) + Pick(kVendors, i / 5) + L"\\App" + std::to_wstring(i) +
                          L"\\" + Pick(kParts, i / 3) + (byExt ? L"\\" : L"\\setup" + std::to_wstring(i % 100) + L".exe");
        rule.fileExt = byExt ? Pick(kExts, i) : L"";
        rule.fileMon = L"1";
        rule.hips = i % 3 ? L"1" : L"0";
        rule.neglesuo = i % 5 ? L"0" : L"1";
        rule.filebackup = L"1";
        rule.addRule = L"0";
        rule.remark = Pick(kRemarks, i / 7);
        rules.push_back(std::move(rule));
    }
    return rules;
}

} // namespace bench
