#include "review/Review.h"

#include <windows.h>

namespace review {

Context MachineContext() noexcept
{
    // Asked once per policy, not per rule: a drive's type is a call into
    // the system each time.
    const DWORD present = ::GetLogicalDrives();
    uint32_t remote = 0;
    for (unsigned n = 0; n < 26; ++n) {
        if (!(present >> n & 1u))
            continue;
        const wchar_t root[] = {static_cast<wchar_t>(L'A' + n), L':', L'\\', L'\0'};
        if (::GetDriveTypeW(root) == DRIVE_REMOTE)
            remote |= 1u << n;
    }
    Context context;
    context.remoteDrives = remote;
    return context;
}

} // namespace review
