#include "history/PassHistory.h"

#include <new>

#include "base/Log.h"
#include "base/PathFolder.h"
#include "history/Sha256.h"
#include "history/Writer.h"
#include "policy/EngineFit.h"

namespace history {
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
void SentRules(const RuleRefs& sends, size_t removals, const ApplyCounts& applied, Entry& entry)
{
    if (applied.noService > 0)
        return;
    for (size_t i = 0; i < sends.size(); ++i) {
        if (OverlongRuleField(sends[i]))
            continue;
        (i < removals ? entry.sentRemovals : entry.sentAdditions).push_back(sends[i]);
    }
}

void Findings(const review::RuleReview& review, Entry& entry)
{
    for (const review::RuleFindings& rule : review.rules) {
        for (const review::Check& check : review::FlaggedChecks(rule.checks))
            entry.findings.push_back(EntryFinding{rule.rule + 1, Narrow(check.id)});
    }
}

} // namespace

std::wstring PathFor(const std::wstring& storedPath)
{
    return FolderOf(storedPath) + kFileName;
}

void AccountForCutShort(const Paths& paths, bool recordReadable, const IgnoreRuleVector& stored,
                        const IgnoreRuleVector& inFlight) noexcept
{
    if (!recordReadable)
        return;
    try {
        std::string pendingSha;
        unsigned long error = 0;
        // A record that cannot be read now cannot be told from the one the
        // history names; the pass that removes it accounts for it.
        if (!Sha256OfFile(paths.record, pendingSha, error))
            return;
        Writer writer(paths.history);
        if (!writer.Open())
            return;
        // A pass writes the same bytes as the entry before it whenever it
        // brings the same rules against the same stored file, so the entry
        // alone does not tell whether a pass ran since. One that got as far
        // as saving its policy left another stored file: then what the
        // engine may hold is no longer what the last entry says.
        const std::string storedSha = ShaOrNone(paths.stored);
        if (writer.LastPendingSha() == pendingSha && writer.LastStoredSha() == storedSha)
            return;
        Entry entry;
        entry.kind = EntryKind::CutShort;
        entry.storedSha = storedSha;
        entry.pendingSha = pendingSha;
        entry.held = stored;
        entry.left = inFlight;
        const std::string hash = writer.Append(entry);
        if (!hash.empty())
            LogMessage(LOG_LEVEL_INFO,
                       FormatText(L"Pass history: a pass cut short is accounted for as record %u, with %u rules it may have left",
                                  static_cast<unsigned>(entry.seq), static_cast<unsigned>(inFlight.size())));
    } catch (const std::bad_alloc&) {
        LogMessage(LOG_LEVEL_ERROR, L"Pass history: out of memory; a pass cut short is not accounted for");
    } catch (...) {
        LogMessage(LOG_LEVEL_ERROR, L"Pass history: unexpected failure; a pass cut short is not accounted for");
    }
}

Mark AccountForPass(const Paths& paths, bool recordReadable, const PassFacts& pass, const RuleRefs& sends,
                    size_t removals, const review::RuleReview& review) noexcept
{
    Mark mark;
    const ApplyCounts& applied = pass.applied;
    if (applied.removalsSent + applied.rulesSent == 0)
        return mark;
    mark.state = Mark::State::NotWritten;
    try {
        Writer writer(paths.history);
        if (!writer.Open())
            return mark;
        Entry entry;
        entry.kind = EntryKind::Pass;
        entry.end = "completed";
        entry.received = pass.received;
        entry.removalsFound = pass.removalsFound;
        entry.removalsSent = applied.removalsSent;
        entry.rulesSent = applied.rulesSent;
        entry.overlong = applied.overlong;
        entry.noService = applied.noService;
        entry.critical = review.counts[0];
        entry.high = review.counts[1];
        entry.medium = review.counts[2];
        entry.stored = !pass.changed ? "unchanged" : pass.saved ? "saved" : "notsaved";
        entry.storedSha = ShaOrNone(paths.stored);
        entry.pendingSha = recordReadable ? ShaOrNone(paths.record) : std::string("none");
        Findings(review, entry);
        SentRules(sends, removals, applied, entry);
        const std::string hash = writer.Append(entry);
        if (hash.empty())
            return mark;
        mark.state = Mark::State::Written;
        mark.seq = entry.seq;
        hash.copy(mark.hash, sizeof(mark.hash) - 1);
    } catch (const std::bad_alloc&) {
        LogMessage(LOG_LEVEL_ERROR, L"Pass history: out of memory; the pass goes on without its record");
    } catch (...) {
        LogMessage(LOG_LEVEL_ERROR, L"Pass history: unexpected failure; the pass goes on without its record");
    }
    return mark;
}

} // namespace history
