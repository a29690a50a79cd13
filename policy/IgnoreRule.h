#pragma once
// One ignore rule as the host sends it and the stored file stores it: nine
// texts. Each question about what a field means is answered once, here for
// the texts as texts, in policy/EngineFit.h for what the engine reads.
#include <cstddef>
#include <string>
#include <vector>

struct IgnoreRuleItem {
    std::wstring ruleType;
    std::wstring fileName;
    std::wstring fileExt;
    std::wstring fileMon;
    std::wstring hips;
    std::wstring neglesuo;
    std::wstring filebackup;
    std::wstring addRule;
    std::wstring remark;
};

using IgnoreRuleVector = std::vector<IgnoreRuleItem>;

// The nine fields with the attribute names they bear in a host element and
// in the stored file, in record order.
struct IgnoreRuleField {
    const wchar_t* name;
    const char* nameA;
    std::wstring IgnoreRuleItem::*member;
};
inline constexpr size_t kIgnoreRuleFieldCount = 9;
inline constexpr IgnoreRuleField kIgnoreRuleFields[kIgnoreRuleFieldCount] = {
    {L"RuleType", "RuleType", &IgnoreRuleItem::ruleType},
    {L"FileName", "FileName", &IgnoreRuleItem::fileName},
    {L"FileExt", "FileExt", &IgnoreRuleItem::fileExt},
    {L"FileMon", "FileMon", &IgnoreRuleItem::fileMon},
    {L"Hips", "Hips", &IgnoreRuleItem::hips},
    {L"Neglesuo", "Neglesuo", &IgnoreRuleItem::neglesuo},
    {L"Filebackup", "Filebackup", &IgnoreRuleItem::filebackup},
    {L"AddRule", "AddRule", &IgnoreRuleItem::addRule},
    {L"Remark", "Remark", &IgnoreRuleItem::remark},
};

// The index in kIgnoreRuleFields of the field an attribute name stands
// for, ASCII letter case ignored; -1 for a name of no field.
int FieldIndexNamed(const std::wstring& name) noexcept;

// A module flag (fileMon, hips, neglesuo, filebackup) is on only
// when it is exactly "1", for the engine's record and for the review alike.
inline bool IsModuleOn(const std::wstring& flag) noexcept
{
    return flag == L"1";
}

// The list comparison's removal mark: a stored rule whose addRule is
// exactly "1" is never taken again for removal, and every rule sent for
// removal bears exactly "1". What the engine makes of other spellings is
// IsEngineRemoval's question.
inline bool IsMarkedForRemoval(const IgnoreRuleItem& rule) noexcept
{
    return rule.addRule == L"1";
}
inline void MarkForRemoval(IgnoreRuleItem& rule)
{
    rule.addRule = L"1";
}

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

// All nine fields equal, unit for unit.
bool IsIdenticalRule(const IgnoreRuleItem& a, const IgnoreRuleItem& b) noexcept;
