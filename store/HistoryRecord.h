#pragma once
// One record of the pass history: a line of printable ASCII that ends with
// the SHA-256 of everything before its " hash=" and names the hash of the
// record before it, so that a changed, removed, reordered or inserted record
// breaks the chain. Rules keep all nine fields exactly, as UTF-16 units.
//
//   AVIRH1 seq=7 time=2026-12-24T03:12:00.123Z kind=pass end=completed ...
//       prev=<64 hex> finding=4:public-folder rem=<rule> add=<rule> hash=<64 hex>
//
// A rule is its nine fields in record order joined by ','; in a field '%XX'
// stands for an ASCII unit that is not printable or is one of "%,=;:~ ",
// and '~XXXX' for any unit above 0x7F. Members a reader does not know are
// skipped (the hash still covers them).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "policy/IgnoreRule.h"
#include "policy/RuleRefs.h"

namespace store {

inline constexpr char kHistoryMagic[] = "AVIRH1";
// The chain's start, before the first record ever written.
inline const std::string kNoRecordHash(64, '0');

enum class HistoryKind {
    Pass,       // a pass that sent rules
    CutShort,   // a pass that ended before its account, found through its record
    Generation, // the first record of a generation: the rules in effect
};

struct HistoryFinding {
    uint32_t rule = 0; // from 1, in the received policy
    std::string check; // the check's id
};

struct HistoryRecord {
    uint64_t seq = 0;
    std::string time; // ISO 8601 UTC
    HistoryKind kind = HistoryKind::Pass;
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
    std::string prev = kNoRecordHash;
    std::vector<HistoryFinding> findings;
    IgnoreRuleVector removals;  // pass: sent for removal, in send order
    IgnoreRuleVector additions; // pass: sent as rules, in send order
    // A pass's own account names the rules it sent where the pass holds
    // them, so that the history costs no copy of the policy; composed after
    // `removals` and `additions` under the same keys, never read back.
    RuleRefs sentRemovals;
    RuleRefs sentAdditions;
    IgnoreRuleVector held;      // cut short: the stored policy when the cut was found
    IgnoreRuleVector left;      // cut short: the rules its record named
    IgnoreRuleVector inEffect;  // generation: the rules in effect
};

const char* KindName(HistoryKind kind) noexcept;

// A unit a field holds as itself; every other one is escaped.
constexpr bool HistoryPlainUnit(wchar_t c) noexcept
{
    return c > 0x20 && c < 0x7F && c != '%' && c != ',' && c != '=' && c != ';' && c != ':' && c != '~';
}

// 64 lower-case hex digits, as every hash the history names.
bool IsHistoryHash(std::string_view text) noexcept;

// What ends every record: " hash=" and the hash of the text before it.
inline constexpr char kHistoryHashKey[] = " hash=";
inline constexpr size_t kHistoryHashTail = sizeof(kHistoryHashKey) - 1 + 64;

// A record's text before " hash=" taken apart as it arrives, in pieces of
// any size, holding no more of it than one member. With `Rules::Check` the
// rules are checked as closely as when they are read but not kept, for a
// reader that wants only the record's numbers and links. Throws
// std::bad_alloc.
class HistoryBodyReader {
public:
    enum class Rules { Read, Check };
    HistoryBodyReader(HistoryRecord& record, Rules rules) : m_record(record), m_rules(rules) {}

    // False once the text is known not to be a record, with the reason.
    bool Add(std::string_view piece);
    bool Finish();
    const std::string& Error() const noexcept { return m_error; }

private:
    bool Member(std::string_view token);
    bool Fail(std::string error);

    HistoryRecord& m_record;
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
bool ParseHistoryLine(std::string_view line, HistoryRecord& record, std::string_view& body, std::string& claimed,
                      std::string& error);

} // namespace store
