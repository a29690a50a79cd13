#pragma once
// The cadences a policy comes in, and one pass's steps called one by one
// through the module's own libraries in the pass's order, each timed with
// and without the time inside its debug-output calls (the caller meters
// this program's debug output, bench/DebugOutputMeter.h).
#include <string>
#include <vector>

#include "policy/IgnoreRule.h"

namespace bench {

enum class Cadence {
    First,  // a policy into a new install
    Same,   // the policy the install holds, sent again
    Change, // that policy with 1 % of its rules changed
};
inline constexpr Cadence kCadences[] = {Cadence::First, Cadence::Same, Cadence::Change};

const char* CadenceName(Cadence cadence) noexcept;

// What is sent in `cadence` to an install that holds `rules` (none for a
// first policy): `rules` itself, or with every hundredth rule changed.
IgnoreRuleVector CadencePolicy(const IgnoreRuleVector& rules, Cadence cadence);

struct PassStep {
    const char* name;
    double ms = 0;
    double withoutDebugMs = 0;
    long outputs = 0;
    bool history = false; // the pass history's part
};

// One pass of `policy` in the install folder `dir` (ending with a
// backslash), whose engine is ready.
std::vector<PassStep> StepPass(const std::wstring& dir, const IgnoreRuleVector& policy);

// One pass in `cadence` in a new install folder with the engine ready,
// which holds `held` (sent to it twice before) unless the cadence is first.
std::vector<PassStep> StepCadence(Cadence cadence, const IgnoreRuleVector& held);

// The share of the steps' time the pass history takes, 0 to 1.
double HistoryShare(const std::vector<PassStep>& steps) noexcept;

} // namespace bench
