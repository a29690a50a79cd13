#pragma once
// The module's one log operation: debug output always, the host's bus when
// the host has installed its callback and wants the line.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

enum : uint32_t {
    LOG_LEVEL_INFO = 0x20000,
    LOG_LEVEL_ERROR = 0x80000,
};

enum : int {
    MAIN_BUS_LOG_WRITE = 0x700002,
    MAIN_BUS_LOG_ENABLED = 0x700003,
    LOG_SOURCE_LINE = 43,
};

// Every line names this source path. Hosts see it and may file lines by
// it, so it stays the path the header had when hosts first met the module,
// wherever the header lives now.
inline constexpr char kLogSourcePath[] = "plugin/Log.h";

// Never throws: a line that cannot be built is dropped.
void LogMessage(uint32_t level, const std::wstring& message) noexcept;
void LogMessage(uint32_t level, const wchar_t* message) noexcept;

// A line joined from pieces, each of which ends at its first NUL as with
// "%s": composed once, straight behind the module's prefix, on the stack
// when it fits. The lines a pass writes for every rule are joined so, since
// composing them cost more than the rest of the rule's work.
void LogJoined(uint32_t level, std::initializer_list<std::wstring_view> pieces) noexcept;

// A number's decimal digits for a joined line.
class DecimalText {
public:
    explicit DecimalText(long long value) noexcept;
    operator std::wstring_view() const noexcept { return {m_digits, m_length}; }

private:
    wchar_t m_digits[24];
    size_t m_length = 0;
};

// printf-style composition with the Microsoft meaning of %s (a wide string).
std::wstring FormatText(const wchar_t* format, ...);

// The same composition into the caller's buffer, cut to fit and always
// terminated. It never allocates, so that the last resort of a boundary can
// still say what happened when memory has run out.
void FormatTextInto(wchar_t* buffer, size_t size, const wchar_t* format, ...) noexcept;
