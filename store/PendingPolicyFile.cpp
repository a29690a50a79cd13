#include "store/PendingPolicyFile.h"

#include <windows.h>

#include "plugin/Log.h"
#include "store/LocalPolicyFile.h"

namespace {

bool IsAbsent(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

} // namespace

bool ReadPendingPlcXml(const std::wstring& path, IgnoreRuleVector& rules)
{
    if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (IsAbsent(error))
            return false;
    }
    const size_t before = rules.size();
    RuleFileError error;
    if (LoadRuleFile(path, rules, &error)) {
        LogMessage(LOG_LEVEL_INFO,
                   FormatText(L"Found the record of a policy in flight, path=%s: <%d> rules that may be in the engine",
                              path.c_str(), static_cast<int>(rules.size() - before)));
        return true;
    }
    rules.resize(before);
    LogMessage(LOG_LEVEL_ERROR,
               FormatText(L"The record of a policy in flight cannot be read, path=%s: %s (row %d, column %d); it is removed",
                          path.c_str(), error.message.c_str(), error.row, error.column));
    return !RemovePendingPlcXml(path);
}

bool WritePendingPlcXml(const std::wstring& path, const IgnoreRuleVector& rules)
{
    if (!WriteRuleFile(path, rules)) {
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"Failure to record the policy in flight, path=%s; the policy is applied all the same",
                              path.c_str()));
        return false;
    }
    LogMessage(LOG_LEVEL_INFO, FormatText(L"Policy in flight recorded, path=%s: <%d> rules", path.c_str(),
                                          static_cast<int>(rules.size())));
    return true;
}

bool RemovePendingPlcXml(const std::wstring& path)
{
    if (::DeleteFileW(path.c_str()))
        return true;
    const DWORD error = ::GetLastError();
    if (IsAbsent(error))
        return true;
    LogMessage(LOG_LEVEL_ERROR, FormatText(L"Delete %s failure, errcode=%u", path.c_str(), static_cast<unsigned>(error)));
    return false;
}
