#pragma once
// The readers of files only rulehost opens: a file of anchors from hosts'
// logs, and the stand-in engine's journal.
#include <string>
#include <vector>

#include "tests/fuzz/Targets.h"

namespace fuzz {

std::string RunAnchors(const std::string& input, const Work& work);
std::vector<std::string> AnchorSeeds();

std::string RunJournal(const std::string& input, const Work& work);
std::vector<std::string> JournalSeeds();

} // namespace fuzz
