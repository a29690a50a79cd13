#include "files/CFile.h"

#include <fcntl.h>
#include <io.h>

#include "base/LongPath.h"
#include "base/PrivateAccess.h"
#include "win/UniqueHandle.h"

namespace files {
namespace {

UniqueCFile StreamOver(win::UniqueFile handle, int flags, const char* mode, DWORD& error)
{
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), flags);
    if (fd == -1) {
        error = ERROR_TOO_MANY_OPEN_FILES;
        return nullptr;
    }
    handle.release();
    FILE* file = ::_fdopen(fd, mode);
    if (!file) {
        ::_close(fd);
        error = ERROR_TOO_MANY_OPEN_FILES;
        return nullptr;
    }
    error = ERROR_SUCCESS;
    return UniqueCFile(file);
}

} // namespace

UniqueCFile OpenForReading(const std::wstring& path, DWORD& error)
{
    win::UniqueFile handle(::CreateFileW(LongPathName(path).c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle) {
        error = ::GetLastError();
        return nullptr;
    }
    return StreamOver(std::move(handle), _O_RDONLY | _O_BINARY, "rb", error);
}

UniqueCFile CreateForWriting(const std::wstring& path, DWORD& error)
{
    PrivateAccess access(path);
    win::UniqueFile handle(::CreateFileW(LongPathName(path).c_str(), GENERIC_WRITE, 0, access.Attributes(),
                                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
        error = ::GetLastError();
        return nullptr;
    }
    return StreamOver(std::move(handle), _O_WRONLY | _O_TEXT, "w", error);
}

HANDLE HandleOf(FILE* file) noexcept
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
}

} // namespace files
