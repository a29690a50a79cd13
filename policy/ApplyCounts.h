#pragma once
// What one call that hands rules to the engine did with them, for the
// pass's summary. The list holds the removals first, then the policy.
#include <cstddef>

struct ApplyCounts {
    size_t removals = 0;     // rules of the list that are removals
    size_t rules = 0;        // the rest
    size_t removalsSent = 0; // handed to the engine
    size_t rulesSent = 0;
    size_t overlong = 0;     // left out: a text longer than its field
    size_t noService = 0;    // left out: no service to hand them to

    size_t LeftOut() const noexcept { return overlong + noService; }
};
