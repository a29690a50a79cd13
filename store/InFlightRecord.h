#pragma once
// The record of a policy in flight: written beside the stored file
// before a changed policy is sent to the engine, removed once the stored file
// holds that policy. A record found later names rules that may be in the
// engine although the stored file does not, because the pass that sent them
// was cut short or could not save.
#include <string>

#include "policy/IgnoreRule.h"
#include "policy/RuleRefs.h"
#include "store/StoredFile.h"

namespace store {

inline constexpr wchar_t kInFlightRecordName[] = L"IgnoreRuleFile.pending.xml";

// Appends the rules of the record at `path` to `rules`; any verdict but
// Missing leaves a record there. A damaged record is kept aside and its
// salvaged rules are appended instead: they may be in the engine. A record is
// never removed here, only by a pass that covers what it names. Logs what it
// found.
RuleFileVerdict ReadInFlightRecord(const std::wstring& path, IgnoreRuleVector& rules);

// Replaces the record in one step; false, logged, when it could not be.
// `printed` is given its bytes as they are printed (store/StoredFile.h).
bool WriteInFlightRecord(const std::wstring& path, const RuleRefs& rules, const PrintedBytes& printed = {});

// True when no record is left at `path`; a failure is logged.
bool RemoveInFlightRecord(const std::wstring& path);

} // namespace store
