#include "plugin/AVIgnoreRulePolicy.h"

#include "plugin/Log.h"

CAVIgnoreRulePolicy::CAVIgnoreRulePolicy() = default;

CAVIgnoreRulePolicy::~CAVIgnoreRulePolicy() = default;

int CAVIgnoreRulePolicy::ExecFunCode(IFunParam*)
{
    LogMessage(LOG_LEVEL_ERROR, L"Receive the unknown FunCode");
    return 1;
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
    // Through the table, as the host's own objects would be torn down.
    IFunPlugin* self = this;
    self->FinalRelease();
    DeletingDestructor(1);
}
