#include "store/HistoryWriter.h"

#include <windows.h>

#include "base/Log.h"
#include "base/LongPath.h"
#include "store/FileReplace.h"
#include "store/HistoryCompose.h"
#include "store/HistoryLineOut.h"
#include "store/HistoryReader.h"
#include "store/HistoryReplay.h"
#include "store/HistoryTail.h"
#include "store/Sha256.h"
#include "store/UtcTime.h"

namespace store {

HistoryWriter::HistoryWriter(std::wstring path, uint64_t generationBytes)
    : m_path(std::move(path)), m_bound(generationBytes)
{
}

bool HistoryWriter::OpenFile(unsigned long disposition)
{
    // Readers may look while a record is appended; nobody else may write.
    m_file.reset(::CreateFileW(LongPathName(m_path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (m_file)
        return true;
    const DWORD error = ::GetLastError();
    LogMessage(LOG_LEVEL_ERROR,
               FormatText(L"Pass history cannot be opened, path=%s, errcode=%u; the pass goes on without it",
                          m_path.c_str(), static_cast<unsigned>(error)));
    return false;
}

bool HistoryWriter::Open()
{
    if (!OpenFile(OPEN_ALWAYS))
        return false;
    if (!ReadLast()) {
        const DWORD error = ::GetLastError();
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"Pass history cannot be read, path=%s, errcode=%u; the pass goes on without it",
                              m_path.c_str(), static_cast<unsigned>(error)));
        m_file.reset();
        return false;
    }
    return true;
}

bool HistoryWriter::ReadLast()
{
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(m_file.get(), &size))
        return false;
    m_size = static_cast<uint64_t>(size.QuadPart);
    if (m_size == 0) {
        // A rotation cut short between closing the old generation and
        // writing the new one's first record: the old one holds the last.
        HistoryGeneration previous;
        std::wstring error;
        if (ReadHistoryGeneration(m_path + HISTORY_PREVIOUS_SUFFIX, previous, error) && !previous.entries.empty()) {
            const HistoryEntry& last = previous.entries.back();
            m_lastSeq = last.record.seq;
            m_lastHash = last.readable ? last.hash : Sha256Hex(last.claimed);
            m_lastPendingSha = last.record.pendingSha;
            m_lastStoredSha = last.record.storedSha;
            m_startGeneration = true;
        }
        return true;
    }
    char lastByte = 0;
    if (!ReadHistoryAt(m_file.get(), m_size - 1, &lastByte, 1))
        return false;
    uint64_t lastEnd = m_size;
    if (lastByte != '\n') {
        uint64_t start = 0;
        if (!HistoryLineStartBefore(m_file.get(), m_size, start) || !CutTornTail(m_size, start))
            return false;
        lastEnd = start;
        m_size = start;
        if (m_size == 0)
            return ReadLast();
    }
    uint64_t start = 0;
    if (!HistoryLineStartBefore(m_file.get(), lastEnd - 1, start))
        return false;
    if (lastEnd - 1 - start > kHistoryReadLimit) {
        ::SetLastError(ERROR_FILE_TOO_LARGE);
        return false;
    }
    HistoryRecord last;
    std::string hash;
    if (ReadVerifiedHistoryRecord(m_file.get(), start, lastEnd - 1 - start, last, hash)) {
        m_lastSeq = last.seq;
        m_lastHash = hash;
        m_lastPendingSha = last.pendingSha;
        m_lastStoredSha = last.storedSha;
        return true;
    }
    // Not a record as written: read whole, as the history's readers take it.
    std::string line(static_cast<size_t>(lastEnd - 1 - start), '\0');
    if (!line.empty() && !ReadHistoryAt(m_file.get(), start, &line[0], static_cast<DWORD>(line.size())))
        return false;
    std::string_view body;
    std::string claimed, error;
    if (ParseHistoryLine(line, last, body, claimed, error) && Sha256Hex(body) == claimed) {
        m_lastSeq = last.seq;
        m_lastHash = claimed;
        m_lastPendingSha = last.pendingSha;
        m_lastStoredSha = last.storedSha;
        return true;
    }
    // Changed by someone else, since a torn append never ends with a line
    // end: left for a verification to name, and the chain goes on from it.
    LogMessage(LOG_LEVEL_ERROR,
               FormatText(L"Pass history: the last record does not verify, path=%s; the next record links to it as it stands",
                          m_path.c_str()));
    m_lastSeq = last.seq != 0 ? last.seq : 1;
    m_lastHash = body.empty() ? Sha256Hex(line) : Sha256Hex(body);
    return true;
}

bool HistoryWriter::CutTornTail(uint64_t size, uint64_t lastEnd)
{
    const uint64_t tornBytes = size - lastEnd;
    const std::wstring aside = m_path + HISTORY_TORN_SUFFIX;
    std::string torn;
    if (tornBytes <= kHistoryReadLimit) {
        torn.resize(static_cast<size_t>(tornBytes));
        if (!ReadHistoryAt(m_file.get(), lastEnd, &torn[0], static_cast<DWORD>(torn.size())))
            torn.clear();
    }
    // Kept for whoever looks into the cut; a failure to keep it does not
    // keep the history from going on.
    ReplaceFileWith(aside, [&torn](FILE* file) {
        return torn.empty() || std::fwrite(torn.data(), 1, torn.size(), file) == torn.size();
    });
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(lastEnd);
    if (!::SetFilePointerEx(m_file.get(), at, nullptr, FILE_BEGIN) || !::SetEndOfFile(m_file.get()) ||
        !::FlushFileBuffers(m_file.get()))
        return false;
    LogMessage(LOG_LEVEL_ERROR,
               FormatText(L"Pass history: a torn last record of %u bytes was set aside to path=%s and cut off, path=%s",
                          static_cast<unsigned>(tornBytes), aside.c_str(), m_path.c_str()));
    return true;
}

bool HistoryWriter::StartGeneration()
{
    const std::wstring previous = m_path + HISTORY_PREVIOUS_SUFFIX;
    if (m_size > 0) {
        m_file.reset();
        if (!::MoveFileExW(LongPathName(m_path).c_str(), LongPathName(previous).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = ::GetLastError();
            LogMessage(LOG_LEVEL_ERROR,
                       FormatText(L"Pass history: a new generation cannot begin, path=%s, errcode=%u",
                                  m_path.c_str(), static_cast<unsigned>(error)));
            return false;
        }
        if (!OpenFile(CREATE_ALWAYS))
            return false;
        m_size = 0;
    }
    HistoryGeneration closed;
    std::wstring error;
    if (!ReadHistoryGeneration(previous, closed, error)) {
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Pass history: the previous generation cannot be read, path=%s: %s",
                                               previous.c_str(), error.c_str()));
        return false;
    }
    HistoryReplay replay;
    for (const HistoryEntry& entry : closed.entries) {
        if (entry.readable)
            replay.Apply(entry.record);
    }
    HistoryRecord first;
    first.kind = HistoryKind::Generation;
    first.seq = m_lastSeq + 1;
    first.time = UtcNowText();
    first.prev = m_lastHash;
    first.pendingSha = m_lastPendingSha;
    first.storedSha = m_lastStoredSha;
    first.inEffect = replay.Rules();
    std::string hash;
    if (!WriteRecord(first, hash))
        return false;
    m_lastSeq = first.seq;
    m_lastHash = hash;
    LogMessage(LOG_LEVEL_INFO, FormatText(L"Pass history: a new generation begins at record %u, the previous one kept as path=%s",
                                          static_cast<unsigned>(first.seq), previous.c_str()));
    return true;
}

