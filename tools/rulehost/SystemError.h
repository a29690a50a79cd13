#pragma once
#include <windows.h>

#include <string>

namespace rulehost {

// "error 126 (The specified module could not be found.)"
std::wstring SystemErrorText(DWORD code);

} // namespace rulehost
