#pragma once
// One-rule policies drawn from published guidance on exclusions, each with
// what the review must make of it: risky rows and their near misses.
#include <span>

struct PublishedRule {
    const wchar_t* type;
    const wchar_t* fileName;
    const wchar_t* ext;
    const wchar_t* worst; // the worst finding's severity; empty: no finding
    const wchar_t* check; // a check among the findings; empty: none asked
};

std::span<const PublishedRule> PublishedRules() noexcept;
