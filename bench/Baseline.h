#pragma once
// The floor of one policy's road: the work the module cannot do without,
// done as plainly as it can be done, in the same process. The same
// debug-output calls (texts of the same lengths) each with its bus query,
// one per rule read and two per rule sent where the module makes them;
// every attribute read through the host's parameter object into a zero-filled
// buffer of 10240 characters, the rules kept in a list; the engine's library
// loaded from its version folder, every rule made into its record and sent,
// the library freed; one stored file printed, flushed to disk and renamed
// over the old one. For a policy into an install that holds one already,
// the stored file is read and compared with it first, the rules it drops
// are sent for removal before the rules, and the stored file is written
// only when the policy changed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "abi/HostInterfaces.h"
#include "policy/IgnoreRule.h"

namespace bench {

// Milliseconds; the parts are given less the debug output inside them.
struct BaselineTimes {
    double debugOutput = 0; // inside the debug-output calls
    size_t calls = 0;
    double stored = 0;      // the stored file read and compared with the policy
    double read = 0;        // the host's attribute reads into the list
    double engine = 0;      // the library's load, every record, its release
    double file = 0;        // the stored file: print, flush, rename
    double total = 0;
};

class Baseline {
public:
    // Prebuilds its folder (version.ini, the stand-in engine) and the
    // parameter object for `rules`; `lengths` are the record texts' lengths.
    // With `stored`, the install holds that policy before each run.
    Baseline(const IgnoreRuleVector& rules, std::vector<uint32_t> lengths, const IgnoreRuleVector* stored = nullptr);
    ~Baseline();
    Baseline(const Baseline&) = delete;
    Baseline& operator=(const Baseline&) = delete;

    // `bus` is called with a query before each debug-output call.
    BaselineTimes Run(MainBusProc bus);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace bench
