#include "history/Writer.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <vector>

#include "base/Log.h"
#include "base/PrivateAccess.h"
#include "base/OutsideText.h"
#include "base/LongPath.h"
#include "files/FileReplace.h"
#include "history/Compose.h"
#include "history/LineOut.h"
#include "history/PassHistory.h"
#include "history/Replay.h"
#include "history/Sha256.h"

namespace history {
namespace {

// The end of an open history file as its writer reads it: where the last
// line begins, and the last entry's numbers and links without its rules.
constexpr DWORD kChunk = 64 * 1024;

// Exactly `size` bytes at `offset`.
bool ReadAt(HANDLE file, uint64_t offset, void* buffer, DWORD size) noexcept
{
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    return ::ReadFile(file, buffer, size, &got, &at) && got == size;
}

// The offset just past the last line end before `before`, 0 when there is none.
bool LineStartBefore(HANDLE file, uint64_t before, uint64_t& start)
{
    std::vector<char> chunk(kChunk);
    uint64_t end = before;
    while (end > 0) {
        const DWORD size = static_cast<DWORD>(end > kChunk ? kChunk : end);
        if (!ReadAt(file, end - size, chunk.data(), size))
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

// The line of `size` bytes at `start` (without its line end) read in
// pieces, its rules checked but not kept: true with the entry's members
// and its hash when it is an entry and its hash is its own. False for
// anything else, which is then for the whole reading to tell apart.
// Throws std::bad_alloc.
bool ReadVerifiedEntry(HANDLE file, uint64_t start, uint64_t size, Entry& entry, std::string& hash)
{
    // Where the line ends as every entry does, the last " hash=" is there.
    if (size < kHashTail)
        return false;
    char tail[kHashTail];
    if (!ReadAt(file, start + size - kHashTail, tail, kHashTail))
        return false;
    const std::string_view claimed(tail + sizeof(kHashKey) - 1, 64);
    if (std::string_view(tail, sizeof(kHashKey) - 1) != kHashKey || !IsHash(claimed))
        return false;
    Sha256 hasher;
    if (!hasher.Ok())
        return false;
    entry = Entry();
    BodyReader reader(entry, BodyReader::Rules::Check);
    std::vector<char> chunk(kChunk);
    const uint64_t end = start + size - kHashTail;
    for (uint64_t at = start; at < end;) {
        const DWORD piece = static_cast<DWORD>(end - at > kChunk ? kChunk : end - at);
        if (!ReadAt(file, at, chunk.data(), piece))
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

} // namespace

Writer::Writer(std::wstring path, uint64_t generationBytes, uint64_t historyBytes)
    : m_path(std::move(path)), m_bound(generationBytes), m_historyBound(historyBytes)
{
}

bool Writer::OpenFile(unsigned long disposition)
{
    // Readers may look while an entry is appended; nobody else may write.
    // A new generation is made private; one that is there keeps what it has.
    PrivateAccess access(m_path);
    m_file.reset(::CreateFileW(LongPathName(m_path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                               access.Attributes(), disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (m_file)
        return true;
    const DWORD error = ::GetLastError();
    LogMessage(LOG_LEVEL_ERROR,
               FormatText(L"Pass history cannot be opened, path=%s, errcode=%u; the pass goes on without it",
                          OutsideText(m_path).c_str(), static_cast<unsigned>(error)));
    return false;
}

bool Writer::Open()
{
    if (!OpenFile(OPEN_ALWAYS))
        return false;
    if (!ReadLast()) {
        const DWORD error = ::GetLastError();
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"Pass history cannot be read, path=%s, errcode=%u; the pass goes on without it",
                              OutsideText(m_path).c_str(), static_cast<unsigned>(error)));
        m_file.reset();
        return false;
    }
    return true;
}

bool Writer::ReadLast()
{
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(m_file.get(), &size))
        return false;
    m_size = static_cast<uint64_t>(size.QuadPart);
    if (m_size == 0) {
        // A rotation cut short between closing the old generation and
        // writing the new one's first entry: the old one holds the last.
        Generation previous;
        std::wstring error;
        if (ReadGeneration(m_path + kPreviousSuffix, previous, error) && !previous.entries.empty()) {
            const Line& last = previous.entries.back();
            TakeLast(last.entry, last.readable ? last.hash : Sha256Hex(last.claimed));
            m_startGeneration = true;
        }
        return true;
    }
    char lastByte = 0;
    if (!ReadAt(m_file.get(), m_size - 1, &lastByte, 1))
        return false;
    uint64_t lastEnd = m_size;
    if (lastByte != '\n') {
        uint64_t start = 0;
        if (!LineStartBefore(m_file.get(), m_size, start) || !CutTornTail(m_size, start))
            return false;
        lastEnd = start;
        m_size = start;
        if (m_size == 0)
            return ReadLast();
    }
    uint64_t start = 0;
    if (!LineStartBefore(m_file.get(), lastEnd - 1, start))
        return false;
    if (lastEnd - 1 - start > kReadLimit) {
        ::SetLastError(ERROR_FILE_TOO_LARGE);
        return false;
    }
    Entry last;
    std::string hash;
    if (ReadVerifiedEntry(m_file.get(), start, lastEnd - 1 - start, last, hash)) {
        TakeLast(last, hash);
        return true;
    }
    // Not an entry as written: read whole, as the history's readers take it.
    std::string line(static_cast<size_t>(lastEnd - 1 - start), '\0');
    if (!line.empty() && !ReadAt(m_file.get(), start, &line[0], static_cast<DWORD>(line.size())))
        return false;
    std::string_view body;
    std::string claimed, error;
    if (ParseEntryLine(line, last, body, claimed, error) && Sha256Hex(body) == claimed) {
        TakeLast(last, claimed);
        return true;
    }
    // Changed by someone else, since a torn append never ends with a line
    // end: left for a verification to name, and the chain goes on from it.
    LogMessage(LOG_LEVEL_ERROR,
               FormatText(L"Pass history: the last record does not verify, path=%s; the next record links to it as it stands",
                          OutsideText(m_path).c_str()));
    m_lastSeq = last.seq != 0 ? last.seq : 1;
    m_lastHash = body.empty() ? Sha256Hex(line) : Sha256Hex(body);
    return true;
}

void Writer::TakeLast(const Entry& last, std::string hash)
{
    m_lastSeq = last.seq;
    m_lastHash = std::move(hash);
    m_lastPendingSha = last.pendingSha;
    m_lastStoredSha = last.storedSha;
    m_lastSetSha = last.set;
}

bool Writer::CutTornTail(uint64_t size, uint64_t lastEnd)
{
    const uint64_t tornBytes = size - lastEnd;
    const std::wstring aside = m_path + kTornSuffix;
    std::string torn;
    if (tornBytes <= kReadLimit) {
        torn.resize(static_cast<size_t>(tornBytes));
        if (!ReadAt(m_file.get(), lastEnd, &torn[0], static_cast<DWORD>(torn.size())))
            torn.clear();
    }
    // Kept for whoever looks into the cut; a failure to keep it does not
    // keep the history from going on.
    files::ReplaceFileWith(aside, [&torn](FILE* file) {
        return torn.empty() || std::fwrite(torn.data(), 1, torn.size(), file) == torn.size();
    });
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(lastEnd);
    if (!::SetFilePointerEx(m_file.get(), at, nullptr, FILE_BEGIN) || !::SetEndOfFile(m_file.get()) ||
        !::FlushFileBuffers(m_file.get()))
        return false;
    LogMessage(LOG_LEVEL_ERROR,
               FormatText(L"Pass history: a torn last record of %u bytes was set aside to path=%s and cut off, path=%s",
                          static_cast<unsigned>(tornBytes), OutsideText(aside).c_str(), OutsideText(m_path).c_str()));
    return true;
}

namespace {

uint64_t SizeOf(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(LongPathName(path).c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The older generations on disk, the newest first, and all the files' bytes.
std::vector<unsigned> OlderGenerations(const std::wstring& path, uint64_t& bytes)
{
    std::vector<unsigned> numbers;
    bytes = SizeOf(path) + SizeOf(path + kBaseSuffix);
    for (unsigned number = 1; number <= kMostGenerations; ++number) {
        const std::wstring older = GenerationPath(path, number);
        if (::GetFileAttributesW(LongPathName(older).c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        numbers.push_back(number);
        bytes += SizeOf(older);
    }
    return numbers;
}

// The record's seq and the first 32 hex digits of its hash, as an anchor names them.
std::string AnchorOf(const Line& line)
{
    return std::to_string(line.entry.seq) + ":" + line.hash.substr(0, kAnchorDigits);
}

} // namespace

bool Writer::MoveGenerationsUp(const std::vector<unsigned>& numbers)
{
    // The oldest first, so that a move cut short leaves a number out but
    // never two files under one.
    for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
        if (!::MoveFileExW(LongPathName(GenerationPath(m_path, *it)).c_str(),
                           LongPathName(GenerationPath(m_path, *it + 1)).c_str(), MOVEFILE_WRITE_THROUGH))
            return false;
    }
    return ::MoveFileExW(LongPathName(m_path).c_str(), LongPathName(m_path + kPreviousSuffix).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool Writer::DropOldest(unsigned number)
{
    const std::wstring oldest = GenerationPath(m_path, number);
    const std::wstring basePath = m_path + kBaseSuffix;
    Generation base, dropped;
    std::wstring error;
    if (!ReadGeneration(basePath, base, error) || !ReadGeneration(oldest, dropped, error) || dropped.entries.empty() ||
        !dropped.entries.back().readable) {
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Pass history: the oldest generation cannot be dropped, path=%s: %s",
                                               OutsideText(oldest).c_str(), error.empty() ? L"its last record cannot be read" : OutsideText(error).c_str()));
        return false;
    }
    Replay replay;
    for (const Generation* generation : {&base, &dropped}) {
        for (const Line& line : generation->entries) {
            if (line.readable)
                replay.Apply(line.entry);
        }
    }
    const Line& last = dropped.entries.back();
    Entry kept;
    kept.kind = EntryKind::Base;
    kept.seq = last.entry.seq;
    kept.time = last.entry.time;
    kept.prev = last.hash; // what the oldest record kept links to
    kept.storedSha = last.entry.storedSha;
    kept.pendingSha = last.entry.pendingSha;
    kept.set = replay.SetSha();
    kept.inEffect = replay.Rules();
    const std::string body = ComposeBody(kept);
    const std::string line = body + kHashKey + Sha256Hex(body) + "\n";
    // The stream is opened for text; the base's line end is a plain LF.
    if (!files::ReplaceFileWith(basePath, [&line](FILE* file) {
            return _setmode(_fileno(file), _O_BINARY) != -1 &&
                   std::fwrite(line.data(), 1, line.size(), file) == line.size();
        })) {
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Pass history: the oldest generation cannot be dropped, path=%s: %s",
                                               OutsideText(oldest).c_str(), L"the base cannot be written"));
        return false;
    }
    const uint64_t firstSeq = dropped.entries.front().readable ? dropped.entries.front().entry.seq : 0;
    if (!::DeleteFileW(LongPathName(oldest).c_str())) {
        const DWORD code = ::GetLastError();
        const std::wstring why = L"errcode=" + std::to_wstring(code);
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Pass history: the oldest generation cannot be dropped, path=%s: %s",
                                               OutsideText(oldest).c_str(), why.c_str()));
        return false;
    }
    LogMessage(LOG_LEVEL_INFO,
               FormatText(L"Pass history: records %u to %u dropped to keep the history within %u MiB; the rules in effect after them kept as path=%s",
                          static_cast<unsigned>(firstSeq), static_cast<unsigned>(kept.seq),
                          static_cast<unsigned>(m_historyBound >> 20), OutsideText(basePath).c_str()));
    return true;
}

void Writer::KeepWithinBound(std::vector<unsigned>& numbers, uint64_t bytes)
{
    // Room for the generation about to begin; the one just closed is kept
    // whatever its size.
    while (numbers.size() > 1 && (bytes + m_bound > m_historyBound || numbers.size() >= kMostGenerations)) {
        const unsigned oldest = numbers.back();
        const uint64_t size = SizeOf(GenerationPath(m_path, oldest));
        const uint64_t baseBefore = SizeOf(m_path + kBaseSuffix);
        if (!DropOldest(oldest))
            return;
        numbers.pop_back();
        bytes = bytes - size - baseBefore + SizeOf(m_path + kBaseSuffix);
    }
}

bool Writer::StartGeneration()
{
    const std::wstring previous = m_path + kPreviousSuffix;
    if (m_size > 0) {
        m_file.reset();
        uint64_t bytes = 0;
        std::vector<unsigned> numbers = OlderGenerations(m_path, bytes);
        if (!MoveGenerationsUp(numbers)) {
            const DWORD error = ::GetLastError();
            LogMessage(LOG_LEVEL_ERROR,
                       FormatText(L"Pass history: a new generation cannot begin, path=%s, errcode=%u",
                                  OutsideText(m_path).c_str(), static_cast<unsigned>(error)));
            return false;
        }
        if (!OpenFile(CREATE_ALWAYS))
            return false;
        m_size = 0;
    }
    uint64_t bytes = 0;
    std::vector<unsigned> numbers = OlderGenerations(m_path, bytes);
    KeepWithinBound(numbers, bytes);
    Generation closed;
    std::wstring error;
    if (!ReadGeneration(previous, closed, error)) {
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Pass history: the previous generation cannot be read, path=%s: %s",
                                               OutsideText(previous).c_str(), OutsideText(error).c_str()));
        return false;
    }
    Entry first;
    first.kind = EntryKind::Generation;
    first.seq = m_lastSeq + 1;
    first.time = UtcNowText();
    first.prev = m_lastHash;
    first.pendingSha = m_lastPendingSha;
    first.storedSha = m_lastStoredSha;
    first.set = m_lastSetSha;
    if (first.set == "none") {
        // A last record of the first version names no hash of the rules in
        // effect: the history's replay gives them.
        Files files;
        if (!ReadFiles(m_path, files, error)) {
            LogMessage(LOG_LEVEL_ERROR, FormatText(L"Pass history: the previous generation cannot be read, path=%s: %s",
                                                   OutsideText(previous).c_str(), OutsideText(error).c_str()));
            return false;
        }
        Replay replay;
        for (const Line* line : files.Entries()) {
            if (line->readable)
                replay.Apply(line->entry);
        }
        first.set = replay.SetSha();
    }
    for (const Line& line : closed.entries) {
        if (line.readable)
            first.anchors.push_back(AnchorOf(line));
    }
    std::string hash;
    if (!WriteEntry(first, hash))
        return false;
    TakeLast(first, hash);
    LogMessage(LOG_LEVEL_INFO, FormatText(L"Pass history: a new generation begins at record %u, the previous one kept as path=%s",
                                          static_cast<unsigned>(first.seq), OutsideText(previous).c_str()));
    return true;
}

bool Writer::WriteEntry(const Entry& entry, std::string& hash)
{
    LineOut out(m_file.get(), m_size);
    unsigned long error = 0;
    LineOut::Result result = LineOut::Result::NoHash;
    if (out.CanHash()) {
        ComposeBody(entry, out);
        result = out.Finish(hash, error);
    }
    if (result == LineOut::Result::NoHash) {
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"Pass history: SHA-256 is not available, path=%s; the pass goes on without it",
                              OutsideText(m_path).c_str()));
        return false;
    }
    if (result == LineOut::Result::NotWritten) {
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"Pass history: a record cannot be appended, path=%s, errcode=%u; the pass goes on without it",
                              OutsideText(m_path).c_str(), static_cast<unsigned>(error)));
        return false;
    }
    m_size += out.Bytes();
    return true;
}

std::string Writer::Append(Entry& entry)
{
    if (!m_file)
        return std::string();
    for (bool rotated = false;; rotated = true) {
        // Never before the generation's first entry, so that the rules in
        // effect at the entry's time include it.
        entry.time = UtcNowText();
        entry.seq = m_lastSeq + 1;
        entry.prev = m_lastHash;
        // An entry larger than a whole generation still goes in, alone after
        // the generation's first entry.
        const auto full = [&] { return m_size > 0 && m_size + BodySize(entry) + 72 > m_bound; };
        if (!rotated && (m_startGeneration || full())) {
            if (!StartGeneration())
                return std::string();
            m_startGeneration = false;
            continue;
        }
        std::string hash;
        if (!WriteEntry(entry, hash))
            return std::string();
        m_lastSeq = entry.seq;
        m_lastHash = hash;
        TakeLast(entry, hash);
        return hash;
    }
}

} // namespace history
