#include "base/OutsideText.h"

#include <cwchar>

namespace {

bool IsControl(wchar_t c) noexcept
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool IsLineSeparator(wchar_t c) noexcept
{
    return c == 0x2028 || c == 0x2029;
}

bool IsHexDigit(wchar_t c) noexcept
{
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f');
}

// A backslash at `i` that a reader would take for the start of an escape.
bool ReadsAsEscape(std::wstring_view text, size_t i) noexcept
{
    if (text[i] != L'\\' || i + 1 >= text.size())
        return false;
    const size_t digits = text[i + 1] == L'x' ? 2 : text[i + 1] == L'u' ? 4 : 0;
    if (digits == 0 || i + 2 + digits > text.size())
        return false;
    for (size_t d = i + 2; d < i + 2 + digits; ++d) {
        if (!IsHexDigit(text[d]))
            return false;
    }
    return true;
}

bool NeedsEscape(std::wstring_view text, size_t i) noexcept
{
    const wchar_t c = text[i];
    return IsControl(c) || IsLineSeparator(c) || ReadsAsEscape(text, i);
}

void AppendHex(std::wstring& out, unsigned value, int digits)
{
    constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += kDigits[(value >> shift) & 0xF];
}

bool AnyToEscape(std::wstring_view text) noexcept
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (NeedsEscape(text, i))
            return true;
    }
    return false;
}

} // namespace

std::wstring EscapeOutsideText(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (!NeedsEscape(text, i)) {
            out += c;
        } else if (IsLineSeparator(c)) {
            out += L"\\u";
            AppendHex(out, c, 4);
        } else {
            out += L"\\x";
            AppendHex(out, c, 2);
        }
    }
    return out;
}

OutsideText::OutsideText(const std::wstring& text) noexcept
{
    Take(text, text.c_str());
}

OutsideText::OutsideText(const wchar_t* text) noexcept
{
    const wchar_t* terminated = text ? text : L"";
    Take(std::wstring_view(terminated, std::wcslen(terminated)), terminated);
}

void OutsideText::Take(std::wstring_view text, const wchar_t* terminated) noexcept
{
    if (!AnyToEscape(text)) {
        m_text = terminated;
        m_length = text.size();
        return;
    }
    try {
        m_escaped = EscapeOutsideText(text);
        m_text = m_escaped.c_str();
        m_length = m_escaped.size();
    } catch (...) {
        m_text = L"?";
        m_length = 1;
    }
}
