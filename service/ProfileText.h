#pragma once
// Reading one value of a Windows profile (INI) file at any path length.
// The system's reader answers nothing once the file's path reaches MAX_PATH
// (under Wine), and an install folder that deep is ordinary for an
// integrator; this reader takes the file as the system's does.
#include <cstddef>
#include <string>

// The text of `key` in `section` as GetPrivateProfileStringW answers it with
// an empty default and a buffer of `bufferUnits`: at most bufferUnits - 1
// units; empty when the file, the section or the key is missing. Sections
// and keys match without regard to case, the first of a name counts; blanks
// around names and values and one pair of matching quotes around a value go;
// lines starting with ';' are comments. The file may be UTF-16 (with a byte
// order mark), UTF-8 (with one) or in the ANSI code page.
std::wstring ReadProfileText(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                             size_t bufferUnits);
