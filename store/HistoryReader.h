#pragma once
// Reading the pass history for its readers (rulehost, the tests): both
// generations taken apart record by record, each record's own hash worked
// out, and the whole checked as one chain.
#include <cstdint>
#include <string>
#include <vector>

#include "store/HistoryRecord.h"

namespace store {

inline constexpr wchar_t HISTORY_FILE_NAME[] = L"IgnoreRuleFile.history";
// The generation before the current one, beside it.
inline constexpr wchar_t HISTORY_PREVIOUS_SUFFIX[] = L".1";
// The last torn record that was cut off, beside it.
inline constexpr wchar_t HISTORY_TORN_SUFFIX[] = L".torn";
// A larger file is refused whole rather than read.
inline constexpr uint64_t kHistoryReadLimit = 256ull << 20;

struct HistoryEntry {
    HistoryRecord record;
    bool readable = false;
    std::string error;   // why the line is not a record
    std::string hash;    // SHA-256 of what the record's hash covers
    std::string claimed; // the hash the record names
    uint64_t line = 0;   // from 1
};

struct HistoryGeneration {
    std::wstring path;
    bool exists = false;
    std::vector<HistoryEntry> entries;
    uint64_t tornBytes = 0; // bytes after the last line end
};

// False when the file exists and cannot be read, with the reason. A
// missing file is an empty generation.
bool ReadHistoryGeneration(const std::wstring& path, HistoryGeneration& generation, std::wstring& error);

struct HistoryFiles {
    HistoryGeneration previous;
    HistoryGeneration current;

    // Both generations' records, the older first.
    std::vector<const HistoryEntry*> Entries() const;
};

// `current` and the generation before it.
bool ReadHistory(const std::wstring& current, HistoryFiles& files, std::wstring& error);

// A pass summary's "history=SEQ:HASH": a record's number and its hash or a
// prefix of it (at least 8 hex digits).
struct HistoryAnchor {
    uint64_t seq = 0;
    std::string hash;
};
bool ParseHistoryAnchor(const std::string& text, HistoryAnchor& anchor);

struct HistoryVerdict {
    bool intact = true;
    std::wstring path;  // the file of the first record that fails
    uint64_t line = 0;  // its line, 0 when the failure is the anchor's
    uint64_t seq = 0;   // its number, when it could be read
    std::string reason;
};

// Every record readable, its hash its own, numbered one after the other and
// linked to the one before, across the generations; a generation after the
// first begins with a generation record; no torn tail; and the anchor's
// record, when one is given, is there with the anchor's hash.
HistoryVerdict VerifyHistory(const HistoryFiles& files, const HistoryAnchor* anchor);

} // namespace store
