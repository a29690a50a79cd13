// history: the passes the module accounted for, what was in effect at an
// instant, and every pass that added or removed a path.
#include <string>

#include "history/PassHistory.h"
#include "tools/rulehost/Commands.h"
#include "tools/rulehost/Console.h"
#include "tools/rulehost/HistoryExport.h"
#include "tools/rulehost/HistoryReport.h"
#include "tools/rulehost/MachineName.h"
#include "tools/rulehost/ModuleVersion.h"
#include "tools/rulehost/RuleFile.h"
#include "tools/rulehost/RuleReport.h"
#include "tools/rulehost/SystemError.h"
#include "tools/rulehost/TextTable.h"

namespace rulehost {
namespace {

constexpr wchar_t kName[] = L"history";

std::wstring Count(uint64_t n)
{
    return std::to_wstring(n);
}

int ListPasses(const Install& install, const history::Files& files, const HistoryCheck& check, bool json)
{
    const auto entries = files.Entries();
    if (json) {
        JsonWriter out;
        out.BeginDocument(kName).Key(L"historyPath").String(install.HistoryPath());
        out.Key(L"exists").Bool(files.Exists());
        WriteCheck(out, check);
        WriteReach(out, files);
        out.Key(L"entries").BeginArray();
        for (const history::Line* entry : entries) {
            if (entry->readable)
                WriteRecordSummary(out, *entry);
        }
        OutDocument(out.EndArray().EndObject().Text());
        return check.code;
    }
    SayCheck(check);
    if (entries.empty()) {
        Out(L"No pass recorded: " + install.HistoryPath() + L" holds no record yet.\n");
        return check.code;
    }
    Out(L"History " + install.HistoryPath() + L": " + Count(entries.size()) + L" records" +
        (files.older.empty() ? L"" : L" in " + Count(files.older.size() + 1) + L" generations") + L"\n" +
        ReachText(files) + L"\n\n");
    TextTable table({L"#", L"time", L"end", L"removals", L"rules", L"stored", L"findings", L"hash"});
    for (const history::Line* entry : entries) {
        if (!entry->readable) {
            table.AddRow({L"?", L"", entry->lines > 1 ? L"unreadable (" + Count(entry->lines) + L" lines)" : L"unreadable",
                          L"", L"", L"", L"", L""});
            continue;
        }
        const history::Entry& r = entry->entry;
        const bool pass = history::IsPass(r.kind);
        table.AddRow({Count(r.seq), Wide(r.time), EndOf(r),
                      pass ? Count(r.removalsSent) + L"/" + Count(r.removalsFound) : L"",
                      pass ? Count(r.rulesSent) + L"/" + Count(r.received)
                           : Count(r.kind == history::EntryKind::Generation ? r.inEffect.size() : r.left.size()),
                      pass ? Wide(r.stored) : L"", pass ? Count(r.findings.size()) : L"", Wide(entry->hash.substr(0, 16))});
    }
    Out(table.Render());
    return check.code;
}

int RulesAt(const history::Files& files, const HistoryCheck& check, const std::wstring& timeText, bool json)
{
    int64_t ms = 0;
    if (!history::ParseUtcTime(std::string(timeText.begin(), timeText.end()), ms))
        throw UsageError{L"--at needs an ISO 8601 UTC time such as 2026-12-24T03:12:00Z, not '" + timeText + L"'", kName};
    IgnoreRuleVector rules;
    const bool known = history::EffectiveAt(files, ms, rules);
    const history::Reach reach = history::ReachOf(files);
    int64_t lastAt = 0;
    const bool afterLast = known && history::ParseUtcTime(reach.lastTime, lastAt) && ms > lastAt;
    const int code = check.code != EXIT_OK ? check.code : known ? EXIT_OK : EXIT_NOT_KNOWN;
    if (json) {
        JsonWriter out;
        out.BeginDocument(kName).Key(L"at").String(Wide(history::UtcText(ms)));
        WriteCheck(out, check);
        WriteReach(out, files);
        out.Key(L"known").Bool(known).Key(L"answer").String(!known ? L"not known" : afterLast ? L"since the last record" : L"known");
        out.Key(L"rules").BeginArray();
        for (const IgnoreRuleItem& rule : rules)
            WriteRule(out, rule);
        OutDocument(out.EndArray().EndObject().Text());
        return code;
    }
    SayCheck(check);
    if (!known) {
        Out(L"Not known: " + timeText + L" lies before the history kept. " + ReachText(files) + L"\n");
        return code;
    }
    Out(L"Rules in effect at " + timeText +
        (afterLast ? L": in effect since the last record (" + Wide(reach.lastTime) + L"), as the module had applied them: "
                   : L", as the module had applied them: ") +
        Count(rules.size()) + L"\n\n");
    if (rules.empty())
        return code;
    TextTable table(RuleHeader(L"#"));
    for (size_t i = 0; i < rules.size(); ++i)
        table.AddRow(RuleCells(std::to_wstring(i + 1), rules[i]));
    Out(table.Render());
    return code;
}

int PassesOfPath(const history::Files& files, const HistoryCheck& check, const std::wstring& path, bool json)
{
    const std::vector<history::PathEvent> events = history::EventsOfPath(files, path);
    const history::Reach reach = history::ReachOf(files);
    // Only a history that holds its first record can tell "never" from
    // "before what is kept".
    const bool whole = !reach.any || (reach.firstSeq == 1 && reach.knownFromSeq == 1);
    const int code = check.code != EXIT_OK ? check.code : events.empty() && !whole ? EXIT_NOT_KNOWN : EXIT_OK;
    if (json) {
        JsonWriter out;
        out.BeginDocument(kName).Key(L"filter").String(path);
        WriteCheck(out, check);
        WriteReach(out, files);
        out.Key(L"whole").Bool(whole).Key(L"events").BeginArray();
        for (const history::PathEvent& event : events) {
            out.BeginObject().Key(L"seq").Number(static_cast<int64_t>(event.line->entry.seq));
            out.Key(L"time").String(Wide(event.line->entry.time)).Key(L"end").String(EndOf(event.line->entry));
            out.Key(L"action").String(Wide(event.action)).Key(L"rule");
            WriteRule(out, event.rule);
            out.EndObject();
        }
        OutDocument(out.EndArray().EndObject().Text());
        return code;
    }
    SayCheck(check);
    if (events.empty()) {
        Out(whole ? L"No pass in the history added or removed " + Printable(path) + L".\n"
                  : L"Not known: no pass in the history kept added or removed " + Printable(path) +
                        L", and what came before it is not kept. " + ReachText(files) + L"\n");
        return code;
    }
    Out(L"Passes that added or removed " + Printable(path) + L": " + Count(events.size()) + L"\n" + ReachText(files) +
        L"\n\n");
    std::vector<std::wstring> header = RuleHeader(L"#");
    header.insert(header.begin() + 1, {L"time", L"end", L"action"});
    TextTable table(header);
    for (const history::PathEvent& event : events) {
        std::vector<std::wstring> cells = RuleCells(Count(event.line->entry.seq), event.rule);
        cells.insert(cells.begin() + 1, {Wide(event.line->entry.time), EndOf(event.line->entry), Wide(event.action)});
        table.AddRow(cells);
    }
    Out(table.Render());
    return code;
}

uint64_t ParseSeq(const std::wstring& text)
{
    uint64_t seq = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9' || seq > (UINT64_MAX - 9) / 10)
            throw UsageError{L"--since needs a record number such as 42, not '" + text + L"'", kName};
        seq = seq * 10 + static_cast<uint64_t>(c - L'0');
    }
    if (text.empty())
        throw UsageError{L"--since needs a record number such as 42", kName};
    return seq;
}

// Events go to stdout as they are made; what is said of them, to stderr,
// so that stdout holds events alone.
// `cursor`: --since was given, with `after`.
int ExportEvents(const Install& install, const history::Files& files, const HistoryCheck& check, bool cursor,
                 uint64_t after)
{
    SayCheck(check, Stream::Err);
    const history::Reach reach = history::ReachOf(files);
    const uint64_t lastSeq = reach.any ? reach.lastSeq : 0;
    const int failed = check.code != EXIT_OK ? check.code : EXIT_NOT_KNOWN;
    if (after > lastSeq) {
        // A cursor past the end: the history began again, or the cursor is
        // another's. Nothing written would lose whatever comes next.
        Err(L"rulehost: not known: record " + Count(after) + L" lies past the history's last record (" +
            Count(lastSeq) + L"); the history began again or the cursor is not this history's: export without --since.\n");
        return failed;
    }
    const EventSource source{MachineDnsName(), FileVersionOf(install.ModulePath())};
    LineBuffer out;
    ExportFacts facts;
    if (!ExportHistory(files, after, source, out, facts)) {
        Err(L"rulehost: the events could not all be written: " + SystemErrorText(out.Error()) + L"\n");
        return EXIT_FAILED;
    }
    Err(facts.records == 0 ? L"No record after record " + Count(after) + L".\n"
                           : L"Records " + Count(facts.firstSeq) + L" to " + Count(facts.lastSeq) + L": " +
                                 Count(facts.events) + L" events.\n");
    if (cursor && reach.any && after + 1 < reach.firstSeq) {
        Err(L"rulehost: not known: records " + Count(after + 1) + L" to " + Count(reach.firstSeq - 1) +
            L" are no longer kept. " + ReachText(files) +
            (files.base.exists ? L" The base's events give the rules in effect before it.\n" : L"\n"));
        return failed;
    }
    return check.code;
}

int RunHistory(const Install& install, ArgList& args)
{
    const bool json = args.TakeFlag(L"--json");
    const bool ndjson = args.TakeFlag(L"--ndjson");
    const std::optional<std::wstring> at = args.TakeValue(L"--at", kName);
    const std::optional<std::wstring> path = args.TakeValue(L"--path", kName);
    const std::optional<std::wstring> sinceText = args.TakeValue(L"--since", kName);
    args.Positional(0, L"", kName);
    if (at && path)
        throw UsageError{L"--at and --path ask different questions; give one", kName};
    if (ndjson && (json || at || path))
        throw UsageError{L"--ndjson exports the records as events; it takes no --json, --at or --path", kName};
    if (sinceText && !ndjson)
        throw UsageError{L"--since goes with --ndjson", kName};
    const uint64_t since = sinceText ? ParseSeq(*sinceText) : 0;
    history::Files files;
    if (!ReadInstallHistory(install, files))
        return EXIT_BAD_INPUT;
    const HistoryCheck check = CheckHistory(files);
    if (ndjson)
        return ExportEvents(install, files, check, sinceText.has_value(), since);
    if (at)
        return RulesAt(files, check, *at, json);
    if (path)
        return PassesOfPath(files, check, *path, json);
    return ListPasses(install, files, check, json);
}

} // namespace

