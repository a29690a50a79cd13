#pragma once
// The module's one log operation: debug output always, the host's bus when
// the host has installed its callback and wants the record.
#include <cstddef>
#include <cstdint>
#include <string>

enum : uint32_t {
    LOG_LEVEL_INFO = 0x20000,
    LOG_LEVEL_ERROR = 0x80000,
};

enum : int {
    MAIN_BUS_LOG_WRITE = 0x700002,
    MAIN_BUS_LOG_ENABLED = 0x700003,
    LOG_SOURCE_LINE = 43,
};

// Every record names this source path. Hosts see it and may file records by
// it, so it stays the path the header had when hosts first met the module,
// wherever the header lives now.
inline constexpr char LOG_SOURCE_PATH[] = "plugin/Log.h";

// Never throws: a record that cannot be built is dropped.
void LogMessage(uint32_t level, const std::wstring& message) noexcept;
void LogMessage(uint32_t level, const wchar_t* message) noexcept;

// printf-style composition with the Microsoft meaning of %s (a wide string).
std::wstring FormatText(const wchar_t* format, ...);

// The same composition into the caller's buffer, cut to fit and always
// terminated. It never allocates, so that the last resort of a boundary can
// still say what happened when memory has run out.
void FormatTextInto(wchar_t* buffer, size_t size, const wchar_t* format, ...) noexcept;
