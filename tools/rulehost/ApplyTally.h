#pragma once
// What one apply did, worked out from the module's log records alone, the
// only thing a host learns of the worker's pass.
#include <cstdint>
#include <string>
#include <vector>

#include "standins/host/PassEnds.h"

namespace rulehost {

using testhost::PassEnd;

struct ApplyTally {
    PassEnd end = PassEnd::None;
    std::wstring endText;
    int removals = 0;       // rules the module found to remove
    int reached = 0;        // rules (removals first) the module has taken up
    int removalsSent = 0;
    int removalsLeftOut = 0;
    int rulesSent = 0;
    int rulesLeftOut = 0;
    std::vector<std::wstring> errors;   // error records, in order
    std::vector<std::wstring> findings; // the review's lines of the pass, in order
    std::wstring review;                // the review's counts, when it found anything

    // One record's text without the module's prefix.
    void Add(uint32_t level, const std::wstring& message);
};

} // namespace rulehost
