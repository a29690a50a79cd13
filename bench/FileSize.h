#pragma once
// A file's size for a benchmark's figures; 0 when it cannot be asked.
#include <windows.h>

#include <cstdint>
#include <string>

inline uint64_t SizeOf(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}
