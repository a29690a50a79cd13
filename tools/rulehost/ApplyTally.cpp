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
constexpr wchar_t kFoundRemovals[] = L"通过比较，获取到<";

} // namespace

void ApplyTally::Add(uint32_t level, const std::wstring& message)
{
    if (StartsWith(message, L"input.csRuleType==<")) {
        ++reached;
    } else if (StartsWith(message, kFoundRemovals)) {
        removals = static_cast<int>(std::wcstol(message.c_str() + std::wcslen(kFoundRemovals), nullptr, 10));
    } else if (StartsWith(message, kPendingRemovals)) {
        // Logged after the local removals: these follow them on the wire.
        removals += static_cast<int>(std::wcstol(message.c_str() + std::wcslen(kPendingRemovals), nullptr, 10));
    } else if (std::optional<testhost::PassSummaryLine> line = testhost::ParsePassSummary(message)) {
        if (end == PassEnd::None) {
            end = line->end;
            summary = std::move(line);
        }
        return; // its level says how the pass ended, which the summary tells
    } else if (StartsWith(message, L"Policy setting thread exit, ret=")) {
        endText = message;
        return; // expected at error level after a stop; the summary explains it
    } else if (StartsWith(message, L"Policy setting thread: ")) {
        endText = message;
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
