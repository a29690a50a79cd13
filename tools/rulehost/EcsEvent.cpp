#include "tools/rulehost/EcsEvent.h"

#include "policy/IgnoreRule.h"
#include "tools/rulehost/FindingRules.h"
#include "tools/rulehost/HistoryReport.h"
#include "tools/rulehost/RuleReport.h"

namespace rulehost {
namespace {

const wchar_t* OutcomeOf(const history::Entry& record)
{
    if (record.kind == history::EntryKind::CutShort)
        return L"failure";
    if (!history::IsPass(record.kind))
        return L"unknown";
    return record.end == "completed" && record.stored != "notsaved" ? L"success" : L"failure";
}

// As the risk scores a SIEM ranks alerts by.
int64_t SeverityNumber(review::Severity severity)
{
    switch (severity) {
    case review::Severity::Critical:
        return 99;
    case review::Severity::High:
        return 73;
    case review::Severity::Medium:
        break;
    }
    return 47;
}

} // namespace

RecordEvents::RecordEvents(const EventSource& source, const history::Line& line)
    : m_source(source), m_line(line),
      m_anchor(std::to_wstring(line.entry.seq) + L":" + Wide(line.hash.substr(0, history::kAnchorDigits)))
{
}

void RecordEvents::Begin(JsonWriter& json, const wchar_t* type, const wchar_t* action)
{
    const history::Entry& r = m_line.entry;
    json.BeginObject().Key(L"@timestamp").String(Wide(r.time));
    json.Key(L"ecs").BeginObject().Key(L"version").String(kEcsVersion).EndObject();
    json.Key(L"event").BeginObject().Key(L"kind").String(L"event");
    json.Key(L"category").BeginArray().String(L"configuration").EndArray();
    json.Key(L"type").BeginArray().String(type).EndArray();
    json.Key(L"action").String(action);
    json.Key(L"module").String(kEventNamespace).Key(L"dataset").String(L"avirp.history");
    json.Key(L"sequence").Number(static_cast<int64_t>(r.seq)).Key(L"hash").String(Wide(m_line.hash));
    json.Key(L"id").String(m_source.hostName + L":" + m_anchor + L":" + std::to_wstring(m_next++));
}

void RecordEvents::Common(JsonWriter& json, const IgnoreRuleItem* rule)
{
    json.EndObject();
    json.Key(L"host").BeginObject().Key(L"name").String(m_source.hostName).EndObject();
    json.Key(L"agent").BeginObject().Key(L"name").String(kAgentName).Key(L"type").String(kEventNamespace);
    if (!m_source.agentVersion.empty())
        json.Key(L"version").String(m_source.agentVersion);
    json.EndObject();
    if (rule && !rule->fileName.empty())
        json.Key(L"file").BeginObject().Key(L"path").String(rule->fileName).EndObject();
    json.Key(kEventNamespace).BeginObject().Key(L"schema").Number(kJsonSchemaVersion).Key(L"anchor").String(m_anchor);
    if (rule) {
        json.Key(L"rule");
        WriteRule(json, *rule);
        json.Key(L"pathKey").String(FoldedAscii(rule->fileName));
    }
}

std::wstring RecordEvents::Record()
{
    const history::Entry& r = m_line.entry;
    JsonWriter json;
    Begin(json, L"change", Wide(history::KindName(r.kind)).c_str());
    json.Key(L"outcome").String(OutcomeOf(r));
    Common(json, nullptr);
    json.Key(L"pass").BeginObject();
    WriteRecordFacts(json, r);
    json.Key(L"prev").String(Wide(r.prev)).EndObject();
    return json.EndObject().EndObject().Text();
}

std::wstring RecordEvents::Rule(RuleChange change, const IgnoreRuleItem& rule)
{
    static constexpr struct {
        const wchar_t* type;
        const wchar_t* action;
    } kChanges[] = {{L"creation", L"exclusion-added"},
                    {L"change", L"exclusion-changed"},
                    {L"deletion", L"exclusion-removed"},
                    {L"info", L"exclusion-in-effect"}};
    const auto& what = kChanges[static_cast<size_t>(change)];
    JsonWriter json;
    Begin(json, what.type, what.action);
    Common(json, &rule);
    return json.EndObject().EndObject().Text();
}

std::wstring RecordEvents::Finding(const history::EntryFinding& finding, const IgnoreRuleItem* rule)
{
    const review::Check* check = CheckNamed(finding.check);
    JsonWriter json;
    Begin(json, L"info", L"review-finding");
    if (check)
        json.Key(L"severity").Number(SeverityNumber(check->severity));
    Common(json, rule);
    json.Key(L"finding").BeginObject().Key(L"check").String(Wide(finding.check));
    json.Key(L"ruleNumber").Number(finding.rule);
    if (check)
        json.Key(L"severity").String(review::SeverityName(check->severity)).Key(L"reason").String(check->reason);
    json.EndObject();
    return json.EndObject().EndObject().Text();
}

} // namespace rulehost
