#include "policy/EngineFit.h"

#include <cwchar>

int32_t RuleNumber(const std::wstring& text)
{
    static_assert(sizeof(long) == 4, "wcstol clamps to the 32-bit limits only when long is 32 bits");
    return static_cast<int32_t>(std::wcstol(text.c_str(), nullptr, 10));
}

const wchar_t* OverlongRuleField(const IgnoreRuleItem& rule)
{
    // A cut path can name a broader folder than the rule meant, so a text
    // that does not fit leaves the whole rule out.
    constexpr size_t kLongest = kEngineTextUnits - 1;
    if (rule.fileName.size() > kLongest)
        return L"csFileName";
    if (UsesExtension(rule) && rule.fileExt.size() > kLongest)
        return L"csFileExt";
    return nullptr;
}
