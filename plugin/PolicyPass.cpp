#include <algorithm>
#include <memory>
#include <new>

#include "base/Log.h"
#include "base/ThrowReady.h"
#include "history/PassHistory.h"
#include "history/Sha256.h"
#include "plugin/AVIgnoreRulePolicy.h"
#include "policy/PassPlan.h"
#include "policy/RuleLists.h"
#include "review/Review.h"
#include "store/PassMutex.h"

namespace {

constexpr size_t kLogReserveBytes = 64 * 1024;

} // namespace

void CAVIgnoreRulePolicy::RunPass(void* object) noexcept
{
    auto* self = static_cast<CAVIgnoreRulePolicy*>(object);
    self->m_passSummary = PassSummary();
    self->m_passSummary.received = self->m_received.size();
    PrepareThreadForThrow();
    {
        // Given back before the out-of-memory line, so that the line can be
        // composed when the pass has taken everything; and in any case before
        // the thread exits, where no destructor runs.
        std::unique_ptr<char[]> logReserve(new (std::nothrow) char[kLogReserveBytes]);
        try {
            self->ApplyPolicy();
        } catch (const std::bad_alloc&) {
            logReserve.reset();
            LogMessage(LOG_LEVEL_ERROR, L"Policy setting thread: out of memory, the pass is abandoned");
        } catch (...) {
            LogMessage(LOG_LEVEL_ERROR, L"Policy setting thread: unexpected failure, the pass is abandoned");
        }
    }
    // The last line of every pass, whichever way it ended.
    const review::RuleReview& review = self->m_ruleReview;
    self->m_passSummary.Log(review.counts[0], review.counts[1], review.counts[2], self->m_files.RecordLeft());
}

void CAVIgnoreRulePolicy::ApplyPolicy()
{
    LogMessage(LOG_LEVEL_INFO, L"Enter CAVIgnoreRulePolicy::PoliceDealFun()...");
    // Made here rather than on the host's thread, which waits for the policy
    // code's answer; before the wait, so that a pass stopped there still
    // counts its findings.
    m_ruleReview = m_files.Review(m_received);
    // The stop request comes first so that it wins when both are signalled.
    const HANDLE handles[2] = {m_worker.StopEvent(), m_execPolicyEvent.get()};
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
    if (m_received.empty()) {
        LogMessage(LOG_LEVEL_INFO, L"New Policy is empty!m_vecNewPlc.empty() is ture！");
        m_passSummary.end = PassSummary::End::Empty;
        return;
    }
    review::LogReview(m_received, m_ruleReview);
    // From reading the files to dropping the record, one pass at a time:
    // two passes that interleave leave each other's rules in the engine.
    store::PassLock passLock;
    if (!store::EnterPass(passLock, m_files.StoredPath(), m_worker.StopEvent())) {
        m_passSummary.end = PassSummary::End::Stopped;
        return;
    }
    m_files.ReadAgainIfChanged();
    m_passSummary.recordBefore = m_files.RecordLeft();
    const history::Paths historyPaths{m_historyPath, m_files.StoredPath(), m_files.RecordPath()};
    history::AccountForCutShort(historyPaths, m_files.RecordReadable(), m_files.StoredRules(), m_files.InFlightRules());

    // What is sent, what is recorded first and whether the policy changed
    // are decided in one place, which `rulehost plan` shares.
    const PassInput input = m_files.InputFor(m_received);
    PassPlan plan = PlanPass(input);
    LogStoredRemovals(plan.StoredRemovals());
    LogInFlightRemovals(plan.RecordRemovals(), input.inFlight.size());
    m_passSummary.removalsFound = plan.storedRemovals + plan.recordRemovals;

    const bool changed = plan.changed;
    m_passSummary.changed = changed;
    // The record is hashed as it is printed, as the stored file is: the
    // account would otherwise read it back, a whole policy's bytes for a
    // first one.
    std::string recordSha;
    if (changed) {
        history::Sha256 printed;
        m_passSummary.record = m_files.RecordPolicyInFlight(plan.record, [&printed](const char* data, size_t size) {
            printed.Add(data, size);
        });
        if (m_passSummary.record == store::RecordMade::Written)
            recordSha = printed.Hex();
    }
    try {
        m_passSummary.applied = m_engine.Send(plan.sends, m_passSummary.removalsFound);
    } catch (...) {
        m_files.KeepRecordInMemory(plan.record, m_passSummary.record);
        throw;
    }

    // Before the stored policy, against which it is told, is replaced.
    const history::PassChange passChange = history::ChangeOfPass(
        m_historyPath, m_files.StoredRules(), plan.sends, m_passSummary.applied, m_files.StoredSetSha());
    m_files.NoteStoredSetSha(passChange.storedSet);
    const bool salvaged = m_files.StoredSalvaged();
    const bool withdraw = std::all_of(m_received.begin(), m_received.end(), IsMarkedForRemoval);
    if (changed) {
        // Hashed as it is printed: reading it back for the account would
        // take as long again.
        history::Sha256 printed;
        m_passSummary.saved = m_files.AdoptNewPolicy(m_received, [&printed](const char* data, size_t size) {
            printed.Add(data, size);
        });
        if (m_passSummary.saved)
            m_files.NoteStoredFileSha(printed.Hex());
        LogMessage(LOG_LEVEL_INFO, L"Has change in the content of the ignore rule policy!");
    } else {
        LogMessage(LOG_LEVEL_INFO, L"No change in the content of the ignore rule policy!!");
    }
    history::PassFacts facts = m_passSummary.Facts();
    facts.withdraw = withdraw;
    facts.salvaged = salvaged;
    facts.storedSha = m_files.StoredFileSha();
    facts.recordSha = recordSha;
    m_passSummary.history = history::AccountForPass(historyPaths, m_files.RecordReadable(), facts, passChange,
                                                    m_passSummary.removalsFound, m_ruleReview);
    if (m_passSummary.saved)
        m_files.DropCoveredRecord();
    m_files.NoteFilesOnDisk();
    m_passSummary.end = PassSummary::End::Completed;
}
