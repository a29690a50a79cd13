#pragma once
// Whether a failed open says that the file is not there: a missing file and
// a missing folder on its way are the same absence to every reader here.
#include <windows.h>

namespace win {

inline bool IsFileMissing(DWORD error) noexcept
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

} // namespace win
