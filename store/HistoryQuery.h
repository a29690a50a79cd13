#pragma once
// The questions asked of the pass history: what was in effect at an
// instant, and which passes added or removed a path.
#include <cstdint>
#include <string>
#include <vector>

#include "policy/IgnoreRule.h"
#include "store/HistoryReader.h"

namespace store {

// The rules in effect after every readable record up to `ms` (UTC,
// milliseconds since 1970), in folded path order. False when the history
// kept begins after that instant, or holds no record before it.
bool EffectiveAt(const HistoryFiles& files, int64_t ms, IgnoreRuleVector& rules);

// The rules in effect after the last record.
IgnoreRuleVector EffectiveNow(const HistoryFiles& files);

struct PathEvent {
    const HistoryEntry* entry = nullptr;
    std::string action; // "add", "remove", "in effect" (a generation), "may be left" (cut short)
    IgnoreRuleItem rule;
};

// Every record that names `path` (ASCII case folded), oldest first.
std::vector<PathEvent> EventsOfPath(const HistoryFiles& files, const std::wstring& path);

} // namespace store
