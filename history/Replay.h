#pragma once
// The rules in effect as the history tells them, rebuilt entry by entry
// the way the engine takes rules: a rule replaces whatever its path (ASCII
// case folded) held, a rule marked for removal takes the path away, and a
// rule the engine's record cannot carry never reaches it. A record of the
// second version names the rules it changed as they are in effect.
#include <map>
#include <string>

#include "history/Entry.h"
#include "policy/IgnoreRule.h"

namespace history {

class Replay {
public:
    // A generation starts from its rules; a pass cut short leaves whatever
    // its stored policy and its record of the policy in flight name, as the
    // module itself assumes.
    void Apply(const Entry& entry);
    // In folded path order.
    IgnoreRuleVector Rules() const;
    const std::map<std::wstring, IgnoreRuleItem>& ByPath() const noexcept { return m_rules; }
    // The hash of the rules in effect (history/SetHash.h).
    std::string SetSha() const;

private:
    void Take(const IgnoreRuleItem& rule);
    std::map<std::wstring, IgnoreRuleItem> m_rules;
};

} // namespace history
