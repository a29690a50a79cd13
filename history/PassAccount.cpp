#include "history/PassHistory.h"

#include <new>

#include "base/Log.h"
#include "base/OutsideText.h"
#include "base/PathFolder.h"
#include "history/Sha256.h"
#include "history/Replay.h"
#include "history/SetChange.h"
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

void Findings(const review::RuleReview& review, const std::vector<size_t>& named, size_t removals, Entry& entry)
{
    // Only the rules the record names: a pass that sends the same policy
    // again does not repeat what was found in it.
    std::vector<bool> kept;
    for (const size_t at : named) {
        if (at < removals)
            continue;
        if (kept.size() <= at - removals)
            kept.resize(at - removals + 1, false);
        kept[at - removals] = true;
    }
    for (const review::RuleFindings& rule : review.rules) {
        if (rule.rule >= kept.size() || !kept[rule.rule])
            continue;
        for (const review::Check& check : review::FlaggedChecks(rule.checks))
            entry.findings.push_back(EntryFinding{rule.rule + 1, Narrow(check.id)});
    }
}

// The sends are the stored rules again, in their order: against them the
// pass changes nothing, whatever rules they are.
bool SendsStored(const RuleRefs& sends, const IgnoreRuleVector& stored) noexcept
{
    if (sends.size() != stored.size())
        return false;
    for (size_t i = 0; i < sends.size(); ++i) {
        if (!IsIdenticalRule(sends[i], stored[i]))
            return false;
    }
    return true;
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
        Replay replay;
        replay.Apply(entry);
        entry.set = replay.SetSha();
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

PassChange ChangeOfPass(const std::wstring& historyPath, const IgnoreRuleVector& stored, const RuleRefs& sends,
                        const ApplyCounts& applied, const std::string& storedSet) noexcept
{
    PassChange change;
    if (applied.removalsSent + applied.rulesSent == 0)
        return change;
    try {
        Writer writer(historyPath);
        if (!writer.Open())
            return change;
        SetChange fromStored;
        const auto before = [&]() {
            for (const IgnoreRuleItem& rule : stored)
                fromStored.Before(rule, true);
        };
        std::string beforeSha = storedSet;
        if (beforeSha.empty()) {
            before();
            beforeSha = fromStored.BeforeSha();
        }
        change.storedSet = beforeSha;
        // A policy sent again as it is stored, when the stored rules are the
        // rules in effect, names nothing, and the rules in effect stay.
        // Nothing reached an engine that was not there.
        if (!beforeSha.empty() && beforeSha == writer.LastSetSha() &&
            (applied.noService != 0 || SendsStored(sends, stored))) {
            change.set = beforeSha;
            return change;
        }
        Replay replay;
        SetChange fromHistory;
        SetChange* against = &fromStored;
        if (beforeSha.empty() || beforeSha != writer.LastSetSha()) {
            // The engine may hold other rules than the stored ones: a pass
            // cut short, a policy not saved, a history of the first version.
            Files files;
            std::wstring error;
            if (!ReadFiles(historyPath, files, error)) {
                LogMessage(LOG_LEVEL_ERROR, FormatText(L"Pass history cannot be read to name what the pass changed: %s; the pass goes on without its record",
                                       OutsideText(error).c_str()));
                return change;
            }
            for (const Line* line : files.Entries()) {
                if (line->readable)
                    replay.Apply(line->entry);
            }
            for (const auto& [path, rule] : replay.ByPath())
                fromHistory.Before(rule, false);
            beforeSha = replay.SetSha();
            against = &fromHistory;
        }
        if (beforeSha.empty())
            return change;
        // Most often the sends are the stored rules at their places, some
        // of them changed: then each place is taken once, with its send.
        SetChange inPlace;
        if (against == &fromStored && applied.noService == 0 && inPlace.BeforeAndSentInPlace(stored, sends)) {
            against = &inPlace;
        } else {
            if (against == &fromStored && !storedSet.empty())
                before();
            // Nothing reached an engine that was not there.
            if (applied.noService == 0) {
                for (size_t i = 0; i < sends.size(); ++i)
                    against->Sent(sends[i], i);
            }
        }
        Entry named;
        change.named = against->Name(named, beforeSha);
        change.added = std::move(named.namedAdded);
        change.changed = std::move(named.namedChanged);
        change.removed = named.namedRemoved.Copy();
        change.set = named.set;
    } catch (const std::bad_alloc&) {
        LogMessage(LOG_LEVEL_ERROR, L"Pass history: out of memory; the pass goes on without its record");
        change = PassChange();
    } catch (...) {
        LogMessage(LOG_LEVEL_ERROR, L"Pass history: unexpected failure; the pass goes on without its record");
        change = PassChange();
    }
    return change;
}

Mark AccountForPass(const Paths& paths, bool recordReadable, const PassFacts& pass, const PassChange& change,
                    size_t removals, const review::RuleReview& review) noexcept
{
    Mark mark;
    const ApplyCounts& applied = pass.applied;
    if (applied.removalsSent + applied.rulesSent == 0)
        return mark;
    mark.state = Mark::State::NotWritten;
    if (change.set.empty())
        return mark;
    try {
        Writer writer(paths.history);
        if (!writer.Open())
            return mark;
        Entry entry;
        entry.kind = pass.withdraw ? EntryKind::Withdraw
                     : pass.salvaged && pass.saved ? EntryKind::Salvage
                                                   : EntryKind::Pass;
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
        entry.storedSha = pass.storedSha.empty() ? ShaOrNone(paths.stored) : pass.storedSha;
        entry.pendingSha = !recordReadable            ? std::string("none")
                           : pass.recordSha.empty() ? ShaOrNone(paths.record)
                                                    : pass.recordSha;
        Findings(review, change.named, removals, entry);
        entry.namedAdded = change.added;
        entry.namedChanged = change.changed;
        entry.removed = change.removed;
        entry.changes = change.added.size() + change.changed.size() + change.removed.size();
        entry.set = change.set;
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
