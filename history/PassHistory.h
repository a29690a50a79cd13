#pragma once
// The pass history as its users reach it: where it lies beside a stored
// file, the account a pass gives of itself (and of a pass found cut short),
// and the reading, checking and questions its readers ask. What an entry
// holds and how it is written is in history/Entry.h.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "history/Entry.h"
#include "policy/ApplyCounts.h"
#include "policy/IgnoreRule.h"
#include "policy/RuleRefs.h"
#include "review/Review.h"

namespace history {

inline constexpr wchar_t kFileName[] = L"IgnoreRuleFile.history";
// The generation before the current one, beside it; older ones ".2", ".3"
// and on, the oldest the highest.
inline constexpr wchar_t kPreviousSuffix[] = L".1";
inline constexpr unsigned kMostGenerations = 64;
// The rules in effect before the oldest record kept, beside it.
inline constexpr wchar_t kBaseSuffix[] = L".base";
// All history files together are kept within this size: the oldest
// generation goes first.
inline constexpr uint64_t kHistoryBytes = 64ull << 20;
// The last torn entry that was cut off, beside it.
inline constexpr wchar_t kTornSuffix[] = L".torn";
// A larger file is refused whole rather than read.
inline constexpr uint64_t kReadLimit = 256ull << 20;

// One line of a generation as read: its entry, when it is one. Lines in a
// row that are not entries are kept as one, so that a reader's memory
// follows the entries it keeps, not the lines it skips.
struct Line {
    Entry entry;
    bool readable = false;
    std::string error;   // why the (first) line is not an entry
    std::string hash;    // SHA-256 of what the entry's hash covers
    std::string claimed; // the hash the entry names
    uint64_t line = 0;   // from 1
    uint64_t lines = 1;  // the lines it stands for: more than one only when not readable
};

struct Generation {
    std::wstring path;
    bool exists = false;
    std::vector<Line> entries;
    uint64_t tornBytes = 0; // bytes after the last line end
    uint64_t bytes = 0;
};

// The older generation `number` (from 1, the newest) of the history at `current`.
std::wstring GenerationPath(const std::wstring& current, unsigned number);

// False when the file exists and cannot be read, with the reason. A
// missing file is an empty generation.
bool ReadGeneration(const std::wstring& path, Generation& generation, std::wstring& error);

struct Files {
    Generation base;               // one base entry, when the oldest record kept is not the first
    std::vector<Generation> older; // oldest first
    Generation current;

