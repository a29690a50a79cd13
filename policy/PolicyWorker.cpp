#include <iterator>
#include <new>

#include "plugin/AVIgnoreRulePolicy.h"
#include "plugin/Log.h"
#include "policy/ReceivedReview.h"
#include "policy/RuleIndex.h"
#include "policy/RuleLists.h"
#include "store/PendingPolicyFile.h"

DWORD WINAPI CAVIgnoreRulePolicy::PolicyThreadProc(LPVOID arg)
{
    auto* self = static_cast<CAVIgnoreRulePolicy*>(arg);
    // Read before the hand-over: once the done event is set, the object may
    // start another worker or be destroyed.
    HMODULE module = self->m_hWorkerModule;
    self->m_passSummary = PassSummary();
    self->m_passSummary.received = self->m_vecNewPlc.size();
    self->m_passSummary.recordBefore = self->m_bPendingFileLeft;
    try {
        self->PoliceDealFun();
    } catch (const std::bad_alloc&) {
        LogMessage(LOG_LEVEL_ERROR, L"Policy setting thread: out of memory, the pass is abandoned");
    } catch (...) {
        LogMessage(LOG_LEVEL_ERROR, L"Policy setting thread: unexpected failure, the pass is abandoned");
    }
    // The last line of every pass, whichever way it ended.
    self->m_passSummary.Log(self->m_ruleReview, self->m_bLocPlcUnsaved, self->m_bPendingFileLeft);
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

    // Removals go before every new rule: the local policy's first, then
    // those of a policy in flight that an earlier pass left behind. Both
    // compare with the local policy as it was before this pass.
    IgnoreRuleVector working;
    GetDeleteRuleVector(working);
    IgnoreRuleVector pendingRemoved = AppendPendingRemovals(m_vecPendingPlc, m_vecLocPlc, m_vecNewPlc, working);
    m_passSummary.removalsFound = working.size();
    working.insert(working.end(), m_vecNewPlc.begin(), m_vecNewPlc.end());

    // What an earlier pass left unfinished counts as a change, so that this
    // pass brings the local file up to date and drops the record.
    const bool changed =
        IsPlcChanged() != 0 || m_bPendingFileLeft || m_bLocPlcUnsaved || !m_vecPendingPlc.empty();
    m_passSummary.changed = changed;
    if (changed)
        m_passSummary.record = RecordPolicyInFlight(std::move(pendingRemoved));
    m_passSummary.applied = SetIgnoreRulePolicy(working, m_passSummary.removalsFound);

    if (changed) {
        AdoptNewPolicy();
        LogMessage(LOG_LEVEL_INFO, L"Has change in the content of the ignore rule policy!");
    } else {
        LogMessage(LOG_LEVEL_INFO, L"No change in the content of the ignore rule policy!!");
    }
    NoteFilesOnDisk();
    m_passSummary.end = PassSummary::End::Completed;
}

RecordMade CAVIgnoreRulePolicy::RecordPolicyInFlight(IgnoreRuleVector removed)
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
    if (m_bPendingFileLeft && !m_bPendingUnread)
        m_bPendingFileLeft = !RemovePendingPlcXml(m_csPendingXmlPath);
}
