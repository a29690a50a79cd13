#pragma once
// Where a path's file name begins: after its last separator, backslash or
// slash, both of which Windows takes; 0 when it has none. The module's own
// name, which the system always spells with backslashes, is cut by
// ModuleDirFromPath alone.
#include <string>

inline size_t FileNameStart(const std::wstring& path) noexcept
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? 0 : slash + 1;
}

// The folder part of a path with its separator; empty when it has none.
inline std::wstring FolderOf(const std::wstring& path)
{
    return path.substr(0, FileNameStart(path));
}
