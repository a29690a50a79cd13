#pragma once
// The way back from the module's escaping of outside text in its log lines,
// as a reader of the host's log undoes it: "\x" and two hex digits, and "\u"
// and four, stand for the unit they name; everything else for itself.
#include <string>
#include <string_view>

namespace testhost {

std::wstring UnescapeLogText(std::wstring_view text);

} // namespace testhost
