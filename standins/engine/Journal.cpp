#include "standins/engine/Journal.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <map>
#include <stdexcept>

#include "win/FileMissing.h"
#include "win/UniqueHandle.h"

namespace engine {
namespace {

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void AppendEscape(std::string& out, wchar_t unit)
{
    char escape[8];
    std::snprintf(escape, sizeof(escape), "\\u%04X", static_cast<unsigned>(unit));
    out += escape;
}

[[noreturn]] void Bad(const std::string& what)
{
    throw std::runtime_error("journal: " + what);
}

// The text of a 260-unit field up to its first NUL, or all of it.
struct FieldView {
    const wchar_t* text;
    size_t length;
    bool terminated;
    bool zeroTail;
};

FieldView ViewField(const wchar_t (&field)[AV_RULE_TEXT_UNITS])
{
    const wchar_t* nul = std::wmemchr(field, L'\0', AV_RULE_TEXT_UNITS);
    if (!nul)
        return {field, AV_RULE_TEXT_UNITS, false, false};
    bool zeroTail = true;
    for (const wchar_t* p = nul; p != field + AV_RULE_TEXT_UNITS; ++p)
        zeroTail = zeroTail && *p == L'\0';
    return {field, static_cast<size_t>(nul - field), true, zeroTail};
}

uint32_t Utf8Sequence(const std::string& text, size_t& i)
{
    const auto byte = [&](size_t at) -> uint32_t {
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
            Bad("broken UTF-8");
        return static_cast<unsigned char>(text[at]) & 0x3F;
    };
    const uint32_t lead = static_cast<unsigned char>(text[i]);
    uint32_t code = 0;
    if (lead < 0x80) {
        code = lead;
        i += 1;
    } else if ((lead & 0xE0) == 0xC0) {
        code = ((lead & 0x1F) << 6) | byte(i + 1);
        i += 2;
    } else if ((lead & 0xF0) == 0xE0) {
        code = ((lead & 0x0F) << 12) | (byte(i + 1) << 6) | byte(i + 2);
        i += 3;
    } else if ((lead & 0xF8) == 0xF0) {
        code = ((lead & 0x07) << 18) | (byte(i + 1) << 12) | (byte(i + 2) << 6) | byte(i + 3);
        i += 4;
    } else {
        Bad("broken UTF-8");
    }
    return code;
}

long long ToInt(const std::map<std::string, std::string>& values, const char* key, int base = 10)
{
    const auto it = values.find(key);
    if (it == values.end())
        Bad(std::string("no ") + key);
    size_t used = 0;
    long long number = 0;
    try {
        number = std::stoll(it->second, &used, base);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != it->second.size())
        Bad(std::string("bad number for ") + key);
    return number;
}

bool ToFlag(const std::map<std::string, std::string>& values, const char* key)
{
    return ToInt(values, key) != 0;
}

std::wstring ToText(const std::map<std::string, std::string>& values, const char* key)
{
    const auto it = values.find(key);
    if (it == values.end())
        Bad(std::string("no ") + key);
    return UnquoteText(it->second);
}

} // namespace

std::string QuoteText(const wchar_t* text, size_t length)
{
    std::string out = "\"";
    for (size_t i = 0; i < length; ++i) {
        const wchar_t unit = text[i];
        if (unit == L'\\') {
            out += "\\\\";
        } else if (unit == L'"') {
            out += "\\\"";
        } else if (unit < 0x20 || unit == 0x7F) {
            AppendEscape(out, unit);
        } else if (IsHighSurrogate(unit) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
            AppendUtf8(out, 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) +
                                (static_cast<uint32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendEscape(out, unit);
        } else {
            AppendUtf8(out, unit);
        }
    }
    out += '"';
    return out;
}

std::wstring UnquoteText(const std::string& quoted)
{
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
        Bad("text not quoted");
    std::wstring out;
    const size_t end = quoted.size() - 1;
    for (size_t i = 1; i < end;) {
        if (quoted[i] == '\\') {
            if (i + 1 >= end)
                Bad("escape at the end");
            const char kind = quoted[i + 1];
            if (kind == '\\' || kind == '"') {
                out += static_cast<wchar_t>(kind);
                i += 2;
            } else if (kind == 'u' && i + 6 <= end) {
                const std::string hex = quoted.substr(i + 2, 4);
                if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                    Bad("bad escape");
                out += static_cast<wchar_t>(std::stoul(hex, nullptr, 16));
                i += 6;
            } else {
                Bad("unknown escape");
            }
            continue;
        }
        const uint32_t code = Utf8Sequence(quoted, i);
        if (code >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(code);
        }
    }
    return out;
}

std::string FormatJournalLine(const AV_SERVICE_CMD* cmd, uint32_t threadId)
{
    char head[96];
    if (!cmd) {
        std::snprintf(head, sizeof(head), "cmd=null thread=%lu\n", static_cast<unsigned long>(threadId));
        return head;
    }
    std::snprintf(head, sizeof(head), "cmd=%ld data=0x%08lx thread=%lu", static_cast<long>(cmd->nCmd),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(cmd->pData)),
                  static_cast<unsigned long>(threadId));
    std::string line = head;
    if (cmd->nCmd == AV_CMD_SET_IGNORE_RULE && cmd->pData) {
        const auto* record = static_cast<const AV_IGNORE_RULE_INFO*>(cmd->pData);
        const FieldView path = ViewField(record->path);
        const FieldView ext = ViewField(record->fileExtCon);
        char numbers[96];
        std::snprintf(numbers, sizeof(numbers), " fileType=%ld modType=%ld msgType=%ld",
                      static_cast<long>(record->fileType), static_cast<long>(record->modType),
                      static_cast<long>(record->msgType));
        line += numbers;
        line += " path=" + QuoteText(path.text, path.length);
        line += path.terminated ? " pathTerminated=1" : " pathTerminated=0";
        line += path.zeroTail ? " pathZeroTail=1" : " pathZeroTail=0";
        line += " fileExtCon=" + QuoteText(ext.text, ext.length);
        line += ext.terminated ? " extTerminated=1" : " extTerminated=0";
        line += ext.zeroTail ? " extZeroTail=1" : " extZeroTail=0";
    }
    line += '\n';
    return line;
}

JournalEntry ParseJournalLine(const std::string& line)
{
    std::map<std::string, std::string> values;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\r' || line[i] == '\n') {
            ++i;
            continue;
        }
        const size_t equals = line.find('=', i);
        if (equals == std::string::npos)
            Bad("no value in: " + line);
        const std::string key = line.substr(i, equals - i);
        size_t end = equals + 1;
        if (end < line.size() && line[end] == '"') {
            ++end;
            while (end < line.size() && line[end] != '"')
                end += line[end] == '\\' ? 2 : 1;
            if (end >= line.size())
                Bad("open text in: " + line);
            ++end;
        } else {
            while (end < line.size() && line[end] != ' ' && line[end] != '\r' && line[end] != '\n')
                ++end;
        }
        values[key] = line.substr(equals + 1, end - equals - 1);
        i = end;
    }

    JournalEntry entry;
    const auto cmd = values.find("cmd");
    if (cmd == values.end())
        Bad("no cmd in: " + line);
    entry.threadId = static_cast<uint32_t>(ToInt(values, "thread"));
    if (cmd->second == "null") {
        entry.nullBlock = true;
        return entry;
    }
    entry.cmd = static_cast<int>(ToInt(values, "cmd"));
    entry.data = static_cast<uint32_t>(ToInt(values, "data", 16));
    entry.hasRecord = values.count("path") != 0;
    if (entry.hasRecord) {
        entry.fileType = static_cast<int>(ToInt(values, "fileType"));
        entry.modType = static_cast<int>(ToInt(values, "modType"));
        entry.msgType = static_cast<int>(ToInt(values, "msgType"));
        entry.path = ToText(values, "path");
        entry.fileExtCon = ToText(values, "fileExtCon");
        entry.pathTerminated = ToFlag(values, "pathTerminated");
        entry.extTerminated = ToFlag(values, "extTerminated");
        entry.pathZeroTail = ToFlag(values, "pathZeroTail");
        entry.extZeroTail = ToFlag(values, "extZeroTail");
    }
    return entry;
}

