#pragma once
// Where a kill of a pass landed, judged afterwards from what the killed
// process left: its replacement files, the engine's call counts, the calls
// it journaled and the stored file.
#include <cstddef>
#include <string>

#include "standins/engine/CallCounter.h"

namespace recovery {

// In the order of a pass.
enum class Landing {
    BeforeSending,  // no engine call at all
    PendingWrite,   // its IgnoreRuleFile.pending.xml.tmp-<pid>-* is left
    InCall,         // an engine call was entered and not returned
    BetweenCalls,   // some calls made, none in progress, not all rules sent
    AfterSending,   // every rule sent, the stored file not yet the policy
    StoredWrite,    // its IgnoreRuleFile.xml.tmp-<pid>-* is left
    AfterStoring,   // the stored file holds the policy, a pending file is left
    AfterCleanup,   // the stored file holds the policy, no pending file
    Count
};

const char* LandingName(Landing landing);

struct KillEvidence {
    bool pendingLeftover = false; // of the killed process
    bool storedLeftover = false;
    engine::CallCounts calls;
    size_t rulesSent = 0;   // rules of its policy it sent, as its last calls
    size_t policyRules = 0; // rules of the policy it applied
    bool storedHoldsPolicy = false;
    bool pendingLeft = false; // a pending file is there after the kill
};

Landing Classify(const KillEvidence& evidence);

// Kills by landing and by whether the pass began with a pending file left by
// an earlier kill.
class LandingTable {
public:
    void Add(Landing landing, bool recovering) { ++m_counts[static_cast<size_t>(landing)][recovering ? 1 : 0]; }
    size_t Count(Landing landing) const;
    size_t Count(Landing landing, bool recovering) const
    {
        return m_counts[static_cast<size_t>(landing)][recovering ? 1 : 0];
    }
    size_t Total() const;
    // Of fresh or of recovering passes only.
    size_t Total(bool recovering) const;
    std::string Format() const;

private:
    size_t m_counts[static_cast<size_t>(Landing::Count)][2] = {};
};

} // namespace recovery
