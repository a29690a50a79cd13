#include <windows.h>

#include <cwchar>

#include "service/SvrSdkLoader.h"

bool ReadRegString(const wchar_t* subKey, const wchar_t* valueName, std::wstring& value)
{
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    const win::UniqueRegKey key(opened);

    // The data need not be terminated, and need not be a string at all: only
    // the bytes the query reports are read, and only whole UTF-16 units.
    constexpr DWORD kMaxBytes = 1024;
    wchar_t data[kMaxBytes / sizeof(wchar_t)];
    DWORD size = kMaxBytes;
    const LONG result = ::RegQueryValueExW(key.get(), valueName, nullptr, nullptr,
                                           reinterpret_cast<BYTE*>(data), &size);
    if (result == ERROR_SUCCESS) {
        const size_t units = (size < kMaxBytes ? size : kMaxBytes) / sizeof(wchar_t);
        const wchar_t* end = std::wmemchr(data, L'\0', units);
        value.assign(data, end ? static_cast<size_t>(end - data) : units);
    }
    return true;
}
