#include "store/KeepAside.h"

#include <windows.h>

#include "base/Log.h"
#include "base/PrivateAccess.h"
#include "base/OutsideText.h"
#include "base/LongPath.h"
#include "store/KeptAsideBound.h"

namespace store {
namespace {

// A copy is the file's own; a larger file gets a second link instead, which
// costs neither time nor disk and still keeps these bytes when the next save
// replaces the file by renaming over it.
constexpr ULONGLONG kCopyLimitBytes = 64ull << 20;

struct AsidePlan {
    std::wstring name;
    bool copyFirst = true;
};

AsidePlan PlanAside(const std::wstring& path)
{
    AsidePlan plan;
    SYSTEMTIME when = {};
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (::GetFileAttributesExW(LongPathName(path).c_str(), GetFileExInfoStandard, &data)) {
        plan.copyFirst = ((ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow) <= kCopyLimitBytes;
        if (!::FileTimeToSystemTime(&data.ftLastWriteTime, &when))
            ::GetSystemTime(&when);
    } else {
        ::GetSystemTime(&when);
    }
    plan.name = path + FormatText(L".damaged-%04u%02u%02u-%02u%02u%02u-%03u", when.wYear, when.wMonth, when.wDay,
                                  when.wHour, when.wMinute, when.wSecond, when.wMilliseconds);
    return plan;
}

DWORD Copy(const std::wstring& from, const std::wstring& to)
{
    if (::CopyFileW(LongPathName(from).c_str(), LongPathName(to).c_str(), TRUE))
        return ERROR_SUCCESS;
    return ::GetLastError();
}

DWORD Link(const std::wstring& from, const std::wstring& to)
{
    if (::CreateHardLinkW(LongPathName(to).c_str(), LongPathName(from).c_str(), nullptr))
        return ERROR_SUCCESS;
    return ::GetLastError();
}

bool Exists(DWORD error)
{
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

} // namespace

void KeepAside(const std::wstring& path)
{
    const AsidePlan plan = PlanAside(path);
    // A file another program holds may refuse a copy and still take a link.
    DWORD error = plan.copyFirst ? Copy(path, plan.name) : Link(path, plan.name);
    if (error != ERROR_SUCCESS && !Exists(error))
        error = plan.copyFirst ? Link(path, plan.name) : Copy(path, plan.name);
    if (error == ERROR_SUCCESS) {
        // A copy takes what its folder gives; a link is the damaged file
        // itself, which a new one replaces: either way the copy kept is
        // made private.
        MakePrivate(plan.name);
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"The damaged file is kept as %s", OutsideText(plan.name).c_str()));
    } else if (Exists(error)) {
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"The damaged file is kept as %s already", OutsideText(plan.name).c_str()));
    } else {
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"The damaged file %s cannot be kept aside, errcode=%u", OutsideText(path).c_str(),
                                               static_cast<unsigned>(error)));
        return;
    }
    BoundKeptCopies(path, plan.name);
}

} // namespace store
