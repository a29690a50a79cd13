#pragma once
// The file version of a module or program, read from its version resource
// the way Explorer shows it.
#include <string>

namespace rulehost {

// "1.2.3.4" from the file's fixed version record; empty when the file cannot
// be read or has no version resource.
std::wstring FileVersionOf(const std::wstring& path);

} // namespace rulehost
