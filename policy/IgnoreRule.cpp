#include "policy/IgnoreRule.h"

bool EqualsAsciiNoCase(const std::wstring& a, const std::wstring& b) noexcept
{
    if (a.length() != b.length())
        return false;
    for (size_t i = 0; i < a.length(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

bool IsSameRule(const IgnoreRuleItem& a, const IgnoreRuleItem& b) noexcept
{
    for (const IgnoreRuleField& field : kIgnoreRuleFields) {
        if (!EqualsAsciiNoCase(a.*field.member, b.*field.member))
            return false;
    }
    return true;
}

bool IsIdenticalRule(const IgnoreRuleItem& a, const IgnoreRuleItem& b) noexcept
{
    for (const IgnoreRuleField& field : kIgnoreRuleFields) {
        if (a.*field.member != b.*field.member)
            return false;
    }
    return true;
}

int FieldIndexNamed(const std::wstring& name) noexcept
{
    for (size_t i = 0; i < kIgnoreRuleFieldCount; ++i) {
        if (EqualsAsciiNoCase(name, kIgnoreRuleFields[i].name))
            return static_cast<int>(i);
    }
    return -1;
}
