#include <iterator>
#include <memory>
#include <new>

#include "plugin/AVIgnoreRulePolicy.h"
#include "plugin/Log.h"
#include "policy/RuleIndex.h"
#include "policy/RuleLists.h"
#include "store/PendingPolicyFile.h"

namespace {

constexpr size_t kLogReserveBytes = 64 * 1024;

} // namespace

DWORD WINAPI CAVIgnoreRulePolicy::PolicyThreadProc(LPVOID arg)
{
    auto* self = static_cast<CAVIgnoreRulePolicy*>(arg);
    // Read before the hand-over: once the done event is set, the object may
    // start another worker or be destroyed.
    HMODULE module = self->m_hWorkerModule;
    // The runtime allocates a thread's exception state and its threading
    // record on the thread's first throw; with the heap exhausted that
    // allocation fails and the runtime reads through a null pointer before
    // any handler runs. Thrown once here, while there is memory, so that a
    // failed allocation later is an ordinary std::bad_alloc.
    try {
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    {
        // Given back before the out-of-memory line, so that the line can be
        // composed when the pass has taken everything; and in any case before
        // the thread exits below, where no destructor runs.
        std::unique_ptr<char[]> logReserve(new (std::nothrow) char[kLogReserveBytes]);
        try {
            self->PoliceDealFun();
        } catch (const std::bad_alloc&) {
            logReserve.reset();
            LogMessage(LOG_LEVEL_ERROR, L"Policy setting thread: out of memory, the pass is abandoned");
        } catch (...) {
            LogMessage(LOG_LEVEL_ERROR, L"Policy setting thread: unexpected failure, the pass is abandoned");
        }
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

    // Removals go before every new rule: the local policy's first, then
    // those of a policy in flight that an earlier pass left behind. Both
    // compare with the local policy as it was before this pass.
    IgnoreRuleVector working;
    GetDeleteRuleVector(working);
    IgnoreRuleVector pendingRemoved = AppendPendingRemovals(m_vecPendingPlc, m_vecLocPlc, m_vecNewPlc, working);
    working.insert(working.end(), m_vecNewPlc.begin(), m_vecNewPlc.end());

    // What an earlier pass left unfinished counts as a change, so that this
    // pass brings the local file up to date and drops the record.
    const bool changed =
        IsPlcChanged() != 0 || m_bPendingFileLeft || m_bLocPlcUnsaved || !m_vecPendingPlc.empty();
    if (changed)
        RecordPolicyInFlight(std::move(pendingRemoved));
    SetIgnoreRulePolicy(working);

    if (changed) {
        AdoptNewPolicy();
        LogMessage(LOG_LEVEL_INFO, L"Has change in the content of the ignore rule policy!");
    } else {
        LogMessage(LOG_LEVEL_INFO, L"No change in the content of the ignore rule policy!!");
    }
}

void CAVIgnoreRulePolicy::RecordPolicyInFlight(IgnoreRuleVector removed)
{
    IgnoreRuleVector record;
    if (m_bLocPlcUnsaved) {
        // The local file is behind the local policy: every new rule may be
        // missing from it, and so may the rules this pass removes.
        IgnoreRuleVector dropped = DroppedLocalRules(m_vecLocPlc, m_vecNewPlc);
        record.reserve(m_vecNewPlc.size() + removed.size() + dropped.size());
        record.insert(record.end(), m_vecNewPlc.begin(), m_vecNewPlc.end());
        record.insert(record.end(), std::make_move_iterator(dropped.begin()), std::make_move_iterator(dropped.end()));
    } else {
        // A new rule identical to a local one is in the local file already.
        const std::vector<bool> held = RuleIndex(m_vecLocPlc, RuleKey::WholeRule).ContainsEach(m_vecNewPlc);
        for (size_t i = 0; i < m_vecNewPlc.size(); ++i) {
            if (!held[i])
                record.push_back(m_vecNewPlc[i]);
        }
    }
    record.insert(record.end(), std::make_move_iterator(removed.begin()), std::make_move_iterator(removed.end()));

    // Only removals of rules the local file holds: a cut-short pass leaves
    // nothing in the engine that the local file does not name.
    if (record.empty())
        return;
    if (WritePendingPlcXml(m_csPendingXmlPath, record))
        m_bPendingFileLeft = true;
    // Kept in memory as well: a pass cut short from here on leaves the next
    // pass of this object to remove whatever of it reached the engine.
    m_vecPendingPlc.swap(record);
}

void CAVIgnoreRulePolicy::AdoptNewPolicy()
{
    // Copied aside first, so that running out of memory leaves the local
    // policy whole.
    IgnoreRuleVector adopted(m_vecNewPlc);
    m_vecLocPlc.swap(adopted);
    // Everything the record named has been sent for removal or is now the
    // local policy.
    IgnoreRuleVector().swap(m_vecPendingPlc);

    // Behind until the save is known to have worked, also when the save is
    // cut short by an exception.
    m_bLocPlcUnsaved = true;
    if (!WriteLocPlcXml()) {
        if (m_bPendingFileLeft)
            LogMessage(LOG_LEVEL_INFO,
                       FormatText(L"The local policy XML file keeps an older policy; the record of the policy in flight stays, path=%s",
                                  m_csPendingXmlPath.c_str()));
        return;
    }
    m_bLocPlcUnsaved = false;
    if (m_bPendingFileLeft)
        m_bPendingFileLeft = !RemovePendingPlcXml(m_csPendingXmlPath);
}
