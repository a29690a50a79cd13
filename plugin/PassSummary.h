#pragma once
// What one pass of the worker did, gathered on its way and logged as its
// last line, however it ends.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "history/PassHistory.h"
#include "policy/ApplyCounts.h"
#include "store/PolicyFiles.h"

struct PassSummary {
    enum class End { Stopped, Empty, Completed, Abandoned };

    End end = End::Abandoned; // until the pass reaches one of its ends
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point passed; // the wait's end, when it let the worker through
    bool through = false;
    size_t received = 0;      // rules of the policy
    size_t removalsFound = 0; // removals the pass worked out
    ApplyCounts applied;
    bool changed = false;
    bool saved = false;        // this pass wrote the changed policy to the stored file
    store::RecordMade record = store::RecordMade::None;
    bool recordBefore = false; // a record was on disk when the pass began
    history::Mark history;

    // When the worker's wait let it through.
    void Passed() noexcept
    {
        passed = std::chrono::steady_clock::now();
        through = true;
    }

    // What the history's account of the pass names.
    history::PassFacts Facts() const noexcept
    {
        return history::PassFacts{received, removalsFound, applied, changed, saved};
    }

    // The line, from what the pass filled in, the findings of the review by
    // severity, and how it left things: whether a record is still on disk.
    void Log(size_t critical, size_t high, size_t medium, bool recordLeft) const noexcept;
};
