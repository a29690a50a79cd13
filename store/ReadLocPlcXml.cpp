#include "store/LocalPolicyFile.h"

#include "plugin/Log.h"
#include "store/RuleFileWalk.h"

void ReadLocPlcXml(const std::wstring& path, IgnoreRuleVector& rules)
{
    LogMessage(LOG_LEVEL_INFO, L"Enter CAVIgnoreRulePolicy::ReadLocPlcXml()...");
    const store::RuleFileOutcome outcome = store::WalkRuleFile(path, rules);
    switch (outcome.state) {
    case store::RuleFileState::NotLoaded:
        // A first start finds no file; that is no error.
        LogMessage(LOG_LEVEL_INFO, FormatText(L"Load XML failure! path=%s", path.c_str()));
        return;
    case store::RuleFileState::Refused:
        // Read no further than the bounds allow, and go on as with a file
        // that cannot be loaded.
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Local policy XML file refused, path=%s: %s", path.c_str(),
                                               outcome.error.message.c_str()));
        LogMessage(LOG_LEVEL_INFO, FormatText(L"Load XML failure! path=%s", path.c_str()));
        return;
    case store::RuleFileState::NoElement:
        LogMessage(LOG_LEVEL_ERROR, L"pRoot==NULL");
        return;
    case store::RuleFileState::Read:
        break;
    }
    for (int i = 0; i < outcome.childlessTopElements; ++i)
        LogMessage(LOG_LEVEL_ERROR, L"pElem==NULL");
    LogMessage(LOG_LEVEL_INFO, L"Read the local policy XML file to complete!");
}

bool LoadRuleFile(const std::wstring& path, IgnoreRuleVector& rules, RuleFileError* error)
{
    store::RuleFileOutcome outcome = store::WalkRuleFile(path, rules);
    if (error)
        *error = std::move(outcome.error);
    return outcome.state == store::RuleFileState::Read;
}
