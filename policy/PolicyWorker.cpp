#include <new>

#include "plugin/AVIgnoreRulePolicy.h"
#include "plugin/Log.h"

DWORD WINAPI CAVIgnoreRulePolicy::PolicyThreadProc(LPVOID arg)
{
    auto* self = static_cast<CAVIgnoreRulePolicy*>(arg);
    // Read before the hand-over: once the done event is set, the object may
    // start another worker or be destroyed.
    HMODULE module = self->m_hWorkerModule;
    try {
        self->PoliceDealFun();
    } catch (const std::bad_alloc&) {
        LogMessage(LOG_LEVEL_ERROR, L"Policy setting thread: out of memory, the pass is abandoned");
    } catch (...) {
        LogMessage(LOG_LEVEL_ERROR, L"Policy setting thread: unexpected failure, the pass is abandoned");
    }
    self->OnWorkerEnd();
    ::FreeLibraryAndExitThread(module, 0);
    return 0;
}

void CAVIgnoreRulePolicy::OnWorkerEnd() noexcept
{
    if (::InterlockedCompareExchange(&m_lWorkerState, kFinished, kRunning) == kRunning) {
        ::SetEvent(m_hThreadDoneEvent.get());
    } else {
        // The host gave up waiting: nobody else will give these back.
        ReleasePolicyResources();
    }
    ReleaseLifeRef();
}

void CAVIgnoreRulePolicy::PoliceDealFun()
{
    LogMessage(LOG_LEVEL_INFO, L"Enter CAVIgnoreRulePolicy::PoliceDealFun()...");
    // The stop request comes first so that it wins when both are signalled.
    const HANDLE handles[2] = {m_hStopEvent.get(), m_hExecPolicyEvent.get()};
    const DWORD ret = ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (ret != WAIT_OBJECT_0 + 1) {
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Policy setting thread exit, ret=%d", static_cast<int>(ret)));
        return;
    }
    LogMessage(LOG_LEVEL_INFO, L"After WaitForMultipleObjects()...");
    if (m_vecNewPlc.empty()) {
        LogMessage(LOG_LEVEL_INFO, L"New Policy is empty!m_vecNewPlc.empty() is ture！");
        return;
    }

    // Removals go before every new rule. The delete set and the change test
    // both compare with the local policy as it was before this pass.
    IgnoreRuleVector working;
    GetDeleteRuleVector(working);
    working.insert(working.end(), m_vecNewPlc.begin(), m_vecNewPlc.end());
    SetIgnoreRulePolicy(working);

    if (IsPlcChanged()) {
        m_vecLocPlc = m_vecNewPlc;
        WriteLocPlcXml();
        LogMessage(LOG_LEVEL_INFO, L"Has change in the content of the ignore rule policy!");
    } else {
        LogMessage(LOG_LEVEL_INFO, L"No change in the content of the ignore rule policy!!");
    }
}
