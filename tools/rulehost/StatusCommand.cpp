// status: the last pass as the pass history tells it, and whether the files
// on disk and the history's chain still agree with it, with an exit code a
// monitoring script can act on.
#include <string>

#include "tools/rulehost/Commands.h"
#include "tools/rulehost/Console.h"
#include "tools/rulehost/DiskDrift.h"
#include "tools/rulehost/HistoryReport.h"

namespace rulehost {
namespace {

constexpr wchar_t kName[] = L"status";

int RunStatus(const Install& install, ArgList& args)
{
    const bool json = args.TakeFlag(L"--json");
    args.Positional(0, L"", kName);
    history::Files files;
    if (!ReadInstallHistory(install, files))
        return EXIT_BAD_INPUT;
    const HistoryCheck check = CheckHistory(files);
    const history::Line* last = LastPass(files);
    const bool completed = last && history::IsPass(last->entry.kind) && last->entry.end == "completed";
    const bool ok = completed && last->entry.stored != "notsaved";
    const DiskDrift drift = CompareWithHistory(install, files);
    // What is on disk outweighs what the last pass did: a history that is
    // not intact says nothing, and files changed since make its account
    // stale.
    const int exitCode = check.code != EXIT_OK ? check.code
                         : drift.Drifted()     ? EXIT_DRIFTED
                         : ok                  ? EXIT_OK
                         : completed           ? EXIT_NOT_SAVED
                                               : EXIT_NOT_COMPLETED;
    if (json) {
        JsonWriter out;
        out.BeginDocument(kName).Key(L"historyPath").String(install.HistoryPath());
        WriteCheck(out, check);
        WriteReach(out, files);
        out.Key(L"ok").Bool(exitCode == EXIT_OK);
        WriteDrift(out, drift);
        out.Key(L"lastEntry");
        if (last)
            WriteRecordSummary(out, *last);
        else
            out.Null();
        OutDocument(out.EndObject().Text());
        return exitCode;
    }
    SayCheck(check);
    Out(DriftText(drift));
    if (!last) {
        Out(L"No pass recorded in " + install.HistoryPath() + L".\n");
        return exitCode;
    }
    Out(ReachText(files) + L"\n");
    const history::Entry& r = last->entry;
    std::wstring text = L"Last pass: record " + std::to_wstring(r.seq) + L" at " + Wide(r.time) + L": " + EndOf(r);
    if (history::IsPass(r.kind)) {
        text += L", removals sent " + std::to_wstring(r.removalsSent) + L"/" + std::to_wstring(r.removalsFound) +
                L", rules sent " + std::to_wstring(r.rulesSent) + L"/" + std::to_wstring(r.received) +
                L", left out " + std::to_wstring(r.overlong + r.noService) + L", stored file " +
                (r.stored == "saved" ? L"changed, saved" : r.stored == "notsaved" ? L"changed, NOT saved" : L"unchanged") +
                L", findings critical=" + std::to_wstring(r.critical) + L", high=" + std::to_wstring(r.high) +
                L", medium=" + std::to_wstring(r.medium);
    } else {
        text += L": it may have left " + std::to_wstring(r.left.size()) +
                L" rules in the engine; the next pass removes those its policy drops";
    }
    Out(text + L"\n");
    for (const history::EntryFinding& finding : r.findings)
        Out(L"  finding: rule " + std::to_wstring(finding.rule) + L" " + Wide(finding.check) + L"\n");
    return exitCode;
}

} // namespace

const Command kStatusCommand = {
    kName,
    L"the last pass from the history, and the files against it (exit 4, 5, 6, 8)",
    L"usage: rulehost [--install DIR] status [--json]\n"
    L"\n"
    L"The last pass that DIR\\IgnoreRuleFile.history accounts for: how it ended, what it\n"
    L"sent, whether the stored file was saved, its findings and when. Then holds\n"
    L"what is on disk against the history's last record: the stored file's SHA-256,\n"
    L"the record of the policy in flight, and the chain of records (as verify).\n"
    L"\n"
    L"  --json   one JSON document (see the README)\n"
    L"\n"
    L"Exit codes: 0 the last pass completed and the stored file holds its policy;\n"
    L"4 it was cut short, or no pass is recorded; 5 it completed but could not save\n"
    L"the stored file; 6 the history is not intact (the last pass of its intact part\n"
    L"is shown); 8 the stored file or the record of the policy in flight differs\n"
    L"from what the last record says (replaced, deleted or edited since); 2 the\n"
    L"history cannot be read, DIR is no folder, or bad usage.\n",
    &RunStatus,
    kNeedsFolder,
};

} // namespace rulehost
