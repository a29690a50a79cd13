#pragma once
// A rule as the checks see it: its path normalised and split, its
// extensions folded.
#include <span>
#include <string_view>

#include "policy/IgnoreRule.h"
#include "review/NormalPath.h"
#include "review/Review.h"
#include "review/SegmentMatch.h"

namespace review {

struct CheckedRule {
    const IgnoreRuleItem& rule;
    const NormalPath& path;
    std::span<const PathSegment> segments; // of path.tail, below a share's name
    bool byExtension = false; // rule kind 1: FileExt counts
    std::span<const std::wstring_view> extensions; // folded, without "*." or "."
    const Context& context;
};

} // namespace review
