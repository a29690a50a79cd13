#include "tests/recovery/KillLanding.h"

#include <cstdio>

namespace recovery {

const char* LandingName(Landing landing)
{
    switch (landing) {
    case Landing::PendingWrite:
        return "inside the pending file's write";
    case Landing::StoredWrite:
        return "inside the stored file's write";
    case Landing::InCall:
        return "inside an engine call";
    case Landing::BetweenCalls:
        return "between engine calls";
    case Landing::BeforeSending:
        return "before the first engine call";
    case Landing::AfterSending:
        return "after sending, before storing";
    case Landing::AfterStoring:
        return "after storing, pending file left";
    case Landing::AfterCleanup:
        return "after storing, no pending file";
    case Landing::Count:
        break;
    }
    return "?";
}

Landing Classify(const KillEvidence& evidence)
{
    // A replacement being written says the most: the calls are all made or
    // not begun, whatever the counts say.
    if (evidence.pendingLeftover)
        return Landing::PendingWrite;
    if (evidence.storedLeftover)
        return Landing::StoredWrite;
    if (evidence.calls.entered > evidence.calls.returned)
        return Landing::InCall;
    if (evidence.calls.entered == 0)
        return Landing::BeforeSending;
    if (evidence.rulesSent < evidence.policyRules)
        return Landing::BetweenCalls;
    if (!evidence.storedHoldsPolicy)
        return Landing::AfterSending;
    return evidence.pendingLeft ? Landing::AfterStoring : Landing::AfterCleanup;
}

size_t LandingTable::Count(Landing landing) const
{
    return Count(landing, false) + Count(landing, true);
}

size_t LandingTable::Total() const
{
    return Total(false) + Total(true);
}

size_t LandingTable::Total(bool recovering) const
{
    size_t total = 0;
    for (size_t i = 0; i < static_cast<size_t>(Landing::Count); ++i)
        total += Count(static_cast<Landing>(i), recovering);
    return total;
}

std::string LandingTable::Format() const
{
    std::string out;
    char line[160];
    std::snprintf(line, sizeof line, "  %-34s %7s %11s %6s\n", "kill landed", "fresh", "recovering", "all");
    out += line;
    for (size_t i = 0; i < static_cast<size_t>(Landing::Count); ++i) {
        const auto landing = static_cast<Landing>(i);
        std::snprintf(line, sizeof line, "  %-34s %7zu %11zu %6zu\n", LandingName(landing), Count(landing, false),
                      Count(landing, true), Count(landing));
        out += line;
    }
    std::snprintf(line, sizeof line, "  %-34s %7zu %11zu %6zu\n", "all", Total(false), Total(true), Total());
    out += line;
    return out;
}

} // namespace recovery
