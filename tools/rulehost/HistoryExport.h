#pragma once
// The history as a stream of events: every record after a cursor, in record
// order, with what it changed of the rules in effect and its findings. The
// records before the cursor are replayed, not written, so that what a later
// record changed is told against the rules then in effect.
#include <cstdint>

#include "history/PassHistory.h"
#include "tools/rulehost/Console.h"
#include "tools/rulehost/EcsEvent.h"

namespace rulehost {

struct ExportFacts {
    uint64_t records = 0; // records written
    uint64_t events = 0;
    uint64_t firstSeq = 0, lastSeq = 0; // of the records written
};

// The events of every readable record whose seq is above `since`, each
// record's own event first, then its rules, then its findings. False when a
// line could not be written.
bool ExportHistory(const history::Files& files, uint64_t since, const EventSource& source, LineBuffer& out,
                   ExportFacts& facts);

} // namespace rulehost
