#include "store/FileIdentity.h"

#include "base/LongPath.h"
#include "win/FileMissing.h"
#include "win/UniqueHandle.h"

namespace store {
namespace {

uint64_t Join(DWORD high, DWORD low)
{
    return (static_cast<uint64_t>(high) << 32) | low;
}

} // namespace

bool operator==(const FileIdentity& a, const FileIdentity& b) noexcept
{
    if (a.state == FileIdentity::State::Unknown || b.state == FileIdentity::State::Unknown || a.state != b.state)
        return false;
    return a.state == FileIdentity::State::Absent ||
           (a.volume == b.volume && a.index == b.index && a.lastWrite == b.lastWrite && a.size == b.size);
}

FileIdentity IdentityOf(const std::wstring& path) noexcept
{
    FileIdentity identity;
    // Asks for attributes only and shares everything, so that neither a
    // reader nor a writer that renames over the file is ever in its way.
    const win::UniqueFile file(::CreateFileW(LongPathName(path).c_str(), FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        if (win::IsFileMissing(error))
            identity.state = FileIdentity::State::Absent;
        return identity;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file.get(), &info))
        return identity;
    identity.state = FileIdentity::State::Present;
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = Join(info.nFileIndexHigh, info.nFileIndexLow);
    identity.lastWrite = Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
    identity.size = Join(info.nFileSizeHigh, info.nFileSizeLow);
    return identity;
}

} // namespace store
