#pragma once
// One record appended to an open history file: its text, composed straight
// into this sink, goes through the hasher and out to the file in pieces,
// and the line ends with its hash. A line not finished, whatever stopped
// it, is cut off the file again, so that a record is there whole with its
// line end or not at all.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "history/Sha256.h"

namespace history {

class LineOut {
public:
    // Writes from `offset` on. Throws std::bad_alloc, before anything is written.
    LineOut(HANDLE file, uint64_t offset);
    ~LineOut();
    LineOut(const LineOut&) = delete;
    LineOut& operator=(const LineOut&) = delete;

    bool CanHash() const noexcept { return m_hasher.Ok(); }

    void Put(char c) noexcept
    {
        if (m_used == m_buffer.size())
            Drain();
        m_buffer[m_used++] = c;
    }
    void Put(const char* data, size_t size) noexcept;

    enum class Result { Written, NoHash, NotWritten };
    // Ends the line with the hash of what was put, writes the rest and
    // flushes: the hash in `hash`, or the system's code in `error`.
    Result Finish(std::string& hash, unsigned long& error) noexcept;
    // The line's bytes on the file once written.
    uint64_t Bytes() const noexcept { return m_written; }

private:
    void Drain() noexcept;

    HANDLE m_file;
    uint64_t m_offset;
    Sha256 m_hasher;
    std::vector<char> m_buffer;
    size_t m_used = 0;
    uint64_t m_written = 0;
    bool m_hashing = true; // the body, before its hash
    bool m_ok = true;
    unsigned long m_error = 0;
    bool m_done = false;
};

} // namespace history
