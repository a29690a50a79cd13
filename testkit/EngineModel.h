#pragma once
// What the engine holds after the commands the stand-in engine journaled: a
// rule command with a record adds or replaces the rule of its path (ASCII
// case folded), unless its msgType is 1, which removes it. Built from the
// journal of every process that ever called the engine of one install, it
// is compared with a policy exactly, the way the module converts each rule.
#include <map>
#include <string>
#include <vector>

#include "policy/IgnoreRule.h"
#include "standins/engine/Journal.h"

namespace testmodel {

// One rule as the engine holds it.
struct EngineRule {
    std::wstring path; // as last sent
    std::wstring fileExtCon;
    int fileType = 0;
    int modType = 0;
};

// The record the module makes of a policy rule: fileType is the decimal
// ruleType, the MOD_* bits stand for fileMon, hips, neglesuo and
// filebackup being "1", and the extension is sent only for fileType 1.
EngineRule ExpectedEngineRule(const IgnoreRuleItem& rule);

// The journal entry of the record the module makes of `rule`: its msgType
// is the decimal addRule, so that 1 (whatever the text, "1" or "01")
// removes the rule of its path.
engine::JournalEntry ExpectedEntry(const IgnoreRuleItem& rule);


class EngineModel {
public:
    // Every entry in journal order; entries without a rule record change
    // nothing.
    void Apply(const std::vector<engine::JournalEntry>& entries);
    void Apply(const engine::JournalEntry& entry);

    // By folded path.
    const std::map<std::wstring, EngineRule>& Rules() const { return m_rules; }

private:
    std::map<std::wstring, EngineRule> m_rules;
};

struct ModelDifference {
    std::vector<std::wstring> stale;   // held by the engine, not in the policy
    std::vector<std::wstring> missing; // in the policy, not held by the engine
    std::vector<std::string> wrong;    // held, with other attributes than the policy's

    bool Empty() const { return stale.empty() && missing.empty() && wrong.empty(); }
    // For a test failure: the counts, then at most `shown` of each kind.
    std::string Describe(size_t shown = 8) const;
};

// The model against the policy: the same folded paths and, for each, the
// record the module makes of the policy's rule. Of rules of one folded path
// in the policy, the last counts, as it is the last one sent; when that one
// goes as a removal, the engine must not hold the path. A rule whose texts
// the engine's record cannot hold never reaches it and counts as no rule:
// nothing older of its path may stay behind either.
ModelDifference Compare(const EngineModel& model, const IgnoreRuleVector& policy);

} // namespace testmodel
