#include <windows.h>

#include <gtest/gtest.h>

#include "win/FileMissing.h"
#include "win/UniqueHandle.h"

namespace {

// An owner reset between a failed call and the read of its error must not
// hand the caller the close's error in its place.
template <typename Owner>
void ExpectResetKeepsLastError(Owner owner, const char* kind)
{
    ASSERT_TRUE(owner) << kind;
    ::SetLastError(ERROR_SHARING_VIOLATION);
    owner.reset();
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << kind;
    EXPECT_FALSE(owner) << kind;
}

// A value no handle of this process has: closing it fails and sets an
// error of its own, the case where a reset would lose the caller's.
template <typename Value>
Value Stale()
{
    return reinterpret_cast<Value>(static_cast<ULONG_PTR>(0x7FF0));
}

} // namespace

TEST(Unique, ResetKeepsTheLastErrorForEveryKind)
{
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_NE(::GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring file = std::wstring(temp) + L"unique-reset-" + std::to_wstring(::GetCurrentProcessId());

    ExpectResetKeepsLastError(win::UniqueHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), "event");
    ExpectResetKeepsLastError(win::UniqueFile(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                            FILE_FLAG_DELETE_ON_CLOSE, nullptr)),
                              "file");
    ExpectResetKeepsLastError(win::UniqueModule(::LoadLibraryW(L"shlwapi.dll")), "module");
    ExpectResetKeepsLastError(win::UniqueHandle(Stale<HANDLE>()), "handle whose close fails");
    ExpectResetKeepsLastError(win::UniqueFile(Stale<HANDLE>()), "file whose close fails");
    ExpectResetKeepsLastError(win::UniqueModule(Stale<HMODULE>()), "module whose release fails");
    HKEY key = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    ExpectResetKeepsLastError(win::UniqueRegKey(key), "registry key");

    // Resetting an empty owner touches nothing either.
    win::UniqueHandle empty;
    ::SetLastError(ERROR_ACCESS_DENIED);
    empty.reset();
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(IsFileMissing, OnlyAMissingFileOrFolderIsAbsence)
{
    const struct {
        DWORD error;
        bool missing;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, true},   {ERROR_PATH_NOT_FOUND, true},  {ERROR_SHARING_VIOLATION, false},
        {ERROR_ACCESS_DENIED, false},   {ERROR_INVALID_NAME, false},   {ERROR_SUCCESS, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win::IsFileMissing(c.error), c.missing) << c.error;
}
