#pragma once
// What is on disk beside the history, held against what its last entry
// says: the stored file's SHA-256 and the record of the policy in flight.
// A file replaced, deleted or edited behind the module's back shows here;
// the chain of entries is checked once, by the history's own check.
#include <string>

#include "history/PassHistory.h"
#include "tools/rulehost/Install.h"
#include "tools/rulehost/Json.h"

namespace rulehost {

struct FileDrift {
    std::wstring path;
    std::string recorded; // the SHA-256 the last entry names, or "none"
    std::string onDisk;   // the file's SHA-256, "none" when it is missing, "unreadable"
    bool differs = false;
};

struct DiskDrift {
    bool checked = false; // false when the history holds no entry to compare with
    FileDrift stored;
    FileDrift record;

    bool Drifted() const { return stored.differs || record.differs; }
};

DiskDrift CompareWithHistory(const Install& install, const history::Files& files);

// The lines status prints for what differs; nothing when all agrees.
std::wstring DriftText(const DiskDrift& drift);
// "storedFileDrift" and "inFlightRecordDrift" members of status's document.
void WriteDrift(JsonWriter& json, const DiskDrift& drift);

} // namespace rulehost
