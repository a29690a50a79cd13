#pragma once
// The file holds UTF-8, the module UTF-16. Both conversions stop at the first
// NUL, and a text the system cannot convert becomes the empty string.
#include <string>

namespace store {

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const char* text);

} // namespace store
