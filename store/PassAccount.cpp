#include "store/PassAccount.h"

#include <new>

#include "base/Log.h"
#include "base/PathFolder.h"
#include "policy/EngineFit.h"
#include "store/HistoryReader.h"
#include "store/HistoryWriter.h"
#include "store/Sha256.h"

namespace store {
namespace {

std::string ShaOrNone(const std::wstring& path)
{
    std::string hex;
    unsigned long error = 0;
    return Sha256OfFile(path, hex, error) ? hex : std::string("none");
}

std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; *text; ++text)
        out += static_cast<char>(*text < 0x80 ? *text : L'?');
    return out;
}

// What of the sends reached the engine: none without a service, and never
// a rule the engine's record cannot carry.
void SentRules(const RuleRefs& sends, size_t removals, const ApplyCounts& applied, HistoryRecord& record)
{
    if (applied.noService > 0)
        return;
    for (size_t i = 0; i < sends.size(); ++i) {
        if (OverlongRuleField(sends[i]))
            continue;
        (i < removals ? record.sentRemovals : record.sentAdditions).push_back(sends[i]);
    }
}

void Findings(const review::RuleReview& review, HistoryRecord& record)
{
    for (const review::RuleFindings& rule : review.rules) {
        for (const review::Check& check : review::FlaggedChecks(rule.checks))
            record.findings.push_back(HistoryFinding{rule.rule + 1, Narrow(check.id)});
    }
}

} // namespace

std::wstring HistoryPathFor(const std::wstring& storedPath)
{
    return FolderOf(storedPath) + HISTORY_FILE_NAME;
}

void AccountForCutShort(const PassFiles& files, bool recordOnDisk, const IgnoreRuleVector& stored,
                        const IgnoreRuleVector& recorded) noexcept
{
    if (!recordOnDisk)
        return;
    try {
        std::string pendingSha;
        unsigned long error = 0;
        // A record that cannot be read now cannot be told from the one the
        // history names; the pass that removes it accounts for it.
        if (!Sha256OfFile(files.pending, pendingSha, error))
            return;
        HistoryWriter writer(files.history);
        if (!writer.Open())
            return;
        // A pass writes the same bytes as the record before it whenever it
        // brings the same rules against the same stored file, so the record
        // alone does not tell whether a pass ran since. One that got as far
        // as saving its policy left another stored file: then what the
        // engine may hold is no longer what the last record says.
        const std::string storedSha = ShaOrNone(files.stored);
        if (writer.LastPendingSha() == pendingSha && writer.LastStoredSha() == storedSha)
            return;
        HistoryRecord record;
        record.kind = HistoryKind::CutShort;
        record.storedSha = storedSha;
        record.pendingSha = pendingSha;
        record.held = stored;
        record.left = recorded;
        const std::string hash = writer.Append(record);
        if (!hash.empty())
            LogMessage(LOG_LEVEL_INFO,
                       FormatText(L"Pass history: a pass cut short is accounted for as record %u, with %u rules it may have left",
                                  static_cast<unsigned>(record.seq), static_cast<unsigned>(recorded.size())));
    } catch (const std::bad_alloc&) {
        LogMessage(LOG_LEVEL_ERROR, L"Pass history: out of memory; a pass cut short is not accounted for");
    } catch (...) {
        LogMessage(LOG_LEVEL_ERROR, L"Pass history: unexpected failure; a pass cut short is not accounted for");
    }
}

void AccountForPass(const PassFiles& files, bool recordOnDisk, const RuleRefs& sends, size_t removals,
                    const review::RuleReview& review, PassSummary& summary) noexcept
{
    const ApplyCounts& applied = summary.applied;
    if (applied.removalsSent + applied.rulesSent == 0)
        return;
    summary.history.state = HistoryMark::State::NotWritten;
    try {
        HistoryWriter writer(files.history);
        if (!writer.Open())
            return;
        HistoryRecord record;
        record.kind = HistoryKind::Pass;
        record.end = "completed";
        record.received = summary.received;
        record.removalsFound = summary.removalsFound;
        record.removalsSent = applied.removalsSent;
        record.rulesSent = applied.rulesSent;
        record.overlong = applied.overlong;
        record.noService = applied.noService;
        record.critical = review.counts[0];
        record.high = review.counts[1];
        record.medium = review.counts[2];
        record.stored = !summary.changed ? "unchanged" : summary.saved ? "saved" : "notsaved";
        record.storedSha = ShaOrNone(files.stored);
        record.pendingSha = recordOnDisk ? ShaOrNone(files.pending) : std::string("none");
        Findings(review, record);
        SentRules(sends, removals, applied, record);
        const std::string hash = writer.Append(record);
        if (hash.empty())
            return;
        summary.history.state = HistoryMark::State::Written;
        summary.history.seq = record.seq;
        hash.copy(summary.history.hash, sizeof(summary.history.hash) - 1);
    } catch (const std::bad_alloc&) {
        LogMessage(LOG_LEVEL_ERROR, L"Pass history: out of memory; the pass goes on without its record");
    } catch (...) {
        LogMessage(LOG_LEVEL_ERROR, L"Pass history: unexpected failure; the pass goes on without its record");
    }
}

} // namespace store
