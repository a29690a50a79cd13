#include "base/ModuleDir.h"

#include <vector>

HMODULE g_module = nullptr;

std::wstring ModuleDirFromPath(const std::wstring& path)
{
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos)
        return std::wstring();
    return path.substr(0, slash + 1);
}

std::wstring GetModuleDir()
{
    // A fixed buffer would cut a long install path and point at the wrong
    // folder, so grow it until the whole name fits (32767 is the OS limit).
    constexpr DWORD kLongestPath = 32768;
    std::vector<wchar_t> buffer(1024, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = ::GetModuleFileNameW(g_module, buffer.data(), size);
        if (length == 0)
            return std::wstring();
        if (length < size)
            return ModuleDirFromPath(std::wstring(buffer.data(), length));
        if (size >= kLongestPath)
            return std::wstring();
        buffer.assign(size * 2 > kLongestPath ? kLongestPath : size * 2, L'\0');
    }
}
