#include "history/PassHistory.h"

#include "history/Replay.h"
#include "policy/EngineFit.h"

namespace history {
namespace {

bool StartsKnown(const Entry& entry)
{
    switch (entry.kind) {
    case EntryKind::Base:
    case EntryKind::CutShort:
        return true;
    case EntryKind::Generation:
        return entry.version == 1;
    case EntryKind::Pass:
    case EntryKind::Withdraw:
    case EntryKind::Salvage:
        break;
    }
    return entry.seq == 1;
}

} // namespace

bool EffectiveAt(const Files& files, int64_t ms, IgnoreRuleVector& rules)
{
    Replay replay;
    bool any = false;
    for (const Line* entry : files.Entries()) {
        if (!entry->readable)
            continue;
        int64_t at = 0;
        if (!ParseUtcTime(entry->entry.time, at) || at > ms)
            break;
        // The oldest generation kept may begin with a record whose earlier
        // rules went with the generations dropped; only a start of the
        // chain, the base or a generation record of the first version says
        // what was in effect.
        if (!any && !StartsKnown(entry->entry))
            return false;
        replay.Apply(entry->entry);
        any = true;
    }
    rules = replay.Rules();
    return any;
}

IgnoreRuleVector EffectiveNow(const Files& files)
{
    Replay replay;
    for (const Line* entry : files.Entries()) {
        if (entry->readable)
            replay.Apply(entry->entry);
    }
    return replay.Rules();
}

std::vector<PathEvent> EventsOfPath(const Files& files, const std::wstring& path)
{
    std::vector<PathEvent> events;
    auto scan = [&](const Line* entry, const IgnoreRuleVector& rules, const char* action) {
        for (const IgnoreRuleItem& rule : rules) {
            if (!EqualsAsciiNoCase(rule.fileName, path))
                continue;
            const char* what = action ? action : IsEngineRemoval(rule) ? "remove" : "add";
            events.push_back(PathEvent{entry, what, rule});
        }
    };
    for (const Line* line : files.Entries()) {
        if (!line->readable)
            continue;
        const Entry& entry = line->entry;
        scan(line, entry.removals, nullptr);
        scan(line, entry.additions, nullptr);
        scan(line, entry.held, "may be left");
        scan(line, entry.left, "may be left");
        scan(line, entry.inEffect, "in effect");
        scan(line, entry.added, "add");
        scan(line, entry.changed, "change");
        scan(line, entry.removed, "remove");
    }
    return events;
}

} // namespace history
