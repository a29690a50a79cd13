#pragma once
// The pass history's reader and writer under fuzzing.
#include <string>
#include <vector>

#include "tests/fuzz/Targets.h"

namespace fuzz {

// Never a crash; a history that verifies gives as its rules in effect what
// a plain replay of its records gives, at its last instant as well; and a
// writer that opens any file appends a record that keeps an intact chain
// intact.
std::string RunHistory(const std::string& input, const Work& work);
std::vector<std::string> HistorySeeds();

} // namespace fuzz
