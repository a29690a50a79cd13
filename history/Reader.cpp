#include "history/PassHistory.h"

#include <windows.h>

#include "base/LongPath.h"
#include "history/Sha256.h"
#include "win/FileMissing.h"
#include "win/UniqueHandle.h"

namespace history {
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
    if (static_cast<uint64_t>(size.QuadPart) > kReadLimit) {
        error = L"larger than " + std::to_wstring(kReadLimit >> 20) + L" MiB";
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

std::string At(const Line& entry)
{
    return entry.readable ? "record " + std::to_string(entry.entry.seq) : "the record at line " + std::to_string(entry.line);
}

} // namespace

bool ReadGeneration(const std::wstring& path, Generation& generation, std::wstring& error)
{
    generation = Generation();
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
        ++line;
        Line read;
        read.line = line;
        std::string_view body;
        read.readable = ParseEntryLine(std::string_view(bytes).substr(at, end - at), read.entry, body,
                                         read.claimed, read.error);
        at = end + 1;
        if (read.readable) {
            read.hash = Sha256Hex(body);
            generation.entries.push_back(std::move(read));
            continue;
        }
        if (!generation.entries.empty() && !generation.entries.back().readable) {
            ++generation.entries.back().lines;
            continue;
        }
        // A line that is not an entry keeps nothing of what it named.
        read.entry = Entry();
        read.claimed.clear();
        generation.entries.push_back(std::move(read));
    }
    return true;
}

std::vector<const Line*> Files::Entries() const
{
    std::vector<const Line*> entries;
    entries.reserve(previous.entries.size() + current.entries.size());
    for (const Line& entry : previous.entries)
        entries.push_back(&entry);
    for (const Line& entry : current.entries)
        entries.push_back(&entry);
    return entries;
}

bool ReadFiles(const std::wstring& current, Files& files, std::wstring& error)
{
    std::wstring why;
    if (!ReadGeneration(current + kPreviousSuffix, files.previous, why)) {
        error = current + kPreviousSuffix + L": " + why;
        return false;
    }
    if (!ReadGeneration(current, files.current, why)) {
        error = current + L": " + why;
        return false;
    }
    return true;
}

bool ParseAnchor(const std::string& text, Anchor& anchor)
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

Verdict Verify(const Files& files, const Anchor* anchor)
{
    Verdict verdict;
    auto fail = [&verdict](const Generation& generation, const Line* entry, std::string reason) {
        verdict.intact = false;
        verdict.path = generation.path;
        if (entry) {
            verdict.line = entry->line;
            verdict.seq = entry->readable ? entry->entry.seq : 0;
        }
        verdict.reason = std::move(reason);
        return verdict;
    };
    const Line* before = nullptr;
    for (const Generation* generation : {&files.previous, &files.current}) {
        for (size_t i = 0; i < generation->entries.size(); ++i) {
            const Line& line = generation->entries[i];
            if (!line.readable)
                return fail(*generation, &line, At(line) + " cannot be read: " + line.error);
            const Entry& entry = line.entry;
            if (line.hash != line.claimed)
                return fail(*generation, &line, At(line) + " does not match its hash: it was changed");
            if (i == 0 && generation == &files.current && files.previous.exists &&
                entry.kind != EntryKind::Generation)
                return fail(*generation, &line, At(line) + " begins a generation without the rules in effect");
            if (before) {
                if (entry.seq != before->entry.seq + 1)
                    return fail(*generation, &line,
                                At(line) + " follows record " + std::to_string(before->entry.seq) +
                                    ": a record is missing, inserted or out of order");
                if (entry.prev != before->hash)
                    return fail(*generation, &line,
                                At(line) + " does not link to record " + std::to_string(before->entry.seq) +
                                    ": a record is missing, inserted or out of order");
            } else if (entry.kind != EntryKind::Generation && (entry.seq != 1 || entry.prev != kNoEntryHash)) {
                // Only a generation entry may start later: the ones before
                // it were rotated away.
                return fail(*generation, &line, At(line) + " starts the history but is not its first record");
            }
            before = &line;
        }
        if (generation->tornBytes > 0)
            return fail(*generation, nullptr,
                        "a torn last record of " + std::to_string(generation->tornBytes) +
                            " bytes after line " + std::to_string(generation->entries.size()));
    }
    if (!anchor)
        return verdict;
    const std::vector<const Line*> entries = files.Entries();
    for (const Line* entry : entries) {
        if (entry->entry.seq != anchor->seq)
            continue;
        if (entry->hash.compare(0, anchor->hash.size(), anchor->hash) != 0)
            return fail(files.current, nullptr,
                        "record " + std::to_string(anchor->seq) + " is not the one the anchor names: the history was rewritten");
        return verdict;
    }
    const uint64_t first = entries.empty() ? 0 : entries.front()->entry.seq;
    const uint64_t last = entries.empty() ? 0 : entries.back()->entry.seq;
    return fail(files.current, nullptr,
                anchor->seq > last ? "record " + std::to_string(anchor->seq) + " is missing: the history ends at record " +
                                         std::to_string(last)
                                   : "record " + std::to_string(anchor->seq) +
                                         " is older than the history kept, which begins at record " + std::to_string(first));
}

} // namespace history
