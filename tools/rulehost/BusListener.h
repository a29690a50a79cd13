#pragma once
// The host's bus callback: every log record of the module arrives here, on
// whichever thread wrote it. Records are tallied, printed when asked, and the
// end of the worker's pass is signalled to whoever waits for it.
#include <windows.h>

#include "abi/HostInterfaces.h"
#include "tools/rulehost/ApplyTally.h"

namespace rulehost {

struct ListenOptions {
    bool verbose = false;   // print every record with its level
    bool progress = false;  // keep a status line "rules sent N of M"
    size_t policyRules = 0; // M without the removals
};

class BusListener {
public:
    static MainBusProc Callback() noexcept;
    // Call before the module can write: starts a new tally.
    static void Start(const ListenOptions& options);
    // True once the pass has ended, false after `ms`. Throws
    // std::runtime_error when the wait itself fails.
    static bool WaitForEnd(DWORD ms);
    static ApplyTally Tally();
};

} // namespace rulehost
