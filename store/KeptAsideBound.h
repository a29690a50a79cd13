#pragma once
// Every damage found keeps a copy beside the file; without a bound a file
// damaged again and again would fill the disk with them.
#include <cstddef>
#include <string>

namespace store {

// Copies of one file kept at most, and their bytes together at most: a few
// damages to look at, a few times the largest file a reader takes.
inline constexpr size_t kMaxKeptCopies = 5;
inline constexpr unsigned long long kMaxKeptBytes = 128ull << 20;

// Removes the oldest copies of `path` ("<path>.damaged-<time>") until at
// most kMaxKeptCopies stay and their bytes are within kMaxKeptBytes, logging
// each removal. `newest`, the copy of the damage just found, always stays.
// A copy that shares its bytes with the file itself or with another copy
// (a second link) counts them once, and not at all while the file has them.
void BoundKeptCopies(const std::wstring& path, const std::wstring& newest);

// Whether `name` is the name of a kept-aside copy of the file named
// `fileName`: "<fileName>.damaged-YYYYMMDD-HHMMSS-mmm".
bool IsKeptCopyName(const std::wstring& fileName, const std::wstring& name);

} // namespace store
