#pragma once
// What one apply did, worked out from the module's log records alone, the
// only thing a host learns of the worker's pass. How the pass ended and what
// it sent come from its summary line; the records before it only feed the
// progress shown while the pass runs.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "standins/host/PassEnds.h"

namespace rulehost {

using testhost::PassEnd;

struct ApplyTally {
    PassEnd end = PassEnd::None;
    std::optional<testhost::PassSummaryLine> summary; // once the pass has ended
    std::wstring endText;   // the line that told why the worker left its pass early
    int removals = 0;       // rules the module found to remove, for the progress
    int reached = 0;        // rules (removals first) the module has taken up
    std::vector<std::wstring> errors;   // error records, in order
    std::vector<std::wstring> findings; // the review's lines of the pass, in order
    std::wstring review;                // the review's counts, when it found anything

    // One record's text without the module's prefix.
    void Add(uint32_t level, const std::wstring& message);
};

} // namespace rulehost
