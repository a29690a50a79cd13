#pragma once
// Random policies over a fixed universe of paths: each one a random subset
// with random kinds and flags, either drawn afresh, grown from the one
// before (some rules dropped, some changed, some added) or an earlier one
// again, as a management host's policies change over time. A path may come
// with its letters in another case each time, and now and then twice in one
// policy; AddRule is mostly "0", sometimes empty, "2" or "1" (a removal
// rule). No text is longer than 259 characters.
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "policy/IgnoreRule.h"

namespace recovery {

struct PolicyShape {
    size_t universe = 3000;
    size_t fewestRules = 100;
    size_t mostRules = 250;
    size_t remarkChars = 200; // at least; up to 259
};

class RandomPolicies {
public:
    RandomPolicies(std::mt19937& random, const PolicyShape& shape);

    IgnoreRuleVector Next();

private:
    IgnoreRuleItem MakeRule(size_t pathIndex);
    IgnoreRuleVector Fresh();
    IgnoreRuleVector Grown();
    void AddRepeats(IgnoreRuleVector& rules);

    std::mt19937& m_random;
    PolicyShape m_shape;
    std::vector<std::wstring> m_paths;
    // Universe indexes of the last policy, in its order.
    std::vector<size_t> m_last;
    IgnoreRuleVector m_lastRules;
    // Earlier policies, each with its universe indexes, for a return to one.
    std::vector<std::pair<std::vector<size_t>, IgnoreRuleVector>> m_earlier;
};

} // namespace recovery
