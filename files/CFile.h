#pragma once
// C streams for TinyXML, opened through the wide-character API so that any
// folder name works whatever the ANSI code page, and so that the system error
// code of a failed open is known.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

namespace files {

struct CFileCloser {
    void operator()(FILE* file) const noexcept { std::fclose(file); }
};
using UniqueCFile = std::unique_ptr<FILE, CFileCloser>;

// An existing file, binary mode. Writers may still replace it meanwhile.
UniqueCFile OpenForReading(const std::wstring& path, DWORD& error);

// A file that did not exist before, text mode (line breaks stored as CR LF),
// shared with no one until it is closed, and open to SYSTEM, Administrators
// and this process's account only (base/PrivateAccess.h): a file replaced
// through it keeps that when it is renamed into place.
UniqueCFile CreateForWriting(const std::wstring& path, DWORD& error);

HANDLE HandleOf(FILE* file) noexcept;

} // namespace files
