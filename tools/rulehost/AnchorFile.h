#pragma once
// A file of anchors as collected from hosts' logs: one a line, bare or as
// history=SEQ:HASH within a log line; a line that holds none is passed
// over. It is read in pieces, so that a log of any size costs what its
// anchors cost.
#include <cstddef>
#include <string>
#include <vector>

#include "history/PassHistory.h"

namespace rulehost {

// More than a host logs in decades of passes every few minutes.
inline constexpr size_t kMostAnchors = 1000000;
// What of a line is looked at; a log line with an anchor is far shorter.
inline constexpr size_t kAnchorLineUnits = 64 * 1024;

// False, with why, when the file cannot be opened or read, or names more
// than kMostAnchors. Each anchor comes with its text as the file gives it.
// Throws std::bad_alloc.
bool ReadAnchorFile(const std::wstring& path, std::vector<history::Anchor>& anchors, std::vector<std::string>& texts,
                    std::wstring& error);

} // namespace rulehost
