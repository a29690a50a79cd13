#include "tools/rulehost/RuleFile.h"

#include <windows.h>

#include "store/StoredFile.h"
#include "tools/rulehost/Console.h"
#include "tools/rulehost/StoredPolicy.h"
#include "tools/rulehost/SystemError.h"
#include "tools/rulehost/TextTable.h"

namespace rulehost {

bool ReadRuleFile(const std::wstring& shown, const std::wstring& path, IgnoreRuleVector& rules)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        Err(L"rulehost: cannot read " + Printable(shown) + L": " + SystemErrorText(error) + L"\n");
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        Err(L"rulehost: cannot read " + Printable(shown) + L": it is a folder\n");
        return false;
    }
    store::RuleFileError error;
    if (store::LoadRuleFile(path, rules, &error))
        return true;
    Err(L"rulehost: " + DescribeRuleFileError(shown, error) +
        L"\n  (a policy file holds one root element with an <item .../> element per rule)\n");
    return false;
}

std::vector<std::wstring> RuleHeader(const std::wstring& first)
{
    std::vector<std::wstring> header{first};
    for (const IgnoreRuleField& field : kIgnoreRuleFields)
        header.emplace_back(field.name);
    return header;
}

std::vector<std::wstring> RuleCells(const std::wstring& first, const IgnoreRuleItem& rule)
{
    std::vector<std::wstring> cells{first};
    for (const IgnoreRuleField& field : kIgnoreRuleFields)
        cells.push_back(rule.*field.member);
    return cells;
}

} // namespace rulehost
