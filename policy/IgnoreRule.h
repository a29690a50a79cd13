#pragma once
// One ignore rule as the host sends it and the local file stores it: nine
// texts, never interpreted here.
#include <string>
#include <vector>

struct IgnoreRuleItem {
    std::wstring csRuleType;
    std::wstring csFileName;
    std::wstring csFileExt;
    std::wstring csFileMon;
    std::wstring csHips;
    std::wstring csNeglesuo;
    std::wstring csFilebackup;
    std::wstring csAddRule;
    std::wstring csRemark;
};

using IgnoreRuleVector = std::vector<IgnoreRuleItem>;

// The nine fields with the attribute names they bear in a host element and
// in the local file, in record order.
struct IgnoreRuleField {
    const wchar_t* name;
    const char* nameA;
    std::wstring IgnoreRuleItem::*member;
};
inline constexpr IgnoreRuleField kIgnoreRuleFields[9] = {
    {L"RuleType", "RuleType", &IgnoreRuleItem::csRuleType},
    {L"FileName", "FileName", &IgnoreRuleItem::csFileName},
    {L"FileExt", "FileExt", &IgnoreRuleItem::csFileExt},
    {L"FileMon", "FileMon", &IgnoreRuleItem::csFileMon},
    {L"Hips", "Hips", &IgnoreRuleItem::csHips},
    {L"Neglesuo", "Neglesuo", &IgnoreRuleItem::csNeglesuo},
    {L"Filebackup", "Filebackup", &IgnoreRuleItem::csFilebackup},
    {L"AddRule", "AddRule", &IgnoreRuleItem::csAddRule},
    {L"Remark", "Remark", &IgnoreRuleItem::csRemark},
};

// Only A-Z fold, so that whether two rules match never depends on the
// machine's locale.
// Written without a branch: list comparisons run it over every character.
inline wchar_t FoldAscii(wchar_t c) noexcept
{
    return static_cast<wchar_t>(c + ((static_cast<unsigned>(c) - unsigned(L'A') < 26u) << 5));
}

// The text with A-Z folded, for keys that must agree with EqualsAsciiNoCase.
inline std::wstring FoldedAscii(std::wstring text)
{
    for (wchar_t& c : text)
        c = FoldAscii(c);
    return text;
}

// Equal texts when the ASCII letters A-Z and a-z are taken as the same;
// every other character must match exactly.
bool EqualsAsciiNoCase(const std::wstring& a, const std::wstring& b) noexcept;

// All nine fields equal, ignoring ASCII letter case.
bool IsSameRule(const IgnoreRuleItem& a, const IgnoreRuleItem& b) noexcept;
