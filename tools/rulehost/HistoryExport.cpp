#include "tools/rulehost/HistoryExport.h"

#include <map>

#include "history/Replay.h"
#include "tools/rulehost/FindingRules.h"

namespace rulehost {
namespace {

using RulesByPath = std::map<std::wstring, IgnoreRuleItem>;

// A record that names no change of its own (a cut, a generation or pass of
// the first version) is told by the rules in effect before and after it.
bool WriteDifference(const RulesByPath& before, const RulesByPath& after, RecordEvents& events, LineBuffer& out,
                     uint64_t& count)
{
    auto b = before.begin();
    auto a = after.begin();
    while (b != before.end() || a != after.end()) {
        std::wstring line;
        if (a == after.end() || (b != before.end() && b->first < a->first)) {
            line = events.Rule(RuleChange::Removed, (b++)->second);
        } else if (b == before.end() || a->first < b->first) {
            line = events.Rule(RuleChange::Added, (a++)->second);
        } else {
            const bool same = IsIdenticalRule(b->second, a->second);
            ++b;
            if (same) {
                ++a;
                continue;
            }
            line = events.Rule(RuleChange::Changed, (a++)->second);
        }
        ++count;
        if (!out.Add(line))
            return false;
    }
    return true;
}

// The second version names what a pass changed, exactly as it is in effect.
bool NamesItsChanges(const history::Entry& entry)
{
    return entry.version != 1 && (history::IsPass(entry.kind) || entry.kind == history::EntryKind::Generation);
}

} // namespace

bool ExportHistory(const history::Files& files, uint64_t since, const EventSource& source, LineBuffer& out,
                   ExportFacts& facts)
{
    const review::Context context = review::MachineContext();
    history::Replay replay;
    FlaggedRules flagged(context);
    for (const history::Line* line : files.Entries()) {
        if (!line->readable)
            continue;
        const history::Entry& entry = line->entry;
        if (entry.seq <= since) {
            replay.Apply(entry);
            flagged.Follow(entry, replay);
            continue;
        }
        RecordEvents events(source, *line);
        if (!out.Add(events.Record()))
            return false;
        ++facts.events;
        if (NamesItsChanges(entry)) {
            const struct {
                RuleChange change;
                const IgnoreRuleVector& rules;
            } lists[] = {{RuleChange::Added, entry.added},
                         {RuleChange::Changed, entry.changed},
                         {RuleChange::Removed, entry.removed}};
            for (const auto& list : lists) {
                for (const IgnoreRuleItem& rule : list.rules) {
                    ++facts.events;
                    if (!out.Add(events.Rule(list.change, rule)))
                        return false;
                }
            }
            replay.Apply(entry);
        } else if (entry.kind == history::EntryKind::Base) {
            // What came before the base is gone: its rules are in effect,
            // not added.
            replay.Apply(entry);
            for (const auto& [path, rule] : replay.ByPath()) {
                ++facts.events;
                if (!out.Add(events.Rule(RuleChange::InEffect, rule)))
                    return false;
            }
        } else {
            const RulesByPath before = replay.ByPath();
            replay.Apply(entry);
            if (!WriteDifference(before, replay.ByPath(), events, out, facts.events))
                return false;
        }
        flagged.Follow(entry, replay);
        const std::vector<const IgnoreRuleItem*> rules = flagged.RulesOf(entry);
        for (size_t i = 0; i < entry.findings.size(); ++i) {
            ++facts.events;
            if (!out.Add(events.Finding(entry.findings[i], rules[i])))
                return false;
        }
        if (facts.records++ == 0)
            facts.firstSeq = entry.seq;
        facts.lastSeq = entry.seq;
    }
    return out.Flush();
}

} // namespace rulehost
