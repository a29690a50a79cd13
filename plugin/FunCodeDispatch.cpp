#include <new>

#include "plugin/AVIgnoreRulePolicy.h"
#include "base/Log.h"
#include "base/ModuleDir.h"
#include "base/ThrowReady.h"
#include "policy/PolicyParam.h"

namespace {
enum : uint32_t {
    FUN_CODE_NOTIFY_OPEN = 3,
    FUN_CODE_NOTIFY_CLOSE = 4,
    FUN_CODE_IGNORE_RULE_POLICY = 0x9010401,
};
enum : int {
    FUN_RESULT_OK = 0,
    FUN_RESULT_FAILED = 1,
    FUN_RESULT_BAD_PARAM = 5,
};
} // namespace

int CAVIgnoreRulePolicy::ExecFunCode(IFunParam* param)
{
    PrepareThreadForThrow();
    uint32_t code = 0;
    try {
        if (!param || !param->GetFunCode(&code)) {
            LogMessage(LOG_LEVEL_ERROR, L"pParam is empty or FUNCODE failed!");
            return FUN_RESULT_BAD_PARAM;
        }
        switch (code) {
        case FUN_CODE_NOTIFY_OPEN:
            LogMessage(LOG_LEVEL_INFO, L"FUN CODE NOTIFY OPEN!");
            return FUN_RESULT_OK;
        case FUN_CODE_NOTIFY_CLOSE:
            OnCloseCode();
            return FUN_RESULT_OK;
        case FUN_CODE_IGNORE_RULE_POLICY:
            return OnPolicyCode(param);
        default:
            LogMessage(LOG_LEVEL_ERROR, L"Receive the unknown FunCode");
            return FUN_RESULT_FAILED;
        }
    } catch (const std::bad_alloc&) {
        // Nothing here may allocate: a second bad_alloc would leave the
        // table entry and end the host.
        wchar_t text[64];
        FormatTextInto(text, 64, L"Out of memory while handling FunCode %u", code);
        LogMessage(LOG_LEVEL_ERROR, text);
    } catch (...) {
        wchar_t text[64];
        FormatTextInto(text, 64, L"Unexpected failure while handling FunCode %u", code);
        LogMessage(LOG_LEVEL_ERROR, text);
    }
    return FUN_RESULT_FAILED;
}

int CAVIgnoreRulePolicy::OnPolicyCode(IFunParam* param)
{
    LogMessage(LOG_LEVEL_INFO, L"Receive policy!");
    // A worker that a close gave up on still owns this object's policy
    // state, so no second one may start beside it.
    if (m_policyRunning || m_worker.IsAbandoned()) {
        LogMessage(LOG_LEVEL_INFO, L"There is a policy running!");
        return FUN_RESULT_FAILED;
    }
    if (!m_execPolicyEvent) {
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"Policy refused: the event %s could not be created or opened when this object was "
                              L"made, so the engine's readiness cannot be awaited; nothing is sent",
                              kExecPolicyEventName));
        return FUN_RESULT_FAILED;
    }
    m_policyRunning = TRUE;
    if (!m_engine.Load(GetModuleDir()))
        return FUN_RESULT_FAILED;
    ReadPolicyParam(param, m_received);
    if (!m_worker.Start()) {
        ReleasePolicyResources();
        return FUN_RESULT_FAILED;
    }
    return FUN_RESULT_OK;
}

void CAVIgnoreRulePolicy::OnCloseCode()
{
    LogMessage(LOG_LEVEL_INFO, L"FUN CODE NOTIFY CLOSE!");
    m_policyRunning = FALSE;
    StopPolicy();
    LogMessage(LOG_LEVEL_INFO, L"Close fun end!");
}
