#include <new>

#include "plugin/AVIgnoreRulePolicy.h"
#include "base/Log.h"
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
constexpr DWORD kCloseWaitMs = 10000;
} // namespace

int CAVIgnoreRulePolicy::ExecFunCode(IFunParam* pParam)
{
    PrepareThreadForThrow();
    uint32_t code = 0;
    try {
        if (!pParam || !pParam->GetFunCode(&code)) {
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
            return OnPolicyCode(pParam);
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

int CAVIgnoreRulePolicy::OnPolicyCode(IFunParam* pParam)
{
    LogMessage(LOG_LEVEL_INFO, L"Receive policy!");
    // A worker that a close gave up on still owns this object's policy
    // state, so no second one may start beside it.
    if (m_bPolicyRunning || IsWorkerAbandoned()) {
        LogMessage(LOG_LEVEL_INFO, L"There is a policy running!");
        return FUN_RESULT_FAILED;
    }
    if (!m_hExecPolicyEvent) {
        LogMessage(LOG_LEVEL_ERROR,
                   L"Policy refused: the event av_anti_virus_exec_policy could not be created or opened when this "
                   L"object was made, so the engine's readiness cannot be awaited; nothing is sent");
        return FUN_RESULT_FAILED;
    }
    m_bPolicyRunning = TRUE;
    if (!LoadSvrSDK())
        return FUN_RESULT_FAILED;
    ReadPolicyParam(pParam, m_vecNewPlc);
    m_hStopEvent.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    DWORD error = m_hStopEvent ? ERROR_SUCCESS : ::GetLastError();
    m_hThreadDoneEvent.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!m_hThreadDoneEvent && error == ERROR_SUCCESS)
        error = ::GetLastError();
    // Without both events the close could neither stop the worker nor learn
    // that it ended, and would give back what the worker still uses.
    if (!m_hStopEvent || !m_hThreadDoneEvent) {
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Failure to create the policy thread's events, errcode=%u", error));
        ReleasePolicyResources();
        return FUN_RESULT_FAILED;
    }
    if (!StartWorker())
        return FUN_RESULT_FAILED;
    return FUN_RESULT_OK;
}

bool CAVIgnoreRulePolicy::StartWorker()
{
    // The worker holds its own reference on this module, so a host that
    // frees the module after its last Release does not pull the code out
    // from under a worker still inside the engine.
    HMODULE self = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<LPCWSTR>(&CAVIgnoreRulePolicy::PolicyThreadProc), &self)) {
        const DWORD error = ::GetLastError();
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Failure to hold the module for the policy thread, errcode=%u", error));
        ReleasePolicyResources();
        return false;
    }
    win::UniqueModule moduleRef(self);
    m_hWorkerModule = self;
    ::InterlockedExchange(&m_lWorkerState, kRunning);
    AddLifeRef();
    const win::UniqueHandle thread(
        ::CreateThread(nullptr, 0, &CAVIgnoreRulePolicy::PolicyThreadProc, this, 0, nullptr));
    if (!thread) {
        const DWORD error = ::GetLastError();
        ::InterlockedExchange(&m_lWorkerState, kNoWorker);
        m_hWorkerModule = nullptr;
        ReleaseLifeRef();
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Failure to start the policy thread, errcode=%u", error));
        ReleasePolicyResources();
        return false;
    }
    // The thread gives the reference back with FreeLibraryAndExitThread. It
    // is never joined through its handle: the done event says when it ends.
    moduleRef.release();
    return true;
}

void CAVIgnoreRulePolicy::OnCloseCode()
{
    LogMessage(LOG_LEVEL_INFO, L"FUN CODE NOTIFY CLOSE!");
    m_bPolicyRunning = FALSE;
    StopPolicy();
    LogMessage(LOG_LEVEL_INFO, L"Close fun end!");
}

bool CAVIgnoreRulePolicy::StopPolicy()
{
    if (IsWorkerAbandoned())
        return false;
    if (m_hStopEvent)
        ::SetEvent(m_hStopEvent.get());
    if (m_hThreadDoneEvent) {
        const DWORD waited = ::WaitForSingleObject(m_hThreadDoneEvent.get(), kCloseWaitMs);
        if (waited != WAIT_OBJECT_0) {
            // A failed wait says nothing about the worker: it is taken as
            // still running, as after a timeout, but said as what it is.
            if (waited == WAIT_FAILED) {
                const DWORD error = ::GetLastError();
                LogMessage(LOG_LEVEL_ERROR, FormatText(L"Failure to wait for the policy thread's end, errcode=%u", error));
            }
            if (::InterlockedCompareExchange(&m_lWorkerState, kAbandoned, kRunning) == kRunning) {
                if (waited != WAIT_FAILED)
                    LogMessage(LOG_LEVEL_ERROR,
                               L"The policy thread did not end within 10000 ms; it gives back its events, "
                               L"rules and service library itself when it ends");
                else
                    LogMessage(LOG_LEVEL_ERROR,
                               L"The policy thread gives back its events, rules and service library itself when it ends");
                return false;
            }
            // The worker ended between the wait and now; setting the done
            // event is its last use of it, and that store is what the
            // exchange above saw.
            if (::WaitForSingleObject(m_hThreadDoneEvent.get(), INFINITE) == WAIT_FAILED) {
                const DWORD error = ::GetLastError();
                LogMessage(LOG_LEVEL_ERROR, FormatText(L"Failure to wait for the policy thread's end, errcode=%u", error));
            }
        }
    }
    ReleasePolicyResources();
    return true;
}

void CAVIgnoreRulePolicy::ReleasePolicyResources() noexcept
{
    m_hThreadDoneEvent.reset();
    m_hStopEvent.reset();
    m_vecNewPlc.clear();
    m_vecNewPlc.shrink_to_fit();
    m_ruleReview = RuleReview();
    m_hSdkModule.reset();
    m_pKtaSev = nullptr;
    // Publishes the above to the host's thread when the worker gave back.
    ::InterlockedExchange(&m_lWorkerState, kNoWorker);
}
