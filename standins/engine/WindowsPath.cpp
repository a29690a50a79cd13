#include "standins/engine/WindowsPath.h"

#include <windows.h>

namespace engine {

std::wstring WindowsPath(const char* buildPath)
{
    const std::string path(buildPath);
    std::wstring wide(path.begin(), path.end());
    // Wine names the build host's own files through a drive of its own.
    using DosName = WCHAR*(CDECL*)(const char*);
    const auto dosName = reinterpret_cast<DosName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (dosName && !path.empty() && path.front() == '/') {
        if (WCHAR* name = dosName(buildPath)) {
            wide = name;
            ::HeapFree(::GetProcessHeap(), 0, name);
        }
    }
    for (wchar_t& c : wide) {
        if (c == L'/')
            c = L'\\';
    }
    return wide;
}

} // namespace engine
