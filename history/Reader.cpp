#include "history/PassHistory.h"

#include <windows.h>

#include "base/LongPath.h"
#include "history/Replay.h"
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
    generation.bytes = bytes.size();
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

std::wstring GenerationPath(const std::wstring& current, unsigned number)
{
    return current + L"." + std::to_wstring(number);
}

std::vector<const Line*> Files::Entries() const
{
    std::vector<const Line*> entries;
    for (const Line& entry : base.entries)
        entries.push_back(&entry);
    for (const Generation& generation : older) {
        for (const Line& entry : generation.entries)
            entries.push_back(&entry);
    }
    for (const Line& entry : current.entries)
        entries.push_back(&entry);
    return entries;
}

uint64_t Files::Bytes() const noexcept
{
    uint64_t bytes = base.bytes + current.bytes;
    for (const Generation& generation : older)
        bytes += generation.bytes;
    return bytes;
}

bool ReadFiles(const std::wstring& current, Files& files, std::wstring& error)
{
    files = Files();
    std::wstring why;
    const auto read = [&](const std::wstring& path, Generation& generation) {
        if (ReadGeneration(path, generation, why))
            return true;
        error = path + L": " + why;
        return false;
    };
    if (!read(current + kBaseSuffix, files.base))
        return false;
    // A rotation cut short between two moves may leave a number out.
    for (unsigned number = kMostGenerations; number >= 1; --number) {
        const std::wstring path = GenerationPath(current, number);
        if (::GetFileAttributesW(LongPathName(path).c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        if (!read(path, files.older.emplace_back()))
            return false;
    }
    return read(current, files.current);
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
    std::vector<const Generation*> generations{&files.base};
    for (const Generation& generation : files.older)
        generations.push_back(&generation);
    generations.push_back(&files.current);
    const Line* before = nullptr;
    bool oldest = true; // the generation holding the oldest record
    for (const Generation* generation : generations) {
        const bool isBase = generation == &files.base;
        if (isBase && generation->entries.size() > 1)
            return fail(*generation, &generation->entries[1], "the base holds more than one line");
        for (size_t i = 0; i < generation->entries.size(); ++i) {
            const Line& line = generation->entries[i];
            if (!line.readable)
                return fail(*generation, &line, At(line) + " cannot be read: " + line.error);
            const Entry& entry = line.entry;
            if (line.hash != line.claimed)
                return fail(*generation, &line, At(line) + " does not match its hash: it was changed");
            if ((entry.kind == EntryKind::Base) != isBase)
                return fail(*generation, &line, isBase ? "the base is not one" : At(line) + " is a base within a generation");
            if (isBase) {
                Replay replay;
                replay.Apply(entry);
                if (replay.SetSha() != entry.set)
                    return fail(*generation, &line, "the base does not hold the rules its hash names");
                before = &line;
                continue;
            }
            if (i == 0 && !oldest && entry.kind != EntryKind::Generation)
                return fail(*generation, &line, At(line) + " begins a generation without the rules in effect");
            if (before && before->entry.kind == EntryKind::Base) {
                // The base stands for the last record dropped: what follows
                // links to that record's hash, which the base names.
                if (entry.seq != before->entry.seq + 1 || entry.prev != before->entry.prev)
                    return fail(*generation, &line, At(line) + " does not follow the base: a record is missing, inserted or out of order");
                if (entry.kind == EntryKind::Generation && entry.version != 1 && entry.set != before->entry.set)
                    return fail(*generation, &line, At(line) + " names other rules in effect than the base holds");
            } else if (before) {
                if (entry.seq != before->entry.seq + 1)
                    return fail(*generation, &line,
                                At(line) + " follows record " + std::to_string(before->entry.seq) +
                                    ": a record is missing, inserted or out of order");
                if (entry.prev != before->hash)
                    return fail(*generation, &line,
                                At(line) + " does not link to record " + std::to_string(before->entry.seq) +
                                    ": a record is missing, inserted or out of order");
                if (entry.kind == EntryKind::Generation && entry.version != 1 && before->entry.set != "none" &&
                    entry.set != before->entry.set)
                    return fail(*generation, &line,
                                At(line) + " names other rules in effect than record " + std::to_string(before->entry.seq));
            } else if (entry.kind == EntryKind::Generation && entry.version != 1) {
                return fail(*generation, &line,
                            At(line) + " begins the history kept, but the base, the rules in effect before it, is missing");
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
        if (!isBase && !generation->entries.empty())
            oldest = false;
    }
    // The rules in effect a record names against what the records before
    // it give: at every generation's start and at the last record, where a
    // query begins and ends.
    Replay replay;
    const Line* last = nullptr;
    const Generation* lastIn = nullptr;
    for (const Generation* generation : generations) {
        for (const Line& line : generation->entries) {
            replay.Apply(line.entry);
            last = &line;
            lastIn = generation;
            const Entry& entry = line.entry;
            if (entry.kind == EntryKind::Generation && entry.version != 1 && entry.set != "none" &&
                replay.SetSha() != entry.set)
                return fail(*generation, &line, At(line) + " names other rules in effect than the records before it give");
        }
    }
    if (last && last->entry.version != 1 && last->entry.set != "none" && last->entry.kind != EntryKind::Generation &&
        replay.SetSha() != last->entry.set)
        return fail(*lastIn, last, At(*last) + " names other rules in effect than the records before it give");
    if (!anchor)
        return verdict;
    return AnchorIndex(files).Check(*anchor);
}

void KeepIntactPart(Files& files, const Verdict& verdict)
{
    // A torn tail or an anchor leaves every whole record as it is.
    if (verdict.intact || verdict.line == 0)
        return;
    bool after = false;
    const auto cut = [&](Generation& generation) {
        if (after) {
            generation.entries.clear();
            return;
        }
        if (generation.path != verdict.path)
            return;
        size_t keep = 0;
        while (keep < generation.entries.size() && generation.entries[keep].line < verdict.line)
            ++keep;
        generation.entries.resize(keep);
        after = true;
    };
    cut(files.base);
    for (Generation& generation : files.older)
        cut(generation);
    cut(files.current);
}

Reach ReachOf(const Files& files)
{
    Reach reach;
    for (const Line* line : files.Entries()) {
        if (!line->readable)
            continue;
        const Entry& entry = line->entry;
        if (entry.kind == EntryKind::Base) {
            reach.knownFromSeq = entry.seq;
            reach.knownFromTime = entry.time;
            continue;
        }
        if (!reach.any) {
            reach.any = true;
            reach.firstSeq = entry.seq;
            reach.firstTime = entry.time;
            if (reach.knownFromTime.empty()) {
                reach.knownFromSeq = entry.seq;
                reach.knownFromTime = entry.time;
            }
        }
        reach.lastSeq = entry.seq;
        reach.lastTime = entry.time;
    }
    return reach;
}

} // namespace history
