#include "store/HistoryQuery.h"

#include "policy/EngineFit.h"
#include "store/HistoryReplay.h"
#include "store/UtcTime.h"

namespace store {

bool EffectiveAt(const HistoryFiles& files, int64_t ms, IgnoreRuleVector& rules)
{
    HistoryReplay replay;
    bool any = false;
    for (const HistoryEntry* entry : files.Entries()) {
        if (!entry->readable)
            continue;
        int64_t at = 0;
        if (!ParseUtcTime(entry->record.time, at) || at > ms)
            break;
        // The oldest generation kept may begin with a pass whose earlier
        // rules were rotated away; only a start of the chain or a generation
        // record says what was in effect.
        if (!any && entry->record.kind == HistoryKind::Pass && entry->record.seq != 1)
            return false;
        replay.Apply(entry->record);
        any = true;
    }
    rules = replay.Rules();
    return any;
}

IgnoreRuleVector EffectiveNow(const HistoryFiles& files)
{
    HistoryReplay replay;
    for (const HistoryEntry* entry : files.Entries()) {
        if (entry->readable)
            replay.Apply(entry->record);
    }
    return replay.Rules();
}

std::vector<PathEvent> EventsOfPath(const HistoryFiles& files, const std::wstring& path)
{
    std::vector<PathEvent> events;
    auto scan = [&](const HistoryEntry* entry, const IgnoreRuleVector& rules, const char* action) {
        for (const IgnoreRuleItem& rule : rules) {
            if (!EqualsAsciiNoCase(rule.csFileName, path))
                continue;
            const char* what = action ? action : IsEngineRemoval(rule) ? "remove" : "add";
            events.push_back(PathEvent{entry, what, rule});
        }
    };
    for (const HistoryEntry* entry : files.Entries()) {
        if (!entry->readable)
            continue;
        const HistoryRecord& record = entry->record;
        scan(entry, record.removals, nullptr);
        scan(entry, record.additions, nullptr);
        scan(entry, record.held, "may be left");
        scan(entry, record.left, "may be left");
        scan(entry, record.inEffect, "in effect");
    }
    return events;
}

} // namespace store
