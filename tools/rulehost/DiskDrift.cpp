#include "tools/rulehost/DiskDrift.h"

#include <windows.h>

#include "history/Sha256.h"
#include "tools/rulehost/Console.h"
#include "tools/rulehost/HistoryReport.h"
#include "tools/rulehost/TextTable.h"

namespace rulehost {
namespace {

std::string ShaOnDisk(const std::wstring& path)
{
    std::string hex;
    unsigned long error = 0;
    if (history::Sha256OfFile(path, hex, error))
        return hex;
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? "none" : "unreadable";
}

const history::Line* LastReadable(const history::Files& files)
{
    const auto entries = files.Entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if ((*it)->readable)
            return *it;
    }
    return nullptr;
}

std::wstring Named(const std::string& sha)
{
    return sha == "none" ? L"no file" : Wide(sha);
}

void WriteFile(JsonWriter& json, const wchar_t* key, const FileDrift& file)
{
    json.Key(key).BeginObject().Key(L"path").String(file.path);
    json.Key(L"recordedSha256").String(Wide(file.recorded)).Key(L"diskSha256").String(Wide(file.onDisk));
    json.Key(L"differs").Bool(file.differs).EndObject();
}

} // namespace

DiskDrift CompareWithHistory(const Install& install, const history::Files& files)
{
    DiskDrift drift;
    drift.stored.path = install.StoredPath();
    drift.record.path = install.PendingPath();
    const history::Line* last = LastReadable(files);
    if (!last)
        return drift;
    drift.checked = true;
    drift.stored.recorded = last->entry.storedSha;
    drift.stored.onDisk = ShaOnDisk(drift.stored.path);
    drift.stored.differs = drift.stored.onDisk != drift.stored.recorded;
    // A pass's account is written before its record is removed, so a record
    // the last entry names may since be gone; one on disk that it does not
    // name was written after it (a pass cut short since) or changed.
    drift.record.recorded = last->entry.pendingSha;
    drift.record.onDisk = ShaOnDisk(drift.record.path);
    drift.record.differs = drift.record.onDisk != "none" && drift.record.onDisk != drift.record.recorded;
    return drift;
}

std::wstring DriftText(const DiskDrift& drift)
{
    std::wstring text;
    if (drift.stored.differs)
        text += L"Stored file DIFFERS from the last record: " + drift.stored.path + L" is " +
                Named(drift.stored.onDisk) + L", the record names " + Named(drift.stored.recorded) +
                L" (replaced, deleted or edited since)\n";
    if (drift.record.differs)
        text += L"Record of the policy in flight DIFFERS from the last record: " + drift.record.path + L" is " +
                Named(drift.record.onDisk) + L", the record names " + Named(drift.record.recorded) +
                L" (a pass cut short since, or the file replaced)\n";
    return text;
}

void WriteDrift(JsonWriter& json, const DiskDrift& drift)
{
    if (drift.checked) {
        WriteFile(json, L"storedFileDrift", drift.stored);
        WriteFile(json, L"inFlightRecordDrift", drift.record);
    } else {
        json.Key(L"storedFileDrift").Null().Key(L"inFlightRecordDrift").Null();
    }
}

} // namespace rulehost
