#include "base/Log.h"

#include <windows.h>

#include <cstdarg>
#include <cwchar>
#include <new>

#include "base/BusCallback.h"
#include "abi/FunPlugin.h"

namespace {

constexpr wchar_t kPrefix[] = L"AVIgnoreRulePolicy:";

// The host reads the line through a format and a va_list, so the text
// always travels as the one argument of "%s" and is never a format itself.
void BusLog(int moduleId, uint32_t level, const char* sourcePath, int line, const wchar_t* format, ...)
{
    MainBusProc bus = GetMainBusCallback();
    if (!bus)
        return;
    if (bus(MAIN_BUS_LOG_ENABLED, moduleId, level) == 0)
        return;
    bus = GetMainBusCallback();
    va_list args;
    va_start(args, format);
    bus(MAIN_BUS_LOG_WRITE, moduleId, level, sourcePath, line, format, args);
    va_end(args);
}

void Emit(uint32_t level, const wchar_t* text)
{
    ::OutputDebugStringW(text);
    BusLog(AV_IGNORE_RULE_PLUGIN_ID, level, kLogSourcePath, LOG_SOURCE_LINE, L"%s", text);
}

} // namespace

void LogMessage(uint32_t level, const wchar_t* message) noexcept
{
    const wchar_t* body = message ? message : L"";
    const size_t length = std::wcslen(body);
    // Most lines fit the stack, so that a line is still written when the
    // heap is exhausted: out of memory is exactly when it matters.
    wchar_t local[1024];
    constexpr size_t kPrefixLength = sizeof(kPrefix) / sizeof(kPrefix[0]) - 1;
    try {
        if (kPrefixLength + length < sizeof(local) / sizeof(local[0])) {
            std::wmemcpy(local, kPrefix, kPrefixLength);
            std::wmemcpy(local + kPrefixLength, body, length + 1);
            Emit(level, local);
            return;
        }
        std::wstring text(kPrefix);
        text += body;
        Emit(level, text.c_str());
    } catch (...) {
        // Out of memory while composing, or a bus in the same process that
        // threw: the line is dropped.
    }
}

namespace {

// Each piece up to its first NUL, copied a unit at a time: a call into the C
// library per piece cost twice the whole copy. Null when `stop` comes first.
wchar_t* JoinInto(wchar_t* at, const wchar_t* stop, std::initializer_list<std::wstring_view> pieces) noexcept
{
    for (const std::wstring_view piece : pieces) {
        for (const wchar_t* p = piece.data(), *end = p + piece.size(); p != end && *p; ++p) {
            if (at == stop)
                return nullptr;
            *at++ = *p;
        }
    }
    return at;
}

} // namespace

void LogJoined(uint32_t level, std::initializer_list<std::wstring_view> pieces) noexcept
{
    constexpr size_t kPrefixLength = sizeof(kPrefix) / sizeof(kPrefix[0]) - 1;
    constexpr size_t kLocalChars = 1024;
    wchar_t local[kLocalChars];
    std::wmemcpy(local, kPrefix, kPrefixLength);
    if (wchar_t* end = JoinInto(local + kPrefixLength, local + kLocalChars - 1, pieces)) {
        *end = L'\0';
        Emit(level, local);
        return;
    }
    try {
        size_t length = kPrefixLength;
        for (const std::wstring_view piece : pieces) {
            const wchar_t* nul = std::wmemchr(piece.data(), L'\0', piece.size());
            length += nul ? static_cast<size_t>(nul - piece.data()) : piece.size();
        }
        std::wstring text(length, L'\0');
        std::wmemcpy(&text[0], kPrefix, kPrefixLength);
        JoinInto(&text[0] + kPrefixLength, text.data() + length, pieces);
        Emit(level, text.c_str());
    } catch (...) {
        // As LogMessage: the line is dropped.
    }
}

DecimalText::DecimalText(long long value) noexcept
{
    wchar_t reversed[24];
    unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    size_t n = 0;
    do {
        reversed[n++] = static_cast<wchar_t>(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        m_digits[m_length++] = L'-';
    while (n > 0)
        m_digits[m_length++] = reversed[--n];
}

void LogMessage(uint32_t level, const std::wstring& message) noexcept
{
    LogMessage(level, message.c_str());
}

std::wstring FormatText(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    // Nearly every text fits here and is formatted once; a pass sends every
    // rule with two such lines, and the formatting is the cost of them.
    wchar_t local[1024];
    va_list first;
    va_copy(first, args);
    const int fitted = _vsnwprintf(local, sizeof(local) / sizeof(local[0]) - 1, format, first);
    va_end(first);
    if (fitted >= 0) {
        va_end(args);
        return std::wstring(local, static_cast<size_t>(fitted));
    }
    va_list probe;
    va_copy(probe, args);
    const int length = _vscwprintf(format, probe);
    va_end(probe);
    std::wstring text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        _vsnwprintf(&text[0], text.size(), format, args);
        text.resize(static_cast<size_t>(length));
    }
    va_end(args);
    return text;
}

void FormatTextInto(wchar_t* buffer, size_t size, const wchar_t* format, ...) noexcept
{
    if (!buffer || size == 0)
        return;
    va_list args;
    va_start(args, format);
    // msvcrt leaves a text cut to fit unterminated.
    _vsnwprintf(buffer, size - 1, format, args);
    va_end(args);
    buffer[size - 1] = L'\0';
}
