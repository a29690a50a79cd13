#pragma once
#include <string>

// The name to hand a file function for a path that may be longer than
// MAX_PATH: from that length on, the extended form ("\\?\C:\..." or
// "\\?\UNC\server\share\..."), which Windows takes at any length; a shorter
// path, a relative one and one already in a device or extended form stay as
// they are. Logs and messages keep naming the path as it was given.
std::wstring LongPathName(const std::wstring& path);