    // The base's line, then every generation's, the oldest first.
    std::vector<const Line*> Entries() const;
    bool Exists() const noexcept { return base.exists || !older.empty() || current.exists; }
    uint64_t Bytes() const noexcept;
};

// `current`, the generations before it and the base.
bool ReadFiles(const std::wstring& current, Files& files, std::wstring& error);

// The history beside a stored file at `storedPath`.
std::wstring PathFor(const std::wstring& storedPath);

// A pass summary's "history=SEQ:HASH": an entry's number and its hash or a
// prefix of it: kAnchorDigits hex digits as passes give it now, 16 as they
// gave it before (at least 8 are taken).
struct Anchor {
    uint64_t seq = 0;
    std::string hash;
};
bool ParseAnchor(const std::string& text, Anchor& anchor);

struct Verdict {
    // What the anchor's record came to, when the history is intact.
    enum class Anchored {
        None,    // no anchor given
        Kept,    // the record is kept and has the anchor's hash
        Carried, // the record is no longer kept; its hash, carried on, is the anchor's
        Older,   // the record is older than anything kept: nothing can be told
    };
    Anchored anchored = Anchored::None;
    std::string note; // says so, for Carried and Older
    bool intact = true;
    std::wstring path;  // the file of the first entry that fails
    uint64_t line = 0;  // its line, 0 when the failure is the anchor's
    uint64_t seq = 0;   // its number, when it could be read
    std::string reason;
};

// Every entry readable, its hash its own, numbered one after the other and
// linked to the one before, across the generations; a generation after the
// first begins with a generation entry; no torn tail; and the anchor's
// entry, when one is given, is there with the anchor's hash (or its hash is
// carried on in a generation record or the base). An anchor past the last
// record, or of another hash, is a history not intact; one older than
// everything kept says so and leaves the history intact.
Verdict Verify(const Files& files, const Anchor* anchor);

// What a history holds to check anchors against, made once for many: each
// anchor of a log's worth costs a look-up, not another reading and replay
// of the history. Check gives what Verify gives for one anchor, for a
// history that Verify found intact without one. Throws std::bad_alloc.
class AnchorIndex {
public:
    explicit AnchorIndex(const Files& files);
    Verdict Check(const Anchor& anchor) const;

private:
    struct Carried {
        std::string hash; // what the anchor's digits are held against
        uint64_t in = 0;  // the record that carries it
    };
    std::wstring m_path; // the current generation, which an anchor's failure names
    std::map<uint64_t, const Line*> m_kept;   // the first entry of each number
    std::map<std::string, Carried> m_carried; // by the number as it is written
    uint64_t m_lastSeq = 0;
    uint64_t m_firstSeq = 0;
    std::string m_firstTime;
};

// Leaves of `files` only what comes before the record `verdict` names as
// failing, so that every question is answered from the intact part.
void KeepIntactPart(Files& files, const Verdict& verdict);

// Where the kept history begins and ends: its oldest record (after the
// base, when there is one) and its newest, with their times.
struct Reach {
    bool any = false;
    uint64_t firstSeq = 0, lastSeq = 0;
    std::string firstTime, lastTime;
    uint64_t knownFromSeq = 0; // the oldest record whose rules in effect are known (the base's, when there is one)
    std::string knownFromTime;
};
Reach ReachOf(const Files& files);

// What the pass's account came to: the entry's number and the start of its
// hash, which the pass summary carries so that the host's log, kept off the
// machine, anchors the history.
struct Mark {
    enum class State { None, Written, NotWritten };
    State state = State::None;
    uint64_t seq = 0;
    char hash[kAnchorDigits + 1] = {}; // the first kAnchorDigits hex digits
};

// The files an account reads and writes.
struct Paths {
    const std::wstring& history;
    const std::wstring& stored;
    const std::wstring& record; // the record of the policy in flight
};

// What a pass did, as its account names it.
struct PassFacts {
    size_t received = 0;      // rules of the policy
    size_t removalsFound = 0; // removals the pass worked out
    ApplyCounts applied;
    bool changed = false;
    bool saved = false; // the pass wrote the changed policy to the stored file
    bool withdraw = false; // every rule received was marked for removal
    bool salvaged = false; // the stored policy before it was salvaged from a damaged file
    // The stored file's hash as the disk holds it, when the pass knows it
    // (hashed as it was printed, or as this process last knew that version);
    // empty: the account hashes the file.
    std::string storedSha{};
    // Likewise the record of the policy in flight's, when the pass wrote it
    // (hashed as it was printed); empty: the account hashes the file.
    std::string recordSha{};
};

// The account of a pass is logged when it cannot be written and never stops
// a pass.
//
// At a pass's start, under its lock: a record of the policy in flight on
// disk (`recordReadable`: there, and read) that the history's last entry
// does not name, or does name beside another stored file, was left by a
// pass cut short, which is accounted for now with the stored rules and the
// rules of that record.
void AccountForCutShort(const Paths& paths, bool recordReadable, const IgnoreRuleVector& stored,
                        const IgnoreRuleVector& inFlight) noexcept;

// What a pass changed of the rules in effect, worked out once its rules
// are sent and before the stored policy is replaced: against the stored
// rules when the history's last record names them as the rules in effect
// (by their hash), else against the rules its replay gives.
struct PassChange {
    RuleRefs added;           // named in the sends, which must outlive it
    RuleRefs changed;         // likewise
    IgnoreRuleVector removed; // as they were in effect
    std::string set;          // the rules in effect after; empty: not worked out (logged)
    std::vector<size_t> named; // the sends named as added or changed, by their place
    std::string storedSet;     // the hash of the stored rules as rules in effect, when worked out
};
// `storedSet`, when not empty, is that hash of `stored` as worked out before
// (PassChange::storedSet), which the pass then does not work out again.
PassChange ChangeOfPass(const std::wstring& historyPath, const IgnoreRuleVector& stored, const RuleRefs& sends,
                        const ApplyCounts& applied, const std::string& storedSet = std::string()) noexcept;

// At the end of a pass, before the record of the policy in flight is
// removed, so that a pass killed before its account leaves the record that
// brings it into the history. Only a pass that sent rules has an account;
// the sends held the removals first, `removals` of them.
Mark AccountForPass(const Paths& paths, bool recordReadable, const PassFacts& pass, const PassChange& change,
                    size_t removals, const review::RuleReview& review) noexcept;

// The questions asked of the history: what was in effect at an instant,
// and which passes added or removed a path.
//
// The rules in effect after every readable entry up to `ms` (UTC,
// milliseconds since 1970), in folded path order. False when the history
// kept begins after that instant, or holds no entry before it.
bool EffectiveAt(const Files& files, int64_t ms, IgnoreRuleVector& rules);

// The rules in effect after the last entry.
IgnoreRuleVector EffectiveNow(const Files& files);

struct PathEvent {
    const Line* line = nullptr;
    std::string action; // "add", "change", "remove", "in effect" (a generation), "may be left" (cut short)
    IgnoreRuleItem rule;
};

// Every entry that names `path` (ASCII case folded), oldest first.
std::vector<PathEvent> EventsOfPath(const Files& files, const std::wstring& path);

} // namespace history
