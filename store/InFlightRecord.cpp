#include "store/InFlightRecord.h"

#include <windows.h>

#include "base/Log.h"
#include "base/OutsideText.h"
#include "base/LongPath.h"
#include "store/DamagedRuleFile.h"
#include "store/StoredFile.h"
#include "win/FileMissing.h"

namespace store {

RuleFileVerdict ReadInFlightRecord(const std::wstring& path, IgnoreRuleVector& rules)
{
    const size_t before = rules.size();
    const RuleFileReading reading =
        WalkRuleFileAtStart(path, L"The record of a policy in flight", rules);
    switch (reading.verdict) {
    case RuleFileVerdict::Missing:
        break;
    case RuleFileVerdict::Read:
        LogMessage(LOG_LEVEL_INFO,
                   FormatText(L"Found the record of a policy in flight, path=%s: <%d> rules that may be in the engine",
                              OutsideText(path).c_str(), static_cast<int>(rules.size() - before)));
        break;
    case RuleFileVerdict::Damaged:
        RecoverDamagedRuleFile(path, L"The record of a policy in flight", reading, rules, before);
        break;
    case RuleFileVerdict::Unread:
        RecoverDamagedRuleFile(path, L"The record of a policy in flight", reading, rules, before);
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"The record of a policy in flight stays until it can be read; no pass replaces or "
                              L"removes it before, path=%s",
                              OutsideText(path).c_str()));
        break;
    }
    return reading.verdict;
}

bool WriteInFlightRecord(const std::wstring& path, const RuleRefs& rules, const PrintedBytes& printed)
{
    if (!WriteRuleFileFrom(path, rules, printed)) {
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"Failure to record the policy in flight, path=%s; the policy is applied all the same",
                              OutsideText(path).c_str()));
        return false;
    }
    LogMessage(LOG_LEVEL_INFO, FormatText(L"Policy in flight recorded, path=%s: <%d> rules", OutsideText(path).c_str(),
                                          static_cast<int>(rules.size())));
    return true;
}

bool RemoveInFlightRecord(const std::wstring& path)
{
    if (::DeleteFileW(LongPathName(path).c_str()))
        return true;
    const DWORD error = ::GetLastError();
    if (win::IsFileMissing(error))
        return true;
    LogMessage(LOG_LEVEL_ERROR, FormatText(L"Delete %s failure, errcode=%u", OutsideText(path).c_str(), static_cast<unsigned>(error)));
    return false;
}

} // namespace store
