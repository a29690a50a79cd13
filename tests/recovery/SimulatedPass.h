#pragma once
// One pass of the policy worker played in memory: the module's plan, the
// steps the worker takes with it, a simulated engine and the two files,
// with the pass cut short (the process killed) at any point or its save
// failing. What the engine ends up holding is judged from the simulated
// engine alone, never from the plan.
#include <functional>
#include <optional>
#include <string>

#include "policy/IgnoreRule.h"
#include "testkit/EngineModel.h"

namespace simulated {

// IgnoreRuleFile.xml and IgnoreRuleFile.pending.xml; each is replaced in
// one step, so a cut leaves the old file or the new one.
struct Disk {
    std::optional<IgnoreRuleVector> stored;
    std::optional<IgnoreRuleVector> record;
};

// What a policy object keeps between its passes.
struct Object {
    IgnoreRuleVector local;
    IgnoreRuleVector pending;
    bool recordLeft = false;
    bool localUnsaved = false;
};

// The object a process makes when it starts.
Object Open(const Disk& disk);

struct World {
    Disk disk;
    testmodel::EngineModel engine;
};

enum class PassEnd {
    Completed,  // ran to its end
    Cut,        // the process is killed at `cutPoint`
    SaveFailed, // every engine call made, the stored file not replaced; the object lives on
};

// The points a pass can be cut at, in order: 0 before the record, 1 after
// it (before the first engine call), 1 + i after the i-th engine call (the
// last of them before the stored write), then after the stored write while
// the record is still there. A kill inside a call or a file's replacement
// lands on one side of it.
size_t CutPoints(const Object& object, const IgnoreRuleVector& policy);

// Plays one pass of `object` on `world`.
void Pass(Object& object, World& world, const IgnoreRuleVector& policy, PassEnd end, size_t cutPoint = 0);

// Plays one pass to its end, showing the observer the world as a kill at
// each cut point would leave it, and the world and object as a failed save
// would (for a pass that saves).
struct PassObserver {
    std::function<void(size_t point, const World& cut)> cut;
    std::function<void(const World& world, const Object& object)> failedSave;
};
void PassShowingCuts(Object& object, World& world, const IgnoreRuleVector& policy, const PassObserver& observer);

// For a failure message: the rules' paths and AddRule values.
std::string Describe(const IgnoreRuleVector& rules);

} // namespace simulated
