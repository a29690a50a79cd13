#include "policy/RuleBounds.h"

size_t StoredValueBytes(const std::wstring& value) noexcept
{
    size_t bytes = 0;
    for (const wchar_t c : value) {
        if (c < 0x20 || c == L'"' || c == L'\'')
            bytes += 6; // "&#x0A;", "&quot;", "&apos;"
        else if (c == L'&')
            bytes += 5;
        else if (c == L'<' || c == L'>')
            bytes += 4;
        else if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else
            bytes += 3; // a lone surrogate becomes U+FFFD, three bytes
    }
    return bytes;
}

size_t StoredRuleBytes(const IgnoreRuleItem& rule) noexcept
{
    // Indent, "<item", one blank, name, '=' and two quotes per attribute,
    // " />" and CR LF: 115 bytes for the nine names.
    size_t bytes = 128;
    for (const IgnoreRuleField& field : kIgnoreRuleFields)
        bytes += StoredValueBytes(rule.*field.member);
    return bytes;
}
