#include "review/PlaceReach.h"

#include <algorithm>

namespace review {

namespace {

class Match {
public:
    Match(std::span<const PathSegment> rule, const PlacePath& place) : m_rule(rule), m_place(place) {}

    // rule[from..from+count) against place[at..at+count) as `reach`.
    // `named`: a place that may lie anywhere must be met by at least one
    // letter of the rule, or a few lone wildcards would meet it in every
    // folder.
    void Window(size_t from, size_t at, size_t count, Reach reach, bool named = false)
    {
        if (reach < m_best.reach || (reach == m_best.reach && !m_best.byPattern))
            return;
        bool byPattern = false;
        for (size_t k = 0; k < count; ++k) {
            const PathSegment& rule = m_rule[from + k];
            const PathSegment& place = m_place.segments[at + k];
            if (!SegmentsMeet(rule, place))
                return;
            byPattern |= rule.pattern && !(place.text.size() == 1 && place.text[0] == L'*');
        }
        if (named && byPattern && !AnyRuleLiteral(from, count))
            return;
        if (reach > m_best.reach || !byPattern)
            m_best = {reach, byPattern};
    }

    // Some character of the rule's segments other than a wildcard or a dot.
    bool AnyRuleLiteral(size_t from, size_t count) const noexcept
    {
        for (size_t k = from; k < from + count; ++k) {
            if (m_rule[k].text.find_first_not_of(L"*?.") != std::wstring_view::npos)
                return true;
        }
        return false;
    }

    bool AnyLiteral(size_t at, size_t count) const noexcept
    {
        for (size_t k = at; k < at + count; ++k) {
            if (!m_place.segments[k].pattern)
                return true;
        }
        return false;
    }

    PlaceReach Best() const noexcept { return m_best; }

private:
    std::span<const PathSegment> m_rule;
    const PlacePath& m_place;
    PlaceReach m_best;
};

} // namespace

PlaceReach ReachOfWindows(std::span<const PathSegment> rule, RuleAnchor anchor, const PlacePath& place,
                          PlaceAnchor placeAnchor, bool subtree)
{
    Match match(rule, place);
    const size_t n = rule.size(), m = place.count;
    if (anchor == RuleAnchor::Volume && placeAnchor == PlaceAnchor::Volume) {
        if (n >= m && (subtree || n == m))
            match.Window(0, 0, m, Reach::AtOrUnder);
        else if (n > 0 && n < m)
            match.Window(0, 0, n, Reach::Contains);
        return match.Best();
    }
    if (anchor == RuleAnchor::Loose) {
        for (size_t k = 1; k <= std::min(n, m); ++k) {
            if ((subtree || k == n) && match.AnyLiteral(m - k, k))
                match.Window(0, m - k, k, Reach::AtOrUnder);
        }
    }
    if (placeAnchor == PlaceAnchor::Volume)
        return match.Best();
    for (size_t s = 0; s + m <= n; ++s) {
        if (subtree || s + m == n)
            match.Window(s, 0, m, Reach::AtOrUnder, true);
    }
    if (anchor != RuleAnchor::Loose) {
        for (size_t k = std::min(n, m - 1); k >= 1; --k)
            match.Window(n - k, 0, k, Reach::Contains, true);
    }
    return match.Best();
}

} // namespace review
