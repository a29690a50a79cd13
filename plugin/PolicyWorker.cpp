#include "plugin/PolicyWorker.h"

#include "base/Log.h"

bool PolicyWorker::Start()
{
    m_stopEvent.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    DWORD error = m_stopEvent ? ERROR_SUCCESS : ::GetLastError();
    m_doneEvent.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!m_doneEvent && error == ERROR_SUCCESS)
        error = ::GetLastError();
    // Without both events the close could neither stop the worker nor learn
    // that it ended, and would give back what the worker still uses.
    if (!m_stopEvent || !m_doneEvent) {
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Failure to create the policy thread's events, errcode=%u", error));
        return false;
    }

    // The worker holds its own reference on this module, so a host that
    // frees the module after its last Release does not pull the code out
    // from under a worker still inside the engine.
    HMODULE self = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<LPCWSTR>(&PolicyWorker::PolicyThreadProc), &self)) {
        error = ::GetLastError();
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Failure to hold the module for the policy thread, errcode=%u", error));
        return false;
    }
    win::UniqueModule moduleRef(self);
    m_workerModule = self;
    ::InterlockedExchange(&m_workerState, kRunning);
    AddLifeRef();
    const win::UniqueHandle thread(::CreateThread(nullptr, 0, &PolicyWorker::PolicyThreadProc, this, 0, nullptr));
    if (!thread) {
        error = ::GetLastError();
        ::InterlockedExchange(&m_workerState, kNoWorker);
        m_workerModule = nullptr;
        ReleaseLifeRef();
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Failure to start the policy thread, errcode=%u", error));
        return false;
    }
    // The thread gives the reference back with FreeLibraryAndExitThread. It
    // is never joined through its handle: the done event says when it ends.
    moduleRef.release();
    return true;
}

bool PolicyWorker::Stop() noexcept
{
    if (IsAbandoned())
        return false;
    if (m_stopEvent)
        ::SetEvent(m_stopEvent.get());
    if (!m_doneEvent)
        return true;
    // The texts are composed without allocating: this runs on the host's
    // last Release as well, where nothing may throw.
    wchar_t text[160];
    const DWORD waited = ::WaitForSingleObject(m_doneEvent.get(), kCloseWaitMs);
    if (waited == WAIT_OBJECT_0)
        return true;
    // A failed wait says nothing about the worker: it is taken as still
    // running, as after a timeout, but said as what it is.
    if (waited == WAIT_FAILED) {
        const DWORD error = ::GetLastError();
        FormatTextInto(text, 160, L"Failure to wait for the policy thread's end, errcode=%u", static_cast<unsigned>(error));
        LogMessage(LOG_LEVEL_ERROR, text);
    }
    if (::InterlockedCompareExchange(&m_workerState, kAbandoned, kRunning) == kRunning) {
        if (waited != WAIT_FAILED) {
            FormatTextInto(text, 160,
                           L"The policy thread did not end within %u ms; it gives back its events, "
                           L"rules and service library itself when it ends",
                           static_cast<unsigned>(kCloseWaitMs));
            LogMessage(LOG_LEVEL_ERROR, text);
        } else {
            LogMessage(LOG_LEVEL_ERROR,
                       L"The policy thread gives back its events, rules and service library itself when it ends");
        }
        return false;
    }
    // The worker ended between the wait and now; setting the done event is
    // its last use of it, and that store is what the exchange above saw.
    if (::WaitForSingleObject(m_doneEvent.get(), INFINITE) == WAIT_FAILED) {
        const DWORD error = ::GetLastError();
        FormatTextInto(text, 160, L"Failure to wait for the policy thread's end, errcode=%u", static_cast<unsigned>(error));
        LogMessage(LOG_LEVEL_ERROR, text);
    }
    return true;
}

void PolicyWorker::ResetAfterGiveBack() noexcept
{
    m_doneEvent.reset();
    m_stopEvent.reset();
    // Publishes the give-back to the host's thread when the worker gave back.
    ::InterlockedExchange(&m_workerState, kNoWorker);
}

void PolicyWorker::AddLifeRef() noexcept
{
    ::InterlockedIncrement(&m_lifeRefs);
}

void PolicyWorker::ReleaseLifeRef() noexcept
{
    if (::InterlockedDecrement(&m_lifeRefs) == 0)
        m_owner.destroy(m_owner.object);
}

DWORD WINAPI PolicyWorker::PolicyThreadProc(LPVOID arg)
{
    auto* self = static_cast<PolicyWorker*>(arg);
    // Read before the hand-over: once the done event is set, the object may
    // start another worker or be destroyed.
    HMODULE module = self->m_workerModule;
    self->m_owner.runPass(self->m_owner.object);
    self->OnWorkerEnd();
    ::FreeLibraryAndExitThread(module, 0);
    return 0;
}

void PolicyWorker::OnWorkerEnd() noexcept
{
    if (::InterlockedCompareExchange(&m_workerState, kFinished, kRunning) == kRunning) {
        ::SetEvent(m_doneEvent.get());
    } else {
        // The host gave up waiting: nobody else will give these back.
        m_owner.giveBack(m_owner.object);
    }
    ReleaseLifeRef();
}
