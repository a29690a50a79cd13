#pragma once
// The host's bus callback for the benchmark: as lean as a host that drops
// every record. It counts the module's queries, can keep the length of
// every record text (a calibration run, where the query answers 1), and
// hands out the first thread other than the host's that called in: the
// policy worker, whose end is the end of the pass.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "abi/HostInterfaces.h"

namespace bench {

class BenchBus {
public:
    static MainBusProc Callback() noexcept;

    // Starts a run on the calling (host) thread. `keepLengths`: the query
    // answers 1 and the length of every record's text is kept; otherwise
    // it answers 0 and the module drops its records.
    static void Begin(bool keepLengths);
    static long Queries() noexcept;
    // The queries made on the thread that began the run: the host's.
    static long HostQueries() noexcept;
    static std::vector<uint32_t> TakeLengths();

    // Waits for the worker to call in and then for its thread to end.
    // False after `timeoutMs` in either wait.
    static bool WaitWorkerEnd(DWORD timeoutMs);
};

} // namespace bench
