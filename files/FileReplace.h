#pragma once
// Replaces a file whole or not at all, so that a crash, a kill or a power cut
// never leaves a partial file behind.
#include <cstdio>
#include <functional>
#include <string>

namespace files {

// Prints the new contents into a fresh file beside `target`, brings it to the
// disk and gives it the target's name in one step. On any failure the target
// stays as it was, the fresh file is removed, the failing step is logged with
// the system error code, and the answer is false.
bool ReplaceFileWith(const std::wstring& target, const std::function<bool(FILE*)>& print);

} // namespace files
