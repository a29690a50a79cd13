#include "store/HistoryTail.h"

#include <vector>

#include "store/Sha256.h"

namespace store {
namespace {

constexpr DWORD kChunk = 64 * 1024;

} // namespace

bool ReadHistoryAt(HANDLE file, uint64_t offset, void* buffer, DWORD size) noexcept
{
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    return ::ReadFile(file, buffer, size, &got, &at) && got == size;
}

bool HistoryLineStartBefore(HANDLE file, uint64_t before, uint64_t& start)
{
    std::vector<char> chunk(kChunk);
    uint64_t end = before;
    while (end > 0) {
        const DWORD size = static_cast<DWORD>(end > kChunk ? kChunk : end);
        if (!ReadHistoryAt(file, end - size, chunk.data(), size))
            return false;
        for (DWORD i = size; i > 0; --i) {
            if (chunk[i - 1] == '\n') {
                start = end - size + i;
                return true;
            }
        }
        end -= size;
    }
    start = 0;
    return true;
}

bool ReadVerifiedHistoryRecord(HANDLE file, uint64_t start, uint64_t size, HistoryRecord& record, std::string& hash)
{
    // Where the line ends as every record does, the last " hash=" is there.
    if (size < kHistoryHashTail)
        return false;
    char tail[kHistoryHashTail];
    if (!ReadHistoryAt(file, start + size - kHistoryHashTail, tail, kHistoryHashTail))
        return false;
    const std::string_view claimed(tail + sizeof(kHistoryHashKey) - 1, 64);
    if (std::string_view(tail, sizeof(kHistoryHashKey) - 1) != kHistoryHashKey || !IsHistoryHash(claimed))
        return false;
    Sha256 hasher;
    if (!hasher.Ok())
        return false;
    record = HistoryRecord();
    HistoryBodyReader reader(record, HistoryBodyReader::Rules::Check);
    std::vector<char> chunk(kChunk);
    const uint64_t end = start + size - kHistoryHashTail;
    for (uint64_t at = start; at < end;) {
        const DWORD piece = static_cast<DWORD>(end - at > kChunk ? kChunk : end - at);
        if (!ReadHistoryAt(file, at, chunk.data(), piece))
            return false;
        hasher.Add(chunk.data(), piece);
        if (!reader.Add(std::string_view(chunk.data(), piece)))
            return false;
        at += piece;
    }
    if (!reader.Finish())
        return false;
    hash = hasher.Hex();
    return hash == claimed;
}

} // namespace store
