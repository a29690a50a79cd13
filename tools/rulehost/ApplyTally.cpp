#include "tools/rulehost/ApplyTally.h"

#include <cwchar>

#include "standins/host/HostCodes.h"

namespace rulehost {
namespace {

bool StartsWith(const std::wstring& text, const wchar_t* start)
{
    return text.compare(0, std::wcslen(start), start) == 0;
}

constexpr wchar_t kPendingRemovals[] = L"Policy in flight of an earlier pass: <";

} // namespace

void ApplyTally::Add(uint32_t level, const std::wstring& message)
{
    // The worker sends the removals first, so the count of rules taken up
    // so far tells whether the rule at hand is one of them.
    const bool isRemoval = reached <= removals;
    if (StartsWith(message, L"input.csRuleType==<")) {
        ++reached;
    } else if (StartsWith(message, L"out.fileType==")) {
        ++(isRemoval ? removalsSent : rulesSent);
    } else if (StartsWith(message, L"Rule left out, ")) {
        ++(isRemoval ? removalsLeftOut : rulesLeftOut);
    } else if (message == L"通过比较，未获取到要删除的忽略规则！") {
        removals = 0;
    } else if (StartsWith(message, L"通过比较，获取到<")) {
        removals = static_cast<int>(std::wcstol(message.c_str() + std::wcslen(L"通过比较，获取到<"), nullptr, 10));
    } else if (StartsWith(message, kPendingRemovals)) {
        // Logged after the local removals: these follow them on the wire.
        removals += static_cast<int>(std::wcstol(message.c_str() + std::wcslen(kPendingRemovals), nullptr, 10));
    } else if (const PassEnd ending = testhost::PassEndOf(message); ending != PassEnd::None) {
        end = ending;
        if (ending == PassEnd::Stopped || ending == PassEnd::Abandoned)
            endText = message;
        if (ending == PassEnd::Stopped)
            return; // expected at error level after a stop; the summary explains it
    } else if (StartsWith(message, L"Risky ignore rule (")) {
        findings.push_back(message);
        return; // a finding is no failure: the rule is applied all the same
    } else if (StartsWith(message, L"Ignore rule review: ")) {
        review = message.substr(std::wcslen(L"Ignore rule review: "));
        return;
    }
    if (level == testhost::kLevelError)
        errors.push_back(message);
}

} // namespace rulehost