bool HistoryWriter::WriteRecord(const HistoryRecord& record, std::string& hash)
{
    HistoryLineOut out(m_file.get(), m_size);
    unsigned long error = 0;
    HistoryLineOut::Result result = HistoryLineOut::Result::NoHash;
    if (out.CanHash()) {
        ComposeHistoryBody(record, out);
        result = out.Finish(hash, error);
    }
    if (result == HistoryLineOut::Result::NoHash) {
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"Pass history: SHA-256 is not available, path=%s; the pass goes on without it",
                              m_path.c_str()));
        return false;
    }
    if (result == HistoryLineOut::Result::NotWritten) {
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"Pass history: a record cannot be appended, path=%s, errcode=%u; the pass goes on without it",
                              m_path.c_str(), static_cast<unsigned>(error)));
        return false;
    }
    m_size += out.Bytes();
    return true;
}

std::string HistoryWriter::Append(HistoryRecord& record)
{
    if (!m_file)
        return std::string();
    for (bool rotated = false;; rotated = true) {
        // Never before the generation's first record, so that the rules in
        // effect at the record's time include it.
        record.time = UtcNowText();
        record.seq = m_lastSeq + 1;
        record.prev = m_lastHash;
        // A record larger than a whole generation still goes in, alone after
        // the generation's first record.
        const auto full = [&] { return m_size > 0 && m_size + HistoryBodySize(record) + 72 > m_bound; };
        if (!rotated && (m_startGeneration || full())) {
            if (!StartGeneration())
                return std::string();
            m_startGeneration = false;
            continue;
        }
        std::string hash;
        if (!WriteRecord(record, hash))
            return std::string();
        m_lastSeq = record.seq;
        m_lastHash = hash;
        m_lastPendingSha = record.pendingSha;
        m_lastStoredSha = record.storedSha;
        return hash;
    }
}

} // namespace store
