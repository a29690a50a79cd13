#pragma once
// What can still be read of a rule file that does not load: every complete
// element in its bytes that bears at least one of the nine attributes, and
// every broken one from which a FileName can be read, at any depth, whatever
// surrounds it (Salvage.cpp says which broken forms count). The bytes are
// streamed, so a file of any size or of pure garbage costs one pass and a
// bounded amount of memory.
#include <cstddef>
#include <string>

#include "policy/IgnoreRule.h"
#include "policy/RuleBounds.h"

namespace store {

// No more than a readable file may hold: the rules salvaged stand as a
// policy, which must fit the memory a pass has and be stored again.
inline constexpr size_t kMaxSalvagedRules = kMaxRules;
// A value is kept up to this many characters; the engine's record takes 259.
inline constexpr size_t kMaxSalvagedValueUnits = 65536;
// The salvaged rules together, as the module would store them: within the
// bound of a file it reads, so that storing them again never makes a file
// the next start refuses.
inline constexpr size_t kMaxSalvagedStoredBytes = kMaxRuleFileBytes - kRuleFileFrameBytes;

struct SalvageOutcome {
    size_t rules = 0;              // rules appended
    unsigned long readError = 0;   // the system error that ended reading early, or 0
    bool stoppedAtLimit = false;   // kMaxSalvagedRules reached; the rest is not scanned
    size_t leftOutForSize = 0;     // rules left out: kMaxSalvagedStoredBytes would be passed
    size_t cutValues = 0;          // values cut at kMaxSalvagedValueUnits
};

// Appends the rules found in the file's bytes, in file order, each once (an exact
// repeat is skipped). A UTF-16 file
// (with a byte-order mark, or starting with '<' in either byte order) is read
// as UTF-16, any other as UTF-8.
SalvageOutcome SalvageRules(const std::wstring& path, IgnoreRuleVector& rules);

// The same over bytes in memory.
SalvageOutcome SalvageRulesFromBytes(const std::string& bytes, IgnoreRuleVector& rules);

} // namespace store
