#include "tools/rulehost/HistoryReport.h"

#include "tools/rulehost/Console.h"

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
    case history::EntryKind::Pass:
        break;
    }
    return Wide(record.end);
}

void WriteRecordSummary(JsonWriter& json, const history::Line& entry)
{
    const history::Entry& r = entry.entry;
    json.BeginObject().Key(L"seq").Number(static_cast<int64_t>(r.seq)).Key(L"time").String(Wide(r.time));
    json.Key(L"kind").String(Wide(history::KindName(r.kind))).Key(L"end").String(EndOf(r));
    json.Key(L"counts").BeginObject();
    const struct {
        const wchar_t* name;
        uint64_t value;
    } counts[] = {{L"received", r.received},   {L"removalsFound", r.removalsFound}, {L"removalsSent", r.removalsSent},
                  {L"rulesSent", r.rulesSent}, {L"overlong", r.overlong},           {L"noService", r.noService},
                  {L"critical", r.critical},   {L"high", r.high},                   {L"medium", r.medium},
                  {L"removals", r.removals.size()}, {L"additions", r.additions.size()},
                  {L"held", r.held.size()},    {L"left", r.left.size()},            {L"inEffect", r.inEffect.size()}};
    for (const auto& count : counts)
        json.Key(count.name).Number(static_cast<int64_t>(count.value));
    json.EndObject();
    // One spelling with the summary line's stored file=.
    const wchar_t* outcome = r.kind != history::EntryKind::Pass ? L""
                             : r.stored == "saved"               ? L"changed-saved"
                             : r.stored == "notsaved"            ? L"changed-not-saved"
                                                                 : L"unchanged";
    json.Key(L"storedOutcome").String(outcome);
    json.Key(L"saved").Bool(r.kind == history::EntryKind::Pass && r.stored != "notsaved");
    json.Key(L"storedSha").String(Wide(r.storedSha)).Key(L"inFlightRecordSha").String(Wide(r.pendingSha));
    json.Key(L"findings").BeginArray();
    for (const history::EntryFinding& finding : r.findings)
        json.BeginObject().Key(L"ruleNumber").Number(finding.rule).Key(L"check").String(Wide(finding.check)).EndObject();
    json.EndArray();
    json.Key(L"hash").String(Wide(entry.hash)).Key(L"prev").String(Wide(r.prev));
    json.EndObject();
}

const history::Line* LastPass(const history::Files& files)
{
    const auto entries = files.Entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if ((*it)->readable && (*it)->entry.kind != history::EntryKind::Generation)
            return *it;
    }
    return nullptr;
}

} // namespace rulehost