void AppendToFile(const std::wstring& file, const std::string& text) noexcept
{
    // Read access as well: a byte-range lock wants it.
    const win::UniqueFile handle(::CreateFileW(file.c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle)
        return;
    // Wine finds the end and writes there in two steps, so appends of two
    // processes at once tear records or leave zeros between them. Writers
    // take turns on a lock of one byte far beyond any record, which no
    // reader's range ever meets.
    OVERLAPPED turn = {};
    turn.OffsetHigh = 0x7FFFFFFF;
    const bool locked = ::LockFileEx(handle.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != FALSE;
    DWORD written = 0;
    ::WriteFile(handle.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    if (locked)
        ::UnlockFileEx(handle.get(), 0, 1, 0, &turn);
}

std::vector<JournalEntry> ReadJournal(const std::wstring& file)
{
    win::UniqueFile handle(::CreateFileW(file.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
        const DWORD error = ::GetLastError();
        if (win::IsFileMissing(error))
            return {};
        Bad("cannot open, error " + std::to_string(error));
    }
    std::string content;
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(handle.get(), chunk, sizeof(chunk), &got, nullptr) && got > 0)
        content.append(chunk, got);

    std::vector<JournalEntry> entries;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        const std::string line = content.substr(start, end - start);
        if (line.find_first_not_of(" \r") != std::string::npos)
            entries.push_back(ParseJournalLine(line));
        start = end + 1;
    }
    return entries;
}

} // namespace engine
