#include "store/StoredFile.h"

#include "base/Log.h"
#include "base/OutsideText.h"
#include "store/DamagedRuleFile.h"
#include "store/RuleFileWalk.h"

namespace store {

RuleFileVerdict ReadStoredFile(const std::wstring& path, IgnoreRuleVector& rules)
{
    LogMessage(LOG_LEVEL_INFO, L"Enter CAVIgnoreRulePolicy::ReadLocPlcXml()...");
    const size_t before = rules.size();
    const RuleFileReading reading = WalkRuleFileAtStart(path, L"The local policy XML file", rules);
    const RuleFileOutcome& outcome = reading.outcome;
    switch (reading.verdict) {
    case RuleFileVerdict::Missing:
        // A first start finds no file; that is no error.
        LogMessage(LOG_LEVEL_INFO, FormatText(L"Load XML failure! path=%s", OutsideText(path).c_str()));
        return reading.verdict;
    case RuleFileVerdict::Damaged:
    case RuleFileVerdict::Unread:
        if (outcome.state == RuleFileState::NoElement)
            LogMessage(LOG_LEVEL_ERROR, L"pRoot==NULL");
        RecoverDamagedRuleFile(path, L"The local policy XML file", reading, rules, before);
        return reading.verdict;
    case RuleFileVerdict::Read:
        break;
    }
    for (int i = 0; i < outcome.childlessTopElements; ++i)
        LogMessage(LOG_LEVEL_ERROR, L"pElem==NULL");
    LogMessage(LOG_LEVEL_INFO, L"Read the local policy XML file to complete!");
    return reading.verdict;
}

bool LoadRuleFile(const std::wstring& path, IgnoreRuleVector& rules, RuleFileError* error)
{
    const size_t before = rules.size();
    RuleFileOutcome outcome = WalkRuleFile(path, rules);
    // Rules one level deeper than the layout are a file of another shape:
    // the module takes it as damaged, so no reader may take it as read.
    const bool read = outcome.state == RuleFileState::Read && outcome.deeperElements == 0;
    if (!read)
        rules.resize(before);
    if (error)
        *error = std::move(outcome.error);
    return read;
}

} // namespace store
