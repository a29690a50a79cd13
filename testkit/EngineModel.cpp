#include "testkit/EngineModel.h"

#include "policy/EngineFit.h"
#include "service/AVService.h"

namespace testmodel {
namespace {

std::string Quoted(const std::wstring& text)
{
    return engine::QuoteText(text.data(), text.size());
}

std::string Attributes(const EngineRule& rule)
{
    return "fileType=" + std::to_string(rule.fileType) + " modType=" + std::to_string(rule.modType) +
           " fileExtCon=" + Quoted(rule.fileExtCon);
}

void AppendPaths(std::string& out, const char* title, const std::vector<std::wstring>& paths, size_t shown)
{
    if (paths.empty())
        return;
    out += "  " + std::to_string(paths.size()) + " " + title + ":\n";
    for (size_t i = 0; i < paths.size() && i < shown; ++i)
        out += "    " + Quoted(paths[i]) + "\n";
    if (paths.size() > shown)
        out += "    ...\n";
}

// A record's texts hold AV_RULE_TEXT_UNITS units with the NUL, so a rule
// with a longer path, or a longer extension where the extension is sent,
// never reaches the engine.
bool RecordHolds(const IgnoreRuleItem& rule)
{
    return rule.fileName.size() < AV_RULE_TEXT_UNITS &&
           (!UsesExtension(rule) || rule.fileExt.size() < AV_RULE_TEXT_UNITS);
}

} // namespace

EngineRule ExpectedEngineRule(const IgnoreRuleItem& rule)
{
    EngineRule expected;
    expected.path = rule.fileName;
    expected.fileType = RuleNumber(rule.ruleType);
    if (UsesExtension(rule))
        expected.fileExtCon = rule.fileExt;
    const struct {
        const std::wstring* flag;
        int bit;
    } bits[] = {{&rule.fileMon, MOD_FILE_MON},
                {&rule.hips, MOD_HIPS},
                {&rule.neglesuo, MOD_NEGLESUO},
                {&rule.filebackup, MOD_FILE_BACKUP}};
    for (const auto& bit : bits) {
        if (IsModuleOn(*bit.flag))
            expected.modType |= bit.bit;
    }
    return expected;
}

engine::JournalEntry ExpectedEntry(const IgnoreRuleItem& rule)
{
    const EngineRule sent = ExpectedEngineRule(rule);
    engine::JournalEntry entry;
    entry.cmd = AV_CMD_SET_IGNORE_RULE;
    entry.hasRecord = true;
    entry.path = sent.path;
    entry.fileExtCon = sent.fileExtCon;
    entry.fileType = sent.fileType;
    entry.modType = sent.modType;
    entry.msgType = RuleNumber(rule.addRule);
    return entry;
}

void EngineModel::Apply(const engine::JournalEntry& entry)
{
    if (entry.nullBlock || entry.cmd != AV_CMD_SET_IGNORE_RULE || !entry.hasRecord)
        return;
    const std::wstring key = FoldedAscii(entry.path);
    if (entry.msgType == 1) {
        m_rules.erase(key);
        return;
    }
    m_rules[key] = EngineRule{entry.path, entry.fileExtCon, entry.fileType, entry.modType};
}

void EngineModel::Apply(const std::vector<engine::JournalEntry>& entries)
{
    for (const engine::JournalEntry& entry : entries)
        Apply(entry);
}

ModelDifference Compare(const EngineModel& model, const IgnoreRuleVector& policy)
{
    std::map<std::wstring, EngineRule> expected;
    for (const IgnoreRuleItem& rule : policy) {
        if (!RecordHolds(rule))
            continue;
        const std::wstring key = FoldedAscii(rule.fileName);
        if (IsEngineRemoval(rule))
            expected.erase(key);
        else
            expected[key] = ExpectedEngineRule(rule);
    }

    ModelDifference difference;
    for (const auto& [key, held] : model.Rules()) {
        const auto wanted = expected.find(key);
        if (wanted == expected.end()) {
            difference.stale.push_back(held.path);
        } else if (held.fileType != wanted->second.fileType || held.modType != wanted->second.modType ||
                   held.fileExtCon != wanted->second.fileExtCon) {
            difference.wrong.push_back(Quoted(held.path) + ": engine " + Attributes(held) + ", policy " +
                                       Attributes(wanted->second));
        }
    }
    for (const auto& [key, wanted] : expected) {
        if (model.Rules().count(key) == 0)
            difference.missing.push_back(wanted.path);
    }
    return difference;
}

std::string ModelDifference::Describe(size_t shown) const
{
    if (Empty())
        return "the engine holds exactly the policy\n";
    std::string out = "the engine differs from the policy:\n";
    AppendPaths(out, "stale (held by the engine, not in the policy)", stale, shown);
    AppendPaths(out, "missing (in the policy, not held by the engine)", missing, shown);
    if (!wrong.empty()) {
        out += "  " + std::to_string(wrong.size()) + " with other attributes:\n";
        for (size_t i = 0; i < wrong.size() && i < shown; ++i)
            out += "    " + wrong[i] + "\n";
        if (wrong.size() > shown)
            out += "    ...\n";
    }
    return out;
}

} // namespace testmodel
