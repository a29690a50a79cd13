#include "review/SegmentMatch.h"

#include <algorithm>
#include <string>
#include <vector>

namespace review {

namespace {

bool IsDigit(wchar_t c) noexcept
{
    return c >= L'0' && c <= L'9';
}

// A text against a pattern of '*' and '?'.
bool GlobMatches(std::wstring_view pattern, std::wstring_view text) noexcept
{
    size_t p = 0, t = 0, star = std::wstring_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            resume = t;
        } else if (star != std::wstring_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size();
}

// Whether two patterns have a text in common. Rare: both sides are patterns
// only when a wildcard rule meets a place written with one.
bool GlobsMeet(std::wstring_view a, bool aWildcard, std::wstring_view b, bool bWildcard)
{
    if (!aWildcard)
        return !bWildcard ? a == b : GlobMatches(b, a);
    if (!bWildcard)
        return GlobMatches(a, b);
    const size_t columns = b.size() + 1, cells = (a.size() + 1) * columns;
    // The names of a path are short: their table fits the stack.
    char small[1024];
    std::vector<char> large;
    char* reach = small;
    if (cells > sizeof(small)) {
        large.assign(cells, 0);
        reach = large.data();
    } else {
        std::fill_n(small, cells, 0);
    }
    const auto at = [&](size_t i, size_t j) -> char& { return reach[i * columns + j]; };
    at(0, 0) = 1;
    for (size_t i = 0; i <= a.size(); ++i) {
        for (size_t j = 0; j <= b.size(); ++j) {
            if (!at(i, j))
                continue;
            const bool aStar = i < a.size() && a[i] == L'*', bStar = j < b.size() && b[j] == L'*';
            if (aStar)
                at(i + 1, j) = 1; // a's star takes nothing more
            if (bStar)
                at(i, j + 1) = 1;
            if (aStar && j < b.size() && !bStar)
                at(i, j + 1) = 1; // a's star takes what b's next character stands for
            if (bStar && i < a.size() && !aStar)
                at(i + 1, j) = 1;
            if (i < a.size() && j < b.size() && !aStar && !bStar &&
                (a[i] == L'?' || b[j] == L'?' || a[i] == b[j]))
                at(i + 1, j + 1) = 1;
        }
    }
    return at(a.size(), b.size()) != 0;
}

// Whether `text`, without its blanks and with `dropDots` its dots, begins
// with `start`.
bool BeginsWithout(std::wstring_view text, std::wstring_view start, bool dropDots) noexcept
{
    size_t k = 0;
    for (wchar_t c : text) {
        if (k == start.size())
            return true;
        if (c == L' ' || (dropDots && c == L'.'))
            continue;
        if (c != start[k++])
            return false;
    }
    return k == start.size();
}

// Windows makes a short name from the long one without its blanks and
// dots (but the last): up to six characters of the name, '~' and a number,
// then up to three of the extension.
bool ShortNameMeets(std::wstring_view shortName, std::wstring_view longName)
{
    const size_t tilde = shortName.find(L'~');
    const size_t shortDot = shortName.find(L'.', tilde);
    const std::wstring_view shortBase = shortName.substr(0, tilde);
    const std::wstring_view shortExt =
        shortDot == std::wstring_view::npos ? std::wstring_view() : shortName.substr(shortDot + 1);

    const size_t longDot = longName.rfind(L'.');
    const std::wstring_view longExt =
        longDot == std::wstring_view::npos ? std::wstring_view() : longName.substr(longDot + 1);
    if (shortExt.empty() != longExt.empty())
        return false;
    const std::wstring_view longBase = longName.substr(0, longDot);
    // A short name holds no wildcard: against a long name that holds none
    // either, the glob of its beginning is a plain prefix, compared in place.
    if (!HasWildcard(longBase) && !HasWildcard(longExt))
        return BeginsWithout(longBase, shortBase, true) && (shortExt.empty() || BeginsWithout(longExt, shortExt, false));
    std::wstring base;
    for (wchar_t c : longName.substr(0, longDot))
        if (c != L' ' && c != L'.')
            base += c;
    std::wstring ext;
    for (wchar_t c : longExt)
        if (c != L' ')
            ext += c;
    return GlobsMeet(std::wstring(shortBase) + L'*', true, base, HasWildcard(base)) &&
           (shortExt.empty() || GlobsMeet(std::wstring(shortExt) + L'*', true, ext, HasWildcard(ext)));
}

} // namespace

bool HasWildcard(std::wstring_view text) noexcept
{
    for (wchar_t c : text) {
        if (c == L'*' || c == L'?')
            return true;
    }
    return false;
}

bool IsShortName(std::wstring_view text) noexcept
{
    const size_t tilde = text.find(L'~');
    if (tilde == 0 || tilde == std::wstring_view::npos || tilde > 6)
        return false;
    size_t end = tilde + 1;
    while (end < text.size() && IsDigit(text[end]))
        ++end;
    if (end == tilde + 1)
        return false;
    return end == text.size() || (text[end] == L'.' && text.size() - end - 1 <= 3);
}

PathSegment RuleSegment(std::wstring_view text) noexcept
{
    const bool wildcard = HasWildcard(text);
    return {text, wildcard || IsShortName(text), wildcard};
}

bool PatternsMeet(const PathSegment& rule, const PathSegment& place)
{
    if (place.text.size() == 1 && place.text[0] == L'*')
        return true;
    if (!rule.wildcard && rule.pattern) // a short name
        return rule.text == place.text || ShortNameMeets(rule.text, place.text);
    return GlobsMeet(rule.text, rule.wildcard, place.text, place.wildcard);
}

} // namespace review
