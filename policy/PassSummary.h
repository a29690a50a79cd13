#pragma once
// What one pass of the worker did, gathered on its way and logged as its
// last line, however it ends.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "policy/ApplyCounts.h"

// What the pass did about the record of the policy in flight.
enum class RecordMade {
    None,       // no record needed
    Written,
    NotWritten, // needed, but the write failed
};

// What the pass did about its account in the pass history: the record's
// number and the start of its hash, which the summary line carries so that
// the host's log, kept off the machine, anchors the history.
struct HistoryMark {
    enum class State { None, Written, NotWritten };
    State state = State::None;
    uint64_t seq = 0;
    char hash[17] = {}; // the first 16 hex digits
};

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
    bool saved = false;        // this pass wrote the changed policy to the local file
    RecordMade record = RecordMade::None;
    bool recordBefore = false; // a record was on disk when the pass began
    HistoryMark history;

    // When the worker's wait let it through.
    void Passed() noexcept
    {
        passed = std::chrono::steady_clock::now();
        through = true;
    }

    // The line, from what the pass filled in and how it left things: the
    // review's critical, high and medium findings, and whether a record is
    // still on disk.
    void Log(const size_t (&findings)[3], bool recordLeft) const noexcept;
};
