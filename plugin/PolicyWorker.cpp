#include <iterator>
#include <memory>
#include <new>

#include "plugin/AVIgnoreRulePolicy.h"
#include "base/Log.h"
#include "base/ThrowReady.h"
#include "policy/PassPlan.h"
#include "policy/ReceivedReview.h"
#include "policy/RuleLists.h"
#include "store/PassAccount.h"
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
    self->m_passSummary = PassSummary();
    self->m_passSummary.received = self->m_vecNewPlc.size();
    self->m_passSummary.recordBefore = self->m_bPendingFileLeft;
    PrepareThreadForThrow();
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
    // The last line of every pass, whichever way it ended.
    self->m_passSummary.Log(self->m_ruleReview, self->m_bPendingFileLeft);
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
    if (ret == WAIT_FAILED) {
        const DWORD error = ::GetLastError();
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"Failure to wait for the engine's readiness or a stop, errcode=%u", error));
    }
    if (ret != WAIT_OBJECT_0 + 1) {
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Policy setting thread exit, ret=%d", static_cast<int>(ret)));
        m_passSummary.end = PassSummary::End::Stopped;
        return;
    }
    m_passSummary.Passed();
    LogMessage(LOG_LEVEL_INFO, L"After WaitForMultipleObjects()...");
    if (m_vecNewPlc.empty()) {
        LogMessage(LOG_LEVEL_INFO, L"New Policy is empty!m_vecNewPlc.empty() is ture！");
        m_passSummary.end = PassSummary::End::Empty;
        return;
    }
    LogRuleReview(m_vecNewPlc, m_ruleReview);
    // From reading the files to dropping the record, one pass at a time:
    // two passes that interleave leave each other's rules in the engine.
    store::PassLock passLock;
    if (!EnterPass(passLock)) {
        m_passSummary.end = PassSummary::End::Stopped;
        return;
    }
    ReadFilesAgainIfChanged();
    m_passSummary.recordBefore = m_bPendingFileLeft;
    store::AccountForCutShort(HistoryFiles(), m_bPendingFileLeft && !m_bPendingUnread, m_vecLocPlc, m_vecPendingPlc);

    // What is sent, what is recorded first and whether the policy changed
    // are decided in one place, which `rulehost plan` shares.
    PassPlan plan = PlanPass(
        PassInput{m_vecLocPlc, m_vecNewPlc, m_vecPendingPlc, m_bPendingFileLeft, m_bLocPlcUnsaved});
    const IgnoreRuleItem* const sends = plan.sends.data();
    LogLocalRemovals({sends, plan.storedRemovals});
    LogPendingRemovals({sends + plan.storedRemovals, plan.recordRemovals}, m_vecPendingPlc.size());
    m_passSummary.removalsFound = plan.storedRemovals + plan.recordRemovals;

    const bool changed = plan.changed;
    m_passSummary.changed = changed;
    if (changed)
        m_passSummary.record = RecordPolicyInFlight(std::move(plan.record));
    m_passSummary.applied = SetIgnoreRulePolicy(plan.sends, m_passSummary.removalsFound);

    if (changed) {
        AdoptNewPolicy();
        LogMessage(LOG_LEVEL_INFO, L"Has change in the content of the ignore rule policy!");
    } else {
        LogMessage(LOG_LEVEL_INFO, L"No change in the content of the ignore rule policy!!");
    }
    // While the record still stands: a pass killed before its account
    // leaves the record through which the next pass accounts for it.
    store::AccountForPass(HistoryFiles(), m_bPendingFileLeft && !m_bPendingUnread, plan.sends,
                          m_passSummary.removalsFound, m_ruleReview, m_passSummary);
    if (m_passSummary.saved && m_bPendingFileLeft && !m_bPendingUnread)
        m_bPendingFileLeft = !RemovePendingPlcXml(m_csPendingXmlPath);
    NoteFilesOnDisk();
    m_passSummary.end = PassSummary::End::Completed;
}

RecordMade CAVIgnoreRulePolicy::RecordPolicyInFlight(IgnoreRuleVector record)
{
    // None: the local file covers whatever the engine may hold once sending
    // starts, so a cut-short pass leaves nothing it does not name.
    if (record.empty())
        return RecordMade::None;
    bool written = false;
    if (m_bPendingUnread) {
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"The policy in flight is not recorded: the record at path=%s could not be read and stays",
                              m_csPendingXmlPath.c_str()));
    } else {
        written = WritePendingPlcXml(m_csPendingXmlPath, record);
    }
    if (written)
        m_bPendingFileLeft = true;
    // Kept in memory as well: a pass cut short from here on leaves the next
    // pass of this object to remove whatever of it reached the engine.
    m_vecPendingPlc.swap(record);
    return written ? RecordMade::Written : RecordMade::NotWritten;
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
    m_passSummary.saved = true;
}
