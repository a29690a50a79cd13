#pragma once
// Whether one segment of a rule's path can name the same file or folder as
// one segment of a known place, when either is a pattern.
#include <string_view>

namespace review {

struct PathSegment {
    std::wstring_view text; // folded
    bool pattern = false;   // holds '*' or '?', or is an 8.3 short name
    bool wildcard = false;  // holds '*' or '?'
};

bool HasWildcard(std::wstring_view text) noexcept;
// "progra~1", "micros~2.net": a generated short name, which stands for any
// long name of its folder that begins the same way.
bool IsShortName(std::wstring_view text) noexcept;

// A rule's segment: a pattern when it holds wildcards or is a short name.
PathSegment RuleSegment(std::wstring_view text) noexcept;
// A place's segment: a pattern when it holds wildcards.
constexpr PathSegment PlaceSegment(std::wstring_view text) noexcept
{
    const bool wildcard = text.find_first_of(L"*?") != std::wstring_view::npos;
    return {text, wildcard, wildcard};
}

// The same for segments of which one at least is a pattern.
bool PatternsMeet(const PathSegment& rule, const PathSegment& place);

// Whether some name matches both: a short name of the rule is read as every
// long name it may abbreviate. Inline: the review asks it of every place.
inline bool SegmentsMeet(const PathSegment& rule, const PathSegment& place)
{
    // The first letter before the rest, which is a call into the runtime:
    // nearly every place differs from a rule's name in it.
    if (!rule.pattern && !place.pattern)
        return rule.text.size() == place.text.size() &&
               (rule.text.empty() || (rule.text[0] == place.text[0] && rule.text == place.text));
    // A place's lone '*' (any profile, any version) meets every name.
    if (place.text.size() == 1 && place.text[0] == L'*')
        return true;
    return PatternsMeet(rule, place);
}

} // namespace review
