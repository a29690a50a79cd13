#include "base/LongPath.h"

#include <windows.h>

#include <cwchar>
#include <vector>

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// The extended form skips every normalisation, so the path is made whole
// first: separators as backslashes, "." and ".." resolved.
std::wstring FullPath(const std::wstring& path)
{
    std::vector<wchar_t> buffer(path.size() + 1 + MAX_PATH);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0)
            return std::wstring();
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        buffer.resize(length + 1);
    }
    return std::wstring();
}

} // namespace

std::wstring LongPathName(const std::wstring& path)
{
    if (path.size() < MAX_PATH || StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\") ||
        StartsWith(path, L"\\??\\"))
        return path;
    const std::wstring full = FullPath(path);
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\')
        return L"\\\\?\\" + full;
    if (full.size() >= 3 && StartsWith(full, L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return path;
}
