#pragma once
// The file that holds the ignore rules applied last, callable with a path and
// a list so that the policy object, tests and tools share one implementation.
//
// THE STORED FILE
//
// IgnoreRuleFile.xml, beside the module, is the stored file: the policy
// applied last, with which the next policy is compared. The record of the
// policy in flight (IgnoreRuleFile.pending.xml, InFlightRecord.h) and a
// policy file that rulehost reads have the same layout:
//
//   <?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
//   <IgnoreRule>
//       <item RuleType="1" FileName="D:\Tools" FileExt="exe" FileMon="1" Hips="1" Neglesuo="0" Filebackup="0" AddRule="0" Remark="R&amp;D tools" />
//       <item RuleType="2" FileName="D:\Data\report.log" FileExt="" FileMon="1" Hips="0" Neglesuo="0" Filebackup="1" AddRule="0" Remark="" />
//   </IgnoreRule>
//
// The nine attributes of an item, in this order:
//
//   RuleType     the kind of rule as a decimal number; for kind 1 the
//                extension counts.
//   FileName     the file or folder; the rule's identity when a new policy is
//                compared with the stored one (ASCII letters compared without
//                case).
//   FileExt      the extension condition (kind 1 only).
//   FileMon, Hips, Neglesuo, Filebackup
//                protection modules; a module is on only when its field is
//                exactly "1".
//   AddRule      "1" marks a rule for removal; the module sets it on the rules
//                a new policy drops.
//   Remark       a free comment, stored but never sent to the engine.
//
// Invariants:
//
//   1. The module writes UTF-8 without a byte-order mark, CR LF line ends,
//      one item per rule with all nine attributes in the order above.
//   2. A file is replaced in one step, never rewritten in place, so a reader
//      finds the old file or the new one, never a part (FileReplace.h).
//   3. Reading is lenient: a byte-order mark, LF line ends, other letter case
//      in attribute names, any element names, several top-level elements,
//      extra attributes, text and children are all accepted. An element that
//      bears none of the nine attributes is no rule.
//   4. Only a missing file means nothing was ever stored; a file that is
//      there but does not read as this layout has it is damaged, never empty.
//   5. Every reader keeps to the bounds of RuleBounds.h (rules, bytes, a
//      value's length, depth, attributes, nodes); a file beyond one is damaged.
//   6. The record exists only while a pass runs, or after one was cut short
//      or could not save; it names the rules that may be in the engine
//      although the stored file does not.
#include <cstddef>
#include <functional>
#include <string>

#include "policy/IgnoreRule.h"
#include "policy/RuleRefs.h"

namespace store {
// How a rule file read at a policy object's creation turned out.
enum class RuleFileVerdict {
    Read,    // walked as the layout has it
    Missing, // no file: nothing was ever stored
    Damaged, // there, but not read as the layout has it
    Unread,  // damaged because another program held it past the retries
};

// Where a rule file is broken, in TinyXML's words and position. A file that
// cannot be opened, or that holds no element, has row and column 0.
struct RuleFileError {
    std::wstring message;
    int row = 0;
    int column = 0;
};

// Appends the rules of the file to `rules` and logs the outcome. A file that
// exists but cannot be read (Damaged, Unread) is kept aside and what can be
// salvaged of it is appended instead: those rules may be in the engine.
RuleFileVerdict ReadStoredFile(const std::wstring& path, IgnoreRuleVector& rules);

// Is given every byte of a rule file as it is printed, in order, as the
// disk holds them; whether they reach the disk the write answers.
using PrintedBytes = std::function<void(const char* data, size_t size)>;

// Replaces the file with `rules` in one step: a failure leaves the previous
// file exactly as it was, is logged, and answers false.
bool WriteStoredFile(const std::wstring& path, const IgnoreRuleVector& rules, const PrintedBytes& printed = {});

// The same write without the entry and completion lines, for files other
// than the stored policy that share its layout. Failures are still logged.
bool WriteRuleFile(const std::wstring& path, const IgnoreRuleVector& rules, const PrintedBytes& printed = {});
// The same for rules that other lists own, in the order given.
bool WriteRuleFileFrom(const std::wstring& path, const RuleRefs& rules, const PrintedBytes& printed = {});

// The same reading without any log: appends the rules and answers true, or
// answers false with the reason in `error` (which may be null).
bool LoadRuleFile(const std::wstring& path, IgnoreRuleVector& rules, RuleFileError* error);

} // namespace store