const Command kHistoryCommand = {
    kName,
    L"list the passes the module accounted for, or what was in effect and when",
    L"usage: rulehost [--install DIR] history [--at TIME | --path PATH] [--json]\n"
    L"       rulehost [--install DIR] history --ndjson [--since SEQ]\n"
    L"\n"
    L"Reads DIR\\IgnoreRuleFile.history (and the generations before it, .1, .2 and on,\n"
    L"and the base), where the module appends one record for every pass that sent\n"
    L"rules, and one for a pass cut short, found by the next pass. Every answer says\n"
    L"where the history kept begins and ends, and comes only from its intact part.\n"
    L"\n"
    L"  (none)       the passes, oldest first: end, removals and rules sent, the\n"
    L"               stored file, findings, the start of each record's hash\n"
    L"  --at TIME    the rules in effect at TIME (ISO 8601 UTC, 2026-12-24T03:12:00Z)\n"
    L"               as the module had applied them; after the last record, those in\n"
    L"               effect since it\n"
    L"  --path PATH  every pass that added, changed or removed PATH (ASCII case folded)\n"
    L"  --json       one JSON document (see the README)\n"
    L"  --ndjson     every record as events, one JSON object a line in the Elastic\n"
    L"               Common Schema, in record order: the record, the rules it added,\n"
    L"               changed or removed, its findings\n"
    L"  --since SEQ  only the records after record SEQ, the last one exported before\n"
    L"\n"
    L"Exit codes: 0 done; 6 the history is not intact (answered from the part before\n"
    L"the first record that fails); 7 not known: TIME, or any pass of PATH, lies before\n"
    L"the history kept, or records after SEQ are no longer kept or SEQ lies past the\n"
    L"last record; 1 the events could not all be written; 2 the history cannot be\n"
    L"read, DIR is no folder, or bad usage.\n",
    &RunHistory,
    kNeedsFolder,
};

} // namespace rulehost
