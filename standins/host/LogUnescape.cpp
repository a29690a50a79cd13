#include "standins/host/LogUnescape.h"

namespace testhost {
namespace {

int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

// The unit that `digits` hex digits at `at` name; -1 when they are not all
// there.
long HexUnit(std::wstring_view text, size_t at, size_t digits)
{
    if (at + digits > text.size())
        return -1;
    long value = 0;
    for (size_t i = at; i < at + digits; ++i) {
        const int digit = HexValue(text[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

std::wstring UnescapeLogText(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\\' && i + 1 < text.size() && (text[i + 1] == L'x' || text[i + 1] == L'u')) {
            const size_t digits = text[i + 1] == L'x' ? 2 : 4;
            const long unit = HexUnit(text, i + 2, digits);
            if (unit >= 0) {
                out += static_cast<wchar_t>(unit);
                i += 1 + digits;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace testhost
