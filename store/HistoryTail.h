#pragma once
// The end of an open history file as its writer reads it: where the last
// line begins, and the last record's numbers and links without its rules.
#include <windows.h>

#include <cstdint>
#include <string>

#include "store/HistoryRecord.h"

namespace store {

// Exactly `size` bytes at `offset`.
bool ReadHistoryAt(HANDLE file, uint64_t offset, void* buffer, DWORD size) noexcept;

// The offset just past the last line end before `before`, 0 when there is none.
bool HistoryLineStartBefore(HANDLE file, uint64_t before, uint64_t& start);

// The line of `size` bytes at `start` (without its line end) read in
// pieces, its rules checked but not kept: true with the record's members
// and its hash when it is a record and its hash is its own. False for
// anything else, which is then for the whole reading to tell apart.
// Throws std::bad_alloc.
bool ReadVerifiedHistoryRecord(HANDLE file, uint64_t start, uint64_t size, HistoryRecord& record, std::string& hash);

} // namespace store
