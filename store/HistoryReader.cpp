#include "store/HistoryReader.h"

#include <windows.h>

#include "base/LongPath.h"
#include "store/Sha256.h"
#include "win/FileMissing.h"
#include "win/UniqueHandle.h"

namespace store {
namespace {

bool ReadWhole(const std::wstring& path, bool& exists, std::string& bytes, std::wstring& error)
{
    win::UniqueFile file(::CreateFileW(LongPathName(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        const DWORD code = ::GetLastError();
        exists = !win::IsFileMissing(code);
        if (!exists)
            return true;
        error = L"cannot be opened, errcode=" + std::to_wstring(code);
        return false;
    }
    exists = true;
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file.get(), &size)) {
        error = L"its size cannot be read, errcode=" + std::to_wstring(::GetLastError());
        return false;
    }
    if (static_cast<uint64_t>(size.QuadPart) > kHistoryReadLimit) {
        error = L"larger than " + std::to_wstring(kHistoryReadLimit >> 20) + L" MiB";
        return false;
    }
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(bytes.size() - done > (1u << 24) ? (1u << 24) : bytes.size() - done);
        if (!::ReadFile(file.get(), &bytes[done], want, &got, nullptr)) {
            error = L"cannot be read, errcode=" + std::to_wstring(::GetLastError());
            return false;
        }
        if (got == 0)
            break;
        done += got;
    }
    bytes.resize(done);
    return true;
}

std::string At(const HistoryEntry& entry)
{
    return entry.readable ? "record " + std::to_string(entry.record.seq) : "the record at line " + std::to_string(entry.line);
}

} // namespace

bool ReadHistoryGeneration(const std::wstring& path, HistoryGeneration& generation, std::wstring& error)
{
    generation = HistoryGeneration();
    generation.path = path;
    std::string bytes;
    if (!ReadWhole(path, generation.exists, bytes, error))
        return false;
    size_t at = 0;
    uint64_t line = 0;
    while (at < bytes.size()) {
        const size_t end = bytes.find('\n', at);
        if (end == std::string::npos) {
            generation.tornBytes = bytes.size() - at;
            break;
        }
        HistoryEntry& entry = generation.entries.emplace_back();
        entry.line = ++line;
        std::string_view body;
        entry.readable = ParseHistoryLine(std::string_view(bytes).substr(at, end - at), entry.record, body,
                                          entry.claimed, entry.error);
        if (entry.readable)
            entry.hash = Sha256Hex(body);
        at = end + 1;
    }
    return true;
}

std::vector<const HistoryEntry*> HistoryFiles::Entries() const
{
    std::vector<const HistoryEntry*> entries;
    entries.reserve(previous.entries.size() + current.entries.size());
    for (const HistoryEntry& entry : previous.entries)
        entries.push_back(&entry);
    for (const HistoryEntry& entry : current.entries)
        entries.push_back(&entry);
    return entries;
}

bool ReadHistory(const std::wstring& current, HistoryFiles& files, std::wstring& error)
{
    std::wstring why;
    if (!ReadHistoryGeneration(current + HISTORY_PREVIOUS_SUFFIX, files.previous, why)) {
        error = current + HISTORY_PREVIOUS_SUFFIX + L": " + why;
        return false;
    }
    if (!ReadHistoryGeneration(current, files.current, why)) {
        error = current + L": " + why;
        return false;
    }
    return true;
}

bool ParseHistoryAnchor(const std::string& text, HistoryAnchor& anchor)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 19)
        return false;
    anchor.seq = 0;
    for (size_t i = 0; i < colon; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        anchor.seq = anchor.seq * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    anchor.hash = text.substr(colon + 1);
    if (anchor.hash.size() < 8 || anchor.hash.size() > 64)
        return false;
    for (char& c : anchor.hash) {
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

HistoryVerdict VerifyHistory(const HistoryFiles& files, const HistoryAnchor* anchor)
{
    HistoryVerdict verdict;
    auto fail = [&verdict](const HistoryGeneration& generation, const HistoryEntry* entry, std::string reason) {
        verdict.intact = false;
        verdict.path = generation.path;
        if (entry) {
            verdict.line = entry->line;
            verdict.seq = entry->readable ? entry->record.seq : 0;
        }
        verdict.reason = std::move(reason);
        return verdict;
    };
    const HistoryEntry* before = nullptr;
    for (const HistoryGeneration* generation : {&files.previous, &files.current}) {
        for (size_t i = 0; i < generation->entries.size(); ++i) {
            const HistoryEntry& entry = generation->entries[i];
            if (!entry.readable)
                return fail(*generation, &entry, At(entry) + " cannot be read: " + entry.error);
            const HistoryRecord& record = entry.record;
            if (entry.hash != entry.claimed)
                return fail(*generation, &entry, At(entry) + " does not match its hash: it was changed");
            if (i == 0 && generation == &files.current && files.previous.exists &&
                record.kind != HistoryKind::Generation)
                return fail(*generation, &entry, At(entry) + " begins a generation without the rules in effect");
            if (before) {
                if (record.seq != before->record.seq + 1)
                    return fail(*generation, &entry,
                                At(entry) + " follows record " + std::to_string(before->record.seq) +
                                    ": a record is missing, inserted or out of order");
                if (record.prev != before->hash)
                    return fail(*generation, &entry,
                                At(entry) + " does not link to record " + std::to_string(before->record.seq) +
                                    ": a record is missing, inserted or out of order");
            } else if (record.kind != HistoryKind::Generation && (record.seq != 1 || record.prev != kNoRecordHash)) {
                // Only a generation record may start later: the ones before
                // it were rotated away.
                return fail(*generation, &entry, At(entry) + " starts the history but is not its first record");
            }
            before = &entry;
        }
        if (generation->tornBytes > 0)
            return fail(*generation, nullptr,
                        "a torn last record of " + std::to_string(generation->tornBytes) +
                            " bytes after line " + std::to_string(generation->entries.size()));
    }
    if (!anchor)
        return verdict;
    const std::vector<const HistoryEntry*> entries = files.Entries();
    for (const HistoryEntry* entry : entries) {
        if (entry->record.seq != anchor->seq)
            continue;
        if (entry->hash.compare(0, anchor->hash.size(), anchor->hash) != 0)
            return fail(files.current, nullptr,
                        "record " + std::to_string(anchor->seq) + " is not the one the anchor names: the history was rewritten");
        return verdict;
    }
    const uint64_t first = entries.empty() ? 0 : entries.front()->record.seq;
    const uint64_t last = entries.empty() ? 0 : entries.back()->record.seq;
    return fail(files.current, nullptr,
                anchor->seq > last ? "record " + std::to_string(anchor->seq) + " is missing: the history ends at record " +
                                         std::to_string(last)
                                   : "record " + std::to_string(anchor->seq) +
                                         " is older than the history kept, which begins at record " + std::to_string(first));
}

} // namespace store
