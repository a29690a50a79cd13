#pragma once
// One policy's whole road through the module's table, timed: an install
// folder, the module loaded from it by full path, the engine ready.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "abi/HostInterfaces.h"
#include "policy/IgnoreRule.h"

namespace bench {

// Milliseconds of each step; `total` runs from the object's creation to its
// release.
struct RoadTimes {
    double create = 0;  // CreateFunPlugin: the constructor reads the stored file
    double open = 0;
    double policy = 0;  // ExecFunCode(policy): the host parameter read, the worker started
    double worker = 0;  // from there until the worker's thread has ended
    double close = 0;
    double release = 0;
    double total = 0;
    long queries = 0;   // the module's bus queries, one per record it composed
    long policyQueries = 0; // those of the host's thread in the policy step
    // Milliseconds inside the debug-output calls: all of the road's, and
    // those of the host's thread in the policy step.
    double debugOutput = 0;
    long debugCalls = 0;
    double policyDebugOutput = 0;
    // Bytes: the working set when the object is created, and the process's
    // peak working set after the release.
    size_t workingSetBefore = 0;
    size_t peakAfter = 0;
    bool ok = false;
};

// A fresh install folder with the module loaded from it, kept loaded across
// its roads as a host keeps it: each road is one policy object's life, from
// its creation to its release, and finds what the roads before it left.
class Install {
public:
    Install();
    ~Install();
    Install(const Install&) = delete;
    Install& operator=(const Install&) = delete;

    // `param` is sent as the policy; it must carry the policy code. With
    // `lengths` the bus answers 1 and the length of every record's text is
    // kept there (a calibration run).
    RoadTimes Road(IFunParam& param, std::vector<uint32_t>* lengths = nullptr);
    // Ends with a backslash.
    const std::wstring& Dir() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// One road in an install of its own.
RoadTimes RunRoad(IFunParam& param, std::vector<uint32_t>* lengths = nullptr);

} // namespace bench
