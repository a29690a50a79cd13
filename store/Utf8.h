#pragma once
// The file holds UTF-8, the module UTF-16. A text the system cannot convert
// becomes the empty string.
#include <string>
#include <string_view>

namespace store {

// Both stop at the first NUL.
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const char* text);
// Every byte, NULs included.
std::wstring FromUtf8Bytes(std::string_view bytes);

} // namespace store
