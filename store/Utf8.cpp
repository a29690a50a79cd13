#include "store/Utf8.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

namespace store {

std::string ToUtf8(const std::wstring& text)
{
    std::string result;
    const int length = static_cast<int>(std::wcslen(text.c_str()));
    if (length == 0)
        return result;
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return result;
    result.resize(static_cast<size_t>(size));
    if (::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), length, &result[0], size, nullptr, nullptr) != size)
        result.clear();
    return result;
}

std::wstring FromUtf8(const char* text)
{
    return text ? FromUtf8Bytes(std::string_view(text, std::strlen(text))) : std::wstring();
}

std::wstring FromUtf8Bytes(std::string_view bytes)
{
    std::wstring result;
    const int length = static_cast<int>(bytes.size());
    if (length == 0)
        return result;
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, nullptr, 0);
    if (size <= 0)
        return result;
    result.resize(static_cast<size_t>(size));
    if (::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, &result[0], size) != size)
        result.clear();
    return result;
}

} // namespace store
