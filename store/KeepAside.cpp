#include "store/KeepAside.h"

#include <windows.h>

#include "plugin/Log.h"

namespace store {
namespace {

std::wstring AsideName(const std::wstring& path)
{
    SYSTEMTIME when = {};
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        !::FileTimeToSystemTime(&data.ftLastWriteTime, &when))
        ::GetSystemTime(&when);
    return path + FormatText(L".damaged-%04u%02u%02u-%02u%02u%02u-%03u", when.wYear, when.wMonth, when.wDay,
                             when.wHour, when.wMinute, when.wSecond, when.wMilliseconds);
}

bool Exists(DWORD error)
{
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

} // namespace

void KeepAside(const std::wstring& path)
{
    const std::wstring aside = AsideName(path);
    // A second link costs nothing, whatever the size, and keeps these bytes
    // when the next save replaces the file; a copy where links are not had.
    DWORD error = ERROR_SUCCESS;
    if (!::CreateHardLinkW(aside.c_str(), path.c_str(), nullptr)) {
        error = ::GetLastError();
        if (!Exists(error)) {
            error = ::CopyFileW(path.c_str(), aside.c_str(), TRUE) ? ERROR_SUCCESS : ::GetLastError();
        }
    }
    if (error == ERROR_SUCCESS)
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"The damaged file is kept as %s", aside.c_str()));
    else if (Exists(error))
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"The damaged file is kept as %s already", aside.c_str()));
    else
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"The damaged file %s cannot be kept aside, errcode=%u", path.c_str(),
                                               static_cast<unsigned>(error)));
}

} // namespace store
