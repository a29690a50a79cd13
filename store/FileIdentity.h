#pragma once
// Which version of a file a path names, cheap to ask: every write of the
// policy files puts a new file in place, so a file that another writer
// replaced differs in its index, its time or its size.
#include <windows.h>

#include <cstdint>
#include <string>

namespace store {

struct FileIdentity {
    enum class State { Absent, Present, Unknown };
    State state = State::Unknown;
    DWORD volume = 0;
    uint64_t index = 0;
    uint64_t lastWrite = 0;
    uint64_t size = 0;
};

// An Unknown identity (the file could not be asked) equals none, not even
// itself, so that whoever compares reads the file rather than trust it.
bool operator==(const FileIdentity& a, const FileIdentity& b) noexcept;

FileIdentity IdentityOf(const std::wstring& path) noexcept;

} // namespace store
