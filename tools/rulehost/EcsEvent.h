#pragma once
// The history's records as events in the Elastic Common Schema (ECS 8), one
// JSON object a line, for the engines a fleet's security team runs. Every
// event carries the machine, the module and its record's anchor; the
// module's own fields lie under "avirp". Each call gives one line with its
// line end; a record's events are numbered in "event.id" so that a line
// shipped twice is known as the same event.
#include <cstdint>
#include <string>

#include "history/PassHistory.h"
#include "tools/rulehost/Json.h"

namespace rulehost {

inline constexpr wchar_t kEcsVersion[] = L"8.11.0";
inline constexpr wchar_t kAgentName[] = L"AVIgnoreRulePolicy";
inline constexpr wchar_t kEventNamespace[] = L"avirp";

// Who tells: the same on every event of a run.
struct EventSource {
    std::wstring hostName;     // the machine's DNS name
    std::wstring agentVersion; // the module's file version; empty: not known
};

// What became of a rule in effect at a record.
enum class RuleChange { Added, Changed, Removed, InEffect };

class RecordEvents {
public:
    RecordEvents(const EventSource& source, const history::Line& line);

    // The record itself: a pass of any kind, a cut, a generation, the base.
    std::wstring Record();
    // A rule in effect that the record added, changed or took away, or (the
    // base) holds in effect.
    std::wstring Rule(RuleChange change, const IgnoreRuleItem& rule);
    // A finding of the review, with its rule when it can be told.
    std::wstring Finding(const history::EntryFinding& finding, const IgnoreRuleItem* rule);

private:
    // The members every event begins with, "event" left open.
    void Begin(JsonWriter& json, const wchar_t* type, const wchar_t* action);
    // "event" closed, "host", "agent", the rule's path as "file", then
    // "avirp" opened with the anchor and the rule (with its path as the
    // module keys it, ASCII folded).
    void Common(JsonWriter& json, const IgnoreRuleItem* rule);

    const EventSource& m_source;
    const history::Line& m_line;
    std::wstring m_anchor;
    unsigned m_next = 0;
};

} // namespace rulehost
