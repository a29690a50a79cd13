#include "service/ProfileText.h"

#include <windows.h>

#include <cwchar>
#include <string>

#include "base/LongPath.h"
#include "win/UniqueHandle.h"

namespace {

// A version file is a few lines; a larger file is read as far as this.
constexpr DWORD kMaxProfileBytes = 1024 * 1024;

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}

std::wstring Trimmed(const std::wstring& text, size_t from, size_t to)
{
    while (from < to && IsBlank(text[from]))
        ++from;
    while (to > from && IsBlank(text[to - 1]))
        --to;
    return text.substr(from, to - from);
}

bool SameName(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

std::string ReadBytes(const std::wstring& path)
{
    const win::UniqueFile file(::CreateFileW(LongPathName(path).c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string bytes;
    if (!file)
        return bytes;
    char chunk[16 * 1024];
    DWORD got = 0;
    while (bytes.size() < kMaxProfileBytes && ::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    if (bytes.size() > kMaxProfileBytes)
        bytes.resize(kMaxProfileBytes);
    return bytes;
}

std::wstring FromCodePage(UINT codePage, const char* data, size_t size)
{
    std::wstring text;
    if (size == 0)
        return text;
    const int length = ::MultiByteToWideChar(codePage, 0, data, static_cast<int>(size), nullptr, 0);
    if (length <= 0)
        return text;
    text.resize(static_cast<size_t>(length));
    if (::MultiByteToWideChar(codePage, 0, data, static_cast<int>(size), &text[0], length) != length)
        text.clear();
    return text;
}

std::wstring Decoded(const std::string& bytes)
{
    const auto byte = [&bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        const bool little = byte(0) == 0xFF;
        std::wstring text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<wchar_t>(little ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1));
        return text;
    }
    if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
        return FromCodePage(CP_UTF8, bytes.data() + 3, bytes.size() - 3);
    return FromCodePage(CP_ACP, bytes.data(), bytes.size());
}

std::wstring ProfileTextOf(const std::wstring& text, const wchar_t* section, const wchar_t* key, size_t bufferUnits)
{
    const std::wstring wantedSection = Trimmed(section, 0, std::wcslen(section));
    const std::wstring wantedKey = Trimmed(key, 0, std::wcslen(key));
    bool seenSection = false;
    bool inSection = false;
    size_t next = 0;
    while (next < text.size()) {
        const size_t start = next;
        size_t end = text.find_first_of(L"\r\n", start);
        if (end == std::wstring::npos)
            end = text.size();
        next = text.find_first_not_of(L"\r\n", end);
        if (next == std::wstring::npos)
            next = text.size();

        const std::wstring line = Trimmed(text, start, end);
        if (line.empty() || line[0] == L';')
            continue;
        if (line[0] == L'[') {
            const size_t close = line.rfind(L']');
            if (close != std::wstring::npos && close > 0) {
                // Only the first section of a name is looked in.
                if (inSection)
                    return std::wstring();
                inSection = !seenSection && SameName(Trimmed(line, 1, close), wantedSection);
                seenSection = seenSection || inSection;
                continue;
            }
        }
        if (!inSection)
            continue;
        const size_t equals = line.find(L'=');
        if (!SameName(Trimmed(line, 0, equals == std::wstring::npos ? line.size() : equals), wantedKey))
            continue;
        if (equals == std::wstring::npos)
            return std::wstring();
        std::wstring value = Trimmed(line, equals + 1, line.size());
        if (value.size() >= 2 && (value[0] == L'"' || value[0] == L'\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        value = value.substr(0, value.find(L'\0'));
        if (bufferUnits == 0)
            return std::wstring();
        return value.substr(0, bufferUnits - 1);
    }
    return std::wstring();
}

} // namespace

std::wstring ReadProfileText(const std::wstring& path, const wchar_t* section, const wchar_t* key, size_t bufferUnits)
{
    return ProfileTextOf(Decoded(ReadBytes(path)), section, key, bufferUnits);
}
