#include "tools/rulehost/HistoryReport.h"

#include "tools/rulehost/Console.h"
#include "tools/rulehost/TextTable.h"

namespace rulehost {

bool ReadInstallHistory(const Install& install, history::Files& files)
{
    std::wstring error;
    if (history::ReadFiles(install.HistoryPath(), files, error))
        return true;
    Err(L"rulehost: " + error + L"\n");
    return false;
}

std::wstring Wide(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

std::wstring EndOf(const history::Entry& record)
{
    switch (record.kind) {
    case history::EntryKind::CutShort:
        return L"cut short";
    case history::EntryKind::Generation:
        return L"generation";
    case history::EntryKind::Base:
        return L"rules in effect before";
    case history::EntryKind::Withdraw:
        return Wide(record.end) + L" (withdraw)";
    case history::EntryKind::Salvage:
        return Wide(record.end) + L" (salvage adopted)";
    case history::EntryKind::Pass:
        break;
    }
    return Wide(record.end);
}

namespace {

void WriteRecordCounts(JsonWriter& json, const history::Entry& r)
{
    const struct {
        const wchar_t* name;
        uint64_t value;
    } counts[] = {{L"received", r.received},   {L"removalsFound", r.removalsFound}, {L"removalsSent", r.removalsSent},
                  {L"rulesSent", r.rulesSent}, {L"overlong", r.overlong},           {L"noService", r.noService},
                  {L"critical", r.critical},   {L"high", r.high},                   {L"medium", r.medium},
                  {L"removals", r.removals.size()}, {L"additions", r.additions.size()},
                  {L"held", r.held.size()},    {L"left", r.left.size()},            {L"inEffect", r.inEffect.size()},
                  {L"added", r.added.size()},  {L"changed", r.changed.size()},      {L"removed", r.removed.size()}};
    for (const auto& count : counts)
        json.Key(count.name).Number(static_cast<int64_t>(count.value));
}

const wchar_t* StoredOutcomeOf(const history::Entry& r)
{
    // One spelling with the summary line's stored file=.
    return !history::IsPass(r.kind)    ? L""
           : r.stored == "saved"       ? L"changed-saved"
           : r.stored == "notsaved"    ? L"changed-not-saved"
                                       : L"unchanged";
}

} // namespace

void WriteRecordFacts(JsonWriter& json, const history::Entry& r)
{
    json.Key(L"kind").String(Wide(history::KindName(r.kind))).Key(L"end").String(EndOf(r));
    json.Key(L"counts").BeginObject();
    WriteRecordCounts(json, r);
    json.EndObject();
    json.Key(L"storedOutcome").String(StoredOutcomeOf(r));
    json.Key(L"saved").Bool(history::IsPass(r.kind) && r.stored != "notsaved");
    json.Key(L"storedSha").String(Wide(r.storedSha)).Key(L"inFlightRecordSha").String(Wide(r.pendingSha));
    json.Key(L"set").String(Wide(r.set));
}

void WriteRecordSummary(JsonWriter& json, const history::Line& entry)
{
    const history::Entry& r = entry.entry;
    json.BeginObject().Key(L"seq").Number(static_cast<int64_t>(r.seq)).Key(L"time").String(Wide(r.time));
    WriteRecordFacts(json, r);
    json.Key(L"findings").BeginArray();
    for (const history::EntryFinding& finding : r.findings)
        json.BeginObject().Key(L"ruleNumber").Number(finding.rule).Key(L"check").String(Wide(finding.check)).EndObject();
    json.EndArray();
    json.Key(L"hash").String(Wide(entry.hash)).Key(L"prev").String(Wide(r.prev));
    json.EndObject();
}

HistoryCheck CheckHistory(history::Files& files)
{
    HistoryCheck check;
    check.verdict = history::Verify(files, nullptr);
    history::KeepIntactPart(files, check.verdict);
    check.code = check.verdict.intact ? EXIT_OK : EXIT_NOT_INTACT;
    return check;
}

void WriteCheck(JsonWriter& json, const HistoryCheck& check)
{
    const history::Verdict& verdict = check.verdict;
    json.Key(L"intact").Bool(verdict.intact).Key(L"failure");
    if (verdict.intact)
        json.Null();
    else
        json.BeginObject().Key(L"path").String(verdict.path).Key(L"line").Number(static_cast<int64_t>(verdict.line))
            .Key(L"reason").String(Wide(verdict.reason)).EndObject();
}

void SayCheck(const HistoryCheck& check, Stream stream)
{
    const history::Verdict& verdict = check.verdict;
    if (verdict.intact)
        return;
    Write(stream, L"History NOT intact: " + verdict.path + (verdict.line ? L":" + std::to_wstring(verdict.line) : L"") + L": " +
        Printable(Wide(verdict.reason)) + L"; what follows comes from the records before it.\n");
}

void WriteReach(JsonWriter& json, const history::Files& files)
{
    const history::Reach reach = history::ReachOf(files);
    json.Key(L"reach");
    if (!reach.any) {
        json.Null();
        return;
    }
    const auto at = [&json](const wchar_t* key, uint64_t seq, const std::string& time) {
        json.Key(key).BeginObject().Key(L"seq").Number(static_cast<int64_t>(seq)).Key(L"time").String(Wide(time)).EndObject();
    };
    json.BeginObject();
    at(L"begins", reach.firstSeq, reach.firstTime);
    at(L"ends", reach.lastSeq, reach.lastTime);
    at(L"knownFrom", reach.knownFromSeq, reach.knownFromTime);
    json.EndObject();
}

std::wstring ReachText(const history::Files& files)
{
    const history::Reach reach = history::ReachOf(files);
    if (!reach.any)
        return L"The history holds no record.";
    std::wstring text = L"The history kept begins at record " + std::to_wstring(reach.firstSeq) + L" (" +
                        Wide(reach.firstTime) + L") and ends at record " + std::to_wstring(reach.lastSeq) + L" (" +
                        Wide(reach.lastTime) + L").";
    if (reach.knownFromSeq != reach.firstSeq)
        text += L" The rules in effect are known from " + Wide(reach.knownFromTime) + L" on.";
    return text;
}

const history::Line* LastPass(const history::Files& files)
{
    const auto entries = files.Entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if ((*it)->readable && (*it)->entry.kind != history::EntryKind::Generation &&
            (*it)->entry.kind != history::EntryKind::Base)
            return *it;
    }
    return nullptr;
}

} // namespace rulehost
