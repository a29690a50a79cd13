#pragma once
// Instants as the history writes them: ISO 8601 UTC with milliseconds,
// "2026-12-24T03:12:00.123Z", counted as milliseconds since 1970 to compare.
#include <cstdint>
#include <string>
#include <string_view>

namespace store {

// The system's clock now, as text.
std::string UtcNowText();

// The text of an instant; out of range (before 1970 or after 9999) gives
// the nearest end.
std::string UtcText(int64_t msSince1970);

// "YYYY-MM-DDTHH:MM:SS", optionally ".f" to ".fffffffff", then "Z". False
// for anything else, or a date or time that does not exist.
bool ParseUtcTime(std::string_view text, int64_t& msSince1970);

} // namespace store
