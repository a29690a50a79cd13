#include "tools/rulehost/StoredPolicy.h"

#include "store/Salvage.h"
#include "tools/rulehost/Install.h"
#include "tools/rulehost/TextTable.h"

namespace rulehost {

StoredPolicy ReadStoredPolicy(const std::wstring& path)
{
    StoredPolicy stored;
    stored.exists = FileExists(path);
    if (!stored.exists)
        return stored;
    stored.readable = store::LoadRuleFile(path, stored.rules, &stored.error);
    if (!stored.readable) {
        stored.rules.clear();
        stored.readError = store::SalvageRules(path, stored.rules).readError;
    }
    return stored;
}

std::wstring DescribeRuleFileError(const std::wstring& file, const store::RuleFileError& error)
{
    std::wstring where = Printable(file);
    if (error.row > 0)
        where += L":" + std::to_wstring(error.row) + L":" + std::to_wstring(error.column);
    return where + L": " + Printable(error.message);
}

} // namespace rulehost
