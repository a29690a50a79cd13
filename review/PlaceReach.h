#pragma once
// How a rule's path meets a known place, segment by segment, patterns and
// short names included: at or under it, or holding it.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "review/SegmentMatch.h"

namespace review {

inline constexpr size_t kPlaceSegments = 10;

struct PlacePath {
    std::array<PathSegment, kPlaceSegments> segments{};
    uint8_t count = 0;
};

// "windows\\system32", split when the table is compiled.
constexpr PlacePath MakePlacePath(std::wstring_view text)
{
    PlacePath path;
    while (!text.empty()) {
        const size_t end = text.find(L'\\');
        path.segments[path.count++] = PlaceSegment(text.substr(0, end));
        text.remove_prefix(end == std::wstring_view::npos ? text.size() : end + 1);
    }
    return path;
}

enum class PlaceAnchor : uint8_t {
    Volume,   // from the root of any volume
    Anywhere, // in any folder
};

enum class RuleAnchor : uint8_t {
    Volume, // a path from a volume's root
    Share,  // the folders of a share, below its name
    Loose,  // relative: it may stand below any folder
};

enum class Reach : uint8_t { None, Contains, AtOrUnder };

struct PlaceReach {
    Reach reach = Reach::None;
    // Only where a wildcard or short name of the rule takes one of the
    // place's names: the rule may reach it, it does not name it.
    bool byPattern = false;
};

// `subtree`: what lies below the place counts as the place; otherwise only
// the folder itself does. A loose rule reaches a place whose last segments
// it begins with, when they name it by at least one literal name. The
// closest reach wins, and of two the one the rule names.
PlaceReach ReachOfWindows(std::span<const PathSegment> rule, RuleAnchor anchor, const PlacePath& place,
                          PlaceAnchor placeAnchor, bool subtree);

// Inline: the review asks it of every place for every rule, and nearly
// every answer is settled before a window is tried. From a volume's root
// each window of a place begins with the first names of both; a share's
// folders never hold a place of a volume.
inline PlaceReach ReachOf(std::span<const PathSegment> rule, RuleAnchor anchor, const PlacePath& place,
                          PlaceAnchor placeAnchor, bool subtree)
{
    if (placeAnchor == PlaceAnchor::Volume) {
        if (anchor == RuleAnchor::Share)
            return {};
        // Both of its windows begin with the first two names of both.
        if (anchor == RuleAnchor::Volume && !rule.empty() && place.count > 0 &&
            (!SegmentsMeet(rule[0], place.segments[0]) ||
             (rule.size() > 1 && place.count > 1 && !SegmentsMeet(rule[1], place.segments[1]))))
            return {};
    }
    return ReachOfWindows(rule, anchor, place, placeAnchor, subtree);
}

} // namespace review
