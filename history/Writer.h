#pragma once
// Appends records to the pass history, one at a time, under the pass lock
// (appends from two processes at once are not atomic under every system).
// An entry reaches the disk whole or leaves a torn tail without its line
// end, which the next writer sets aside and cuts off; a file beyond its
// bound becomes the previous generation and a new one begins with the rules
// in effect, linked to the last entry before it.
#include <cstdint>
#include <string>
#include <vector>

#include "history/Entry.h"
#include "history/PassHistory.h"
#include "win/UniqueHandle.h"

namespace history {

// A generation is closed once an entry would take it past this size.
inline constexpr uint64_t kGenerationBytes = 8ull << 20;

class Writer {
public:
    // `historyBytes`: all history files together (history/PassHistory.h).
    explicit Writer(std::wstring path, uint64_t generationBytes = kGenerationBytes,
                    uint64_t historyBytes = kHistoryBytes);

    // Opens the file and mends a torn tail; false (logged) when the history
    // cannot be written this time. Throws std::bad_alloc.
    bool Open();

    // The last entry as the file holds it: none when the history is empty.
    bool HasLast() const noexcept { return m_lastSeq != 0; }
    const std::string& LastPendingSha() const noexcept { return m_lastPendingSha; }
    const std::string& LastStoredSha() const noexcept { return m_lastStoredSha; }
    // The rules in effect after it, "none" when it does not name them.
    const std::string& LastSetSha() const noexcept { return m_lastSetSha; }

    // Numbers, links and times the entry, starts a new generation first
    // when the file is full, and appends it; the entry's hash, or the empty
    // text when it could not be appended (logged). Throws std::bad_alloc.
    std::string Append(Entry& entry);

private:
    bool OpenFile(unsigned long disposition);
    bool ReadLast();
    bool CutTornTail(uint64_t size, uint64_t lastEnd);
    bool StartGeneration();
    bool MoveGenerationsUp(const std::vector<unsigned>& numbers);
    void KeepWithinBound(std::vector<unsigned>& numbers, uint64_t bytes);
    bool DropOldest(unsigned number);
    bool WriteEntry(const Entry& entry, std::string& hash);
    void TakeLast(const Entry& last, std::string hash);

    std::wstring m_path;
    uint64_t m_bound;
    uint64_t m_historyBound;
    win::UniqueFile m_file;
    uint64_t m_size = 0;
    uint64_t m_lastSeq = 0;
    std::string m_lastHash = kNoEntryHash;
    std::string m_lastPendingSha = "none";
    std::string m_lastStoredSha = "none";
    std::string m_lastSetSha = "none";
    bool m_startGeneration = false; // the previous generation holds the last entry
};

} // namespace history
