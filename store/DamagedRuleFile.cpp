#include "store/DamagedRuleFile.h"

#include <windows.h>

#include "base/Log.h"
#include "base/OutsideText.h"
#include "store/KeepAside.h"
#include "store/Salvage.h"
#include "win/FileMissing.h"

namespace store {
namespace {

constexpr DWORD kRetryStepMs = 100;

bool IsPassing(unsigned long error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Every state but a clean read and a missing file is damage, including
// those a reader may add later.
RuleFileVerdict VerdictOf(const RuleFileOutcome& outcome)
{
    if (outcome.state == RuleFileState::Read)
        return outcome.deeperElements == 0 ? RuleFileVerdict::Read : RuleFileVerdict::Damaged;
    if (outcome.state == RuleFileState::NotLoaded &&
        win::IsFileMissing(outcome.systemError))
        return RuleFileVerdict::Missing;
    if (outcome.state == RuleFileState::NotLoaded && IsPassing(outcome.systemError))
        return RuleFileVerdict::Unread;
    return RuleFileVerdict::Damaged;
}

std::wstring ReasonOf(const RuleFileReading& reading)
{
    const RuleFileOutcome& outcome = reading.outcome;
    std::wstring reason = outcome.error.message;
    if (outcome.error.row > 0)
        reason += FormatText(L" (row %d, column %d)", outcome.error.row, outcome.error.column);
    if (reading.verdict == RuleFileVerdict::Unread)
        reason += FormatText(L", still in use by another program after %u ms", kBusyRetryMs);
    return reason;
}

} // namespace

RuleFileReading WalkRuleFileAtStart(const std::wstring& path, const wchar_t* what, IgnoreRuleVector& rules)
{
    RuleFileReading reading;
    const ULONGLONG start = ::GetTickCount64();
    bool waited = false;
    for (;;) {
        const size_t before = rules.size();
        reading.outcome = WalkRuleFile(path, rules);
        reading.verdict = VerdictOf(reading.outcome);
        const ULONGLONG elapsed = ::GetTickCount64() - start;
        if (reading.verdict != RuleFileVerdict::Unread || elapsed >= kBusyRetryMs)
            break;
        rules.resize(before);
        if (!waited) {
            LogMessage(LOG_LEVEL_INFO,
                       FormatText(L"%s is in use by another program, path=%s, errcode=%u; trying again for up to %u ms",
                                  what, OutsideText(path).c_str(), static_cast<unsigned>(reading.outcome.systemError), kBusyRetryMs));
            waited = true;
        }
        ::Sleep(kRetryStepMs);
    }
    if (waited && reading.verdict != RuleFileVerdict::Unread)
        LogMessage(LOG_LEVEL_INFO, FormatText(L"%s could be opened after %u ms, path=%s", what,
                                              static_cast<unsigned>(::GetTickCount64() - start), OutsideText(path).c_str()));
    if (reading.verdict == RuleFileVerdict::Read && reading.outcome.ruleLessElements > 0)
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"%s holds <%d> elements with none of the nine rule attributes; they are no rules, path=%s",
                              what, reading.outcome.ruleLessElements, OutsideText(path).c_str()));
    return reading;
}

void RecoverDamagedRuleFile(const std::wstring& path, const wchar_t* what, const RuleFileReading& reading,
                            IgnoreRuleVector& rules, size_t kept)
{
    rules.resize(kept);
    LogMessage(LOG_LEVEL_ERROR,
               FormatText(L"%s is damaged, path=%s: %s", what, OutsideText(path).c_str(), OutsideText(ReasonOf(reading)).c_str()));
    KeepAside(path);
    const SalvageOutcome salvage = SalvageRules(path, rules);
    std::wstring note;
    if (salvage.stoppedAtLimit)
        note = FormatText(L", salvage stopped at <%u> rules", static_cast<unsigned>(kMaxSalvagedRules));
    else if (salvage.readError != 0)
        note = FormatText(L", its bytes could not be read whole, errcode=%u", static_cast<unsigned>(salvage.readError));
    if (salvage.leftOutForSize > 0)
        note += FormatText(L", <%u> rules left out that would take the stored policy past <%u> bytes",
                           static_cast<unsigned>(salvage.leftOutForSize), static_cast<unsigned>(kMaxSalvagedStoredBytes));
    if (salvage.cutValues > 0)
        note += FormatText(L", <%u> values cut at <%u> characters", static_cast<unsigned>(salvage.cutValues),
                           static_cast<unsigned>(kMaxSalvagedValueUnits));
    LogMessage(LOG_LEVEL_ERROR,
               FormatText(L"Salvaged <%u> rules from %s%s; rules it named beyond them may remain in the engine",
                          static_cast<unsigned>(salvage.rules), OutsideText(path).c_str(), note.c_str()));
}

} // namespace store
