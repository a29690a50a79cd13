#pragma once
// The files that hold the exclusion list (the stored file, the record of the
// policy in flight, the history and every copy kept aside) tell malware
// where it will not be scanned, so only SYSTEM, the Administrators and the
// account the host runs as may open them: a protected DACL, inheriting
// nothing from a folder that may let every user read.
#include <windows.h>

#include <string>

#include "win/UniqueHandle.h"

// The DACL as SDDL: full control for SYSTEM, Administrators and `userSid`,
// nobody else, nothing inherited.
std::wstring PrivateDaclSddl(const std::wstring& userSid);

// The security attributes for creating one file at `path`. When they cannot
// be built, says so (error) and answers null from Attributes(): the file is
// still made, with what its folder gives.
class PrivateAccess {
public:
    explicit PrivateAccess(const std::wstring& path) noexcept;
    PrivateAccess(const PrivateAccess&) = delete;
    PrivateAccess& operator=(const PrivateAccess&) = delete;

    SECURITY_ATTRIBUTES* Attributes() noexcept { return m_descriptor ? &m_attributes : nullptr; }

private:
    win::UniqueLocal m_descriptor;
    SECURITY_ATTRIBUTES m_attributes = {};
};

// Gives a file made by another means (a copy) the same DACL; says so
// (error) when it cannot, and the file keeps what it has.
void MakePrivate(const std::wstring& path) noexcept;
