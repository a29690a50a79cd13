#pragma once
// The pass history as the tool shows it: read from the install, each record
// as a table row or a JSON object.
#include <string>

#include "history/PassHistory.h"
#include "tools/rulehost/Install.h"
#include "tools/rulehost/Json.h"

namespace rulehost {

// Both generations; false, with the reason on stderr, when a file exists
// and cannot be read.
bool ReadInstallHistory(const Install& install, history::Files& files);

std::wstring Wide(const std::string& ascii);

// "completed", "cut short" or "generation".
std::wstring EndOf(const history::Entry& record);

// The record's number, time, kind and end, counts, stored file, findings,
// hashes and the number of rules of each list.
void WriteRecordSummary(JsonWriter& json, const history::Line& entry);

// The last record that tells of a pass (not a generation's start); null
// when there is none.
const history::Line* LastPass(const history::Files& files);

} // namespace rulehost
