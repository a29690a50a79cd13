#pragma once
// Names under Wine for files of the machine that runs it. Apart from the
// install folders so that a tool can use it without the build's own paths.
#include <string>

namespace engine {

// The Windows path of a file that the build made (a path on the build host).
std::wstring WindowsPath(const char* buildPath);

} // namespace engine
