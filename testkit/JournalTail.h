#pragma once
// Reads a growing stand-in engine journal piece by piece: each call answers
// the whole lines written since the last call. A journal of many passes is
// then read once, not once per pass, and never deleted under a writer.
#include <cstdint>
#include <string>
#include <vector>

#include "standins/engine/Journal.h"

namespace testmodel {

class JournalTail {
public:
    explicit JournalTail(std::wstring file) : m_file(std::move(file)) {}

    // The entries of the lines completed since the last call; a line still
    // without its end waits for the next call. Throws std::runtime_error when
    // the file cannot be read or holds a line the journal did not write.
    std::vector<engine::JournalEntry> ReadNew();

private:
    std::wstring m_file;
    uint64_t m_offset = 0;
};

} // namespace testmodel
