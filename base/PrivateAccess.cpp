#include "base/PrivateAccess.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "base/Log.h"
#include "base/LongPath.h"
#include "base/OutsideText.h"

namespace {

// The process's own account, the one the host runs as, as a SID text.
bool ProcessUserSid(std::wstring& sid, DWORD& error) noexcept
{
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) {
        error = ::GetLastError();
        return false;
    }
    const win::UniqueHandle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) {
        error = ::GetLastError();
        return false;
    }
    try {
        std::vector<BYTE> buffer(size);
        if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
            error = ::GetLastError();
            return false;
        }
        wchar_t* text = nullptr;
        if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
            error = ::GetLastError();
            return false;
        }
        const win::UniqueLocal owned(text);
        sid = text;
        return true;
    } catch (...) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
}

win::UniqueLocal BuildDescriptor(DWORD& error) noexcept
{
    std::wstring sid;
    if (!ProcessUserSid(sid, error))
        return win::UniqueLocal();
    try {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(PrivateDaclSddl(sid).c_str(), SDDL_REVISION_1,
                                                                    &descriptor, nullptr)) {
            error = ::GetLastError();
            return win::UniqueLocal();
        }
        return win::UniqueLocal(descriptor);
    } catch (...) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return win::UniqueLocal();
    }
}

void LogNotLimited(const std::wstring& path, DWORD error) noexcept
{
    try {
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"Access to %s cannot be limited to SYSTEM, Administrators and the host's account, "
                              L"errcode=%u; it keeps what its folder allows",
                              OutsideText(path).c_str(), static_cast<unsigned>(error)));
    } catch (...) {
        LogMessage(LOG_LEVEL_ERROR, L"Access to a policy file cannot be limited: out of memory");
    }
}

} // namespace

std::wstring PrivateDaclSddl(const std::wstring& userSid)
{
    return L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;" + userSid + L")";
}

PrivateAccess::PrivateAccess(const std::wstring& path) noexcept
{
    DWORD error = ERROR_SUCCESS;
    m_descriptor = BuildDescriptor(error);
    if (!m_descriptor) {
        LogNotLimited(path, error);
        return;
    }
    m_attributes.nLength = sizeof(m_attributes);
    m_attributes.lpSecurityDescriptor = m_descriptor.get();
    m_attributes.bInheritHandle = FALSE;
}

void MakePrivate(const std::wstring& path) noexcept
{
    DWORD error = ERROR_SUCCESS;
    const win::UniqueLocal descriptor = BuildDescriptor(error);
    if (!descriptor) {
        LogNotLimited(path, error);
        return;
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (!::GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted)) {
        LogNotLimited(path, ::GetLastError());
        return;
    }
    std::wstring name;
    try {
        name = LongPathName(path);
    } catch (...) {
        LogNotLimited(path, ERROR_NOT_ENOUGH_MEMORY);
        return;
    }
    const DWORD result = ::SetNamedSecurityInfoW(&name[0], SE_FILE_OBJECT,
                                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                 nullptr, nullptr, dacl, nullptr);
    if (result != ERROR_SUCCESS)
        LogNotLimited(path, result);
}
