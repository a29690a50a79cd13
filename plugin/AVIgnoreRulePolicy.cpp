#include "plugin/AVIgnoreRulePolicy.h"

#include <new>

#include "base/Log.h"
#include "base/ModuleDir.h"
#include "history/PassHistory.h"

CAVIgnoreRulePolicy::CAVIgnoreRulePolicy()
    : m_execPolicyEvent(OpenExecPolicyEvent()), m_worker(PolicyWorker::Owner{this, &RunPass, &GiveBack, &Destroy}),
      m_files(GetModuleDir()), m_historyPath(history::PathFor(m_files.StoredPath()))
{
}

CAVIgnoreRulePolicy::~CAVIgnoreRulePolicy()
{
    m_execPolicyEvent.reset();
}

win::UniqueHandle CAVIgnoreRulePolicy::OpenExecPolicyEvent()
{
    // Opens the engine's event when it already exists; manual reset, so once
    // the engine signals readiness every later policy passes at once.
    win::UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, kExecPolicyEventName));
    if (!event) {
        // Another kind of object holds the name (a mutex, a semaphore...), or
        // one this process may not open.
        const DWORD error = ::GetLastError();
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Failure to create or open the event %s, errcode=%u",
                                               kExecPolicyEventName, static_cast<unsigned>(error)));
    }
    return event;
}

void* CAVIgnoreRulePolicy::DeletingDestructor(unsigned int flags) noexcept
{
    try {
        m_freeOnDestroy = (flags & 1) != 0;
        // A host that releases without a close gets what the close does; a
        // worker still inside the engine keeps the object until it ends.
        StopPolicy();
        m_worker.ReleaseLifeRef();
    } catch (...) {
        // The slot's last resort: the object is left as it is, and the line
        // needs no memory.
        LogMessage(LOG_LEVEL_ERROR, L"Unexpected failure while destroying the policy object");
    }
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

void CAVIgnoreRulePolicy::StopPolicy() noexcept
{
    if (m_worker.Stop())
        ReleasePolicyResources();
}

void CAVIgnoreRulePolicy::ReleasePolicyResources() noexcept
{
    m_received.clear();
    m_received.shrink_to_fit();
    m_ruleReview = review::RuleReview();
    m_engine.Unload();
    m_worker.ResetAfterGiveBack();
}

void CAVIgnoreRulePolicy::GiveBack(void* object) noexcept
{
    static_cast<CAVIgnoreRulePolicy*>(object)->ReleasePolicyResources();
}

void CAVIgnoreRulePolicy::Destroy(void* object) noexcept
{
    auto* self = static_cast<CAVIgnoreRulePolicy*>(object);
    const bool freeMemory = self->m_freeOnDestroy;
    self->~CAVIgnoreRulePolicy();
    if (freeMemory)
        ::operator delete(self);
}
