#include "plugin/AVIgnoreRulePolicy.h"

#include "plugin/Log.h"

CAVIgnoreRulePolicy::CAVIgnoreRulePolicy() = default;

CAVIgnoreRulePolicy::~CAVIgnoreRulePolicy() = default;

int CAVIgnoreRulePolicy::ExecFunCode(IFunParam* pParam)
{
    uint32_t code = 0;
    if (!pParam || !pParam->GetFunCode(&code)) {
        LogMessage(LOG_LEVEL_ERROR, L"pParam is empty or FUNCODE failed!");
        return 5;
    }
    switch (code) {
    case 3:
        LogMessage(LOG_LEVEL_INFO, L"FUN CODE NOTIFY OPEN!");
        return 0;
    case 4:
        LogMessage(LOG_LEVEL_INFO, L"FUN CODE NOTIFY CLOSE!");
        LogMessage(LOG_LEVEL_INFO, L"Close fun end!");
        return 0;
    default:
        LogMessage(LOG_LEVEL_ERROR, L"Receive the unknown FunCode");
        return 1;
    }
}

void* CAVIgnoreRulePolicy::DeletingDestructor(unsigned int flags)
{
    this->~CAVIgnoreRulePolicy();
    if (flags & 1)
        ::operator delete(this);
    return this;
}

int CAVIgnoreRulePolicy::QueryPlugin(int id, IFunPlugin** out)
{
    if (id != AV_IGNORE_RULE_PLUGIN_ID)
        return 1;
    AddRef();
    if (out)
        *out = this;
    return 0;
}

void CAVIgnoreRulePolicy::OnLastRelease() noexcept
{
    // Slots 4 and 15 of the table: FinalRelease, then MSVC's scalar deleting
    // destructor with "free the memory" set.
    CallTableEntry<void>(this, 4);
    CallTableEntry<void*>(this, 15, 1u);
}
