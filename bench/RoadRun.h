#pragma once
// One policy's whole road through the module's table, timed: a fresh
// install folder, the module loaded from it by full path, the engine ready.
#include <windows.h>

#include <cstdint>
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

// `param` is sent as the policy; it must carry the policy code. With
// `lengths` the bus answers 1 and the length of every record's text is
// kept there (a calibration run).
RoadTimes RunRoad(IFunParam& param, std::vector<uint32_t>* lengths = nullptr);

} // namespace bench
