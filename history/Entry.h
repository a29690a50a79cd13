#pragma once
// The pass history: files beside the stored file, of entries, one a line:
// IgnoreRuleFile.history, the current generation; IgnoreRuleFile.history.1,
// .2 and on, the generations before it (the highest number the oldest);
// IgnoreRuleFile.history.base, one base entry: the rules in effect before
// the oldest record kept, once older generations were dropped; the last
// torn line cut off, set aside as IgnoreRuleFile.history.torn (never read
// back).
//
// An entry is a line of printable ASCII ending in "\n":
//
//   AVIRH2 seq=7 time=2026-12-24T03:12:00.123Z kind=pass end=completed
//       received=4 removalsFound=1 removalsSent=1 rulesSent=4 overlong=0
//       noService=0 critical=0 high=1 medium=0 stored=saved
//       storedSha=<64 hex> pendingSha=<64 hex|none> prev=<64 hex>
//       set=<64 hex> changes=2 finding=4:public-folder added=<rule>
//       changed=<rule> removed=<rule> ... hash=<64 hex>
//
// (one line), members separated by one space, each "name=value", in the
// order the writer composes them (history/Compose.h). "set" is the SHA-256
// of the rules in effect after the entry (history/SetHash.h). The kinds:
//  - "pass": a pass that sent rules. What it changed of the rules in
//    effect, in folded path order: a rule at a path that held none
//    ("added"), a rule that replaced another at its path ("changed"), a
//    rule in effect it took away, as it was ("removed"); "changes" counts
//    them, and a pass that sent the rules in effect again names none (its
//    "set" is the one before). What the engine's record could not carry
//    never reached it, and nothing did when there was no service; the
//    findings are those of the rules it names. "stored" is "unchanged",
//    "saved" or "notsaved"; "storedSha" the stored file after the pass;
//    "pendingSha" the record of the policy in flight still on disk when
//    the account was written ("none" when there was none); "finding" a
//    check id of the review with the rule's number, from 1.
//  - "withdraw", "salvage": a pass as above whose every rule received was
//    marked for removal (the exclusions taken away), or that began from
//    what could be salvaged of a damaged stored file and saved its policy.
//  - "cut": a pass that ended before its account (killed, or given up),
//    written by the next pass that finds a record of the policy in flight
//    which the last entry does not name together with the stored file: the
//    stored rules then as "held", the record's rules as "left", which may
//    be in the engine; the rules in effect after it are those.
//  - "generation": the first entry of a generation: the link to the last
//    entry of the generation before, that entry's "storedSha",
//    "pendingSha" and "set", and every entry of that generation as
//    "anchor=SEQ:HASH" (the first 32 hex digits of its hash), so that an
//    anchor stays checkable a generation after its entry was dropped.
//  - "base", alone in the base file: the rules in effect as "rule" after
//    the last entry dropped, with that entry's seq, time, "storedSha" and
//    "pendingSha", its hash as "prev" (what the oldest entry kept links
//    to), and the "set" of those rules.
// A record of the first version begins "AVIRH1" and has no "set",
// "changes" or "anchor": its pass names every rule it sent, for removal
// ("rem") and as a rule ("add"), in send order, and its generation entry
// the rules in effect as "rule"; it is read and replayed as written.
// A rule is its nine fields in entry order joined by ','; in a field '%XX'
// stands for an ASCII unit that is not printable or is one of "%,=;:~ ",
// and '~XXXX' for any UTF-16 unit above 0x7F, so that rules keep all nine
// fields exactly. Times are ISO 8601 UTC with milliseconds. The hash is
// the system's SHA-256 (bcrypt).
//
// Invariants:
//  1. Every entry begins with "AVIRH2 " (or "AVIRH1 ") and holds seq,
//     time, kind and prev; members a reader does not know are skipped (the
//     hash still covers them).
//  2. Every entry ends with " hash=" and the SHA-256, in 64 lower-case hex
//     digits, of everything before it.
//  3. seq counts from 1, one more each entry, across the generations; the
//     base's seq is one less than the oldest entry kept.
//  4. prev is the hash of the entry before (the base names the hash the
//     oldest entry kept links to); the first entry ever names 64 zeros.
//     So a changed, removed, reordered or inserted entry breaks the chain.
//  5. Replaying the entries from the first ever, or from the base, gives
//     at every entry of the second version the rules in effect its "set"
//     names; a generation entry changes nothing.
//  6. Entries are appended one at a time under the pass lock; an entry is
//     on disk whole with its line end or not at all: bytes after the last
//     line end are a torn tail, which the next writer sets aside and cuts
//     off.
//  7. A generation is closed once an entry would take it past its bound
//     (8 MiB); the next begins with a generation entry. Once all files
//     together would pass theirs (64 MiB) with another generation, the
//     oldest is dropped, the base first rewritten whole to stand for it
//     (history/Writer.h).
//  8. A reader refuses a file above 256 MiB whole, and keeps a run of
//     lines that are not entries as one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "policy/IgnoreRule.h"
#include "policy/RuleRefs.h"

