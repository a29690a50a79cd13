#pragma once
// The pass history as the tool shows it: read from the install, each record
// as a table row or a JSON object.
#include <string>

#include "history/PassHistory.h"
#include "tools/rulehost/Commands.h"
#include "tools/rulehost/Console.h"
#include "tools/rulehost/Install.h"
#include "tools/rulehost/Json.h"

namespace rulehost {

// Every generation and the base; false, with the reason on stderr, when a file exists
// and cannot be read.
bool ReadInstallHistory(const Install& install, history::Files& files);

std::wstring Wide(const std::string& ascii);

// "completed", "cut short", "generation" or "rules in effect before".
std::wstring EndOf(const history::Entry& record);

// The record's kind, end, counts, the stored file's fate and hashes, and
// its rules in effect's hash, as members of an object the caller opened.
void WriteRecordFacts(JsonWriter& json, const history::Entry& record);

// The record's number, time, kind and end, counts, stored file, findings,
// hashes and the number of rules of each list.
void WriteRecordSummary(JsonWriter& json, const history::Line& entry);

// The history checked: one not intact is left only its intact part, from
// which the command answers, and its exit code is EXIT_NOT_INTACT.
struct HistoryCheck {
    history::Verdict verdict;
    int code = EXIT_OK;
};
HistoryCheck CheckHistory(history::Files& files);
// As "intact" and "failure" members.
void WriteCheck(JsonWriter& json, const HistoryCheck& check);
// A line on the output (or `stream`) when the history is not intact.
void SayCheck(const HistoryCheck& check, Stream stream = Stream::Out);

// Where the kept history begins and ends, as a "reach" member: the oldest
// and newest record kept and the oldest instant whose rules in effect are
// known; null when there is no record.
void WriteReach(JsonWriter& json, const history::Files& files);

// The same as a line: "The history kept begins at record N (TIME) and ends
// at record M (TIME)."
std::wstring ReachText(const history::Files& files);

// The last record that tells of a pass (not a generation's start); null
// when there is none.
const history::Line* LastPass(const history::Files& files);

} // namespace rulehost