namespace history {

// What the writer writes; a record of the first version is still read.
inline constexpr char kMagic[] = "AVIRH2";
inline constexpr char kFirstMagic[] = "AVIRH1";
// The chain's start, before the first entry ever written.
inline const std::string kNoEntryHash(64, '0');

enum class EntryKind {
    Pass,       // a pass that sent rules
    Withdraw,   // a pass whose every rule was marked for removal: the exclusions taken away
    Salvage,    // a pass that began from what could be salvaged of a damaged stored file and saved its policy
    CutShort,   // a pass that ended before its account, found through its record of the policy in flight
    Generation, // the first entry of a generation: the rules in effect
    Base,       // the rules in effect after the last record dropped, before the oldest kept
};

struct EntryFinding {
    uint32_t rule = 0; // from 1, in the received policy
    std::string check; // the check's id
};

struct Entry {
    uint32_t version = 2; // 1: AVIRH1, 2: AVIRH2
    uint64_t seq = 0;
    std::string time; // ISO 8601 UTC
    EntryKind kind = EntryKind::Pass;
    std::string end; // a pass's end: "completed" or "abandoned"
    uint64_t received = 0;
    uint64_t removalsFound = 0;
    uint64_t removalsSent = 0;
    uint64_t rulesSent = 0;
    uint64_t overlong = 0;
    uint64_t noService = 0;
    uint64_t critical = 0;
    uint64_t high = 0;
    uint64_t medium = 0;
    std::string stored = "unchanged"; // "unchanged", "saved" or "notsaved"
    std::string storedSha = "none";   // the stored file after the pass
    std::string pendingSha = "none";  // the record of the policy in flight left on disk
    std::string prev = kNoEntryHash;
    std::string set = "none"; // version 2: the SHA-256 of the rules in effect after it (history/SetHash.h)
    uint64_t changes = 0;     // version 2, a pass: the rules it names as added, changed and removed
    std::vector<EntryFinding> findings;
    IgnoreRuleVector removals;  // pass: sent for removal, in send order
    IgnoreRuleVector additions; // pass: sent as rules, in send order
    // A pass's own account names the rules it sent where the pass holds
    // them, so that the history costs no copy of the policy; composed after
    // `removals` and `additions` under the same keys, never read back.
    RuleRefs sentRemovals;
    RuleRefs sentAdditions;
    IgnoreRuleVector held;      // cut short: the stored policy when the cut was found
    IgnoreRuleVector left;      // cut short: the rules its record named
    IgnoreRuleVector inEffect;  // generation (version 1): the rules in effect
    // Version 2, a pass: what it changed against the rules in effect, in
    // folded path order: a rule at a path that held none, a rule that
    // replaced another at its path, and a rule in effect that it took away
    // (as it was in effect).
    IgnoreRuleVector added;
    IgnoreRuleVector changed;
    IgnoreRuleVector removed;
    // Generation (version 2): every record of the generation before it as
    // "seq:hash", the hash's first kAnchorDigits hex digits, so that an
    // anchor of a record stays checkable a generation after the record went.
    std::vector<std::string> anchors;
    // The same named where the pass holds them, composed under the same
    // keys after the lists above and never read back.
    RuleRefs namedAdded;
    RuleRefs namedChanged;
    RuleRefs namedRemoved;
};

const char* KindName(EntryKind kind) noexcept;

// A pass of any kind: its account's counts and what it changed.
constexpr bool IsPass(EntryKind kind) noexcept
{
    return kind == EntryKind::Pass || kind == EntryKind::Withdraw || kind == EntryKind::Salvage;
}

// A unit a field holds as itself; every other one is escaped.
constexpr bool PlainUnit(wchar_t c) noexcept
{
    return c > 0x20 && c < 0x7F && c != '%' && c != ',' && c != '=' && c != ';' && c != ':' && c != '~';
}

// The hex digits of a record's hash that an anchor carries: 128 bits.
inline constexpr size_t kAnchorDigits = 32;

// 64 lower-case hex digits, as every hash the history names.
bool IsHash(std::string_view text) noexcept;

// What ends every record: " hash=" and the hash of the text before it.
inline constexpr char kHashKey[] = " hash=";
inline constexpr size_t kHashTail = sizeof(kHashKey) - 1 + 64;

// A record's text before " hash=" taken apart as it arrives, in pieces of
// any size, holding no more of it than one member. With `Rules::Check` the
// rules are checked as closely as when they are read but not kept, for a
// reader that wants only the record's numbers and links. Throws
// std::bad_alloc.
class BodyReader {
public:
    enum class Rules { Read, Check };
    BodyReader(Entry& record, Rules rules) : m_entry(record), m_rules(rules) {}

    // False once the text is known not to be a record, with the reason.
    bool Add(std::string_view piece);
    bool Finish();
    const std::string& Error() const noexcept { return m_error; }

private:
    bool Member(std::string_view token);
    bool Fail(std::string error);

    Entry& m_entry;
    Rules m_rules;
    std::string m_pending; // the member begun in an earlier piece, or the text before the first
    bool m_begun = false;  // the magic and the space after it seen
    bool m_failed = false;
    bool m_seq = false, m_time = false, m_kind = false, m_prev = false;
    std::string m_error;
};

// One line as stored (without its line end) taken apart: `body` is what the
// hash covers, `claimed` the hash it names. False with a reason in `error`
// when the line is not a record; `record` is then partly filled.
bool ParseEntryLine(std::string_view line, Entry& record, std::string_view& body, std::string& claimed,
                      std::string& error);

// Instants as entries carry them, counted as milliseconds since 1970 to
// compare.
// The system's clock now, as text, or the clock set in its place.
std::string UtcNowText();
// A clock in place of the system's, for a benchmark that runs months of
// passes in minutes; null for the system's again.
void SetClock(int64_t (*msSince1970)()) noexcept;

// The text of an instant; out of range (before 1970 or after 9999) gives
// the nearest end.
std::string UtcText(int64_t msSince1970);

// "YYYY-MM-DDTHH:MM:SS", optionally ".f" to ".fffffffff", then "Z". False
// for anything else, or a date or time that does not exist.
bool ParseUtcTime(std::string_view text, int64_t& msSince1970);

} // namespace history
