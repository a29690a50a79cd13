#pragma once
// The life of one policy object's worker thread: its start, the stop request
// and the bounded wait for its end, its own end, and who gives back what the
// policy took once the host stops waiting. The object's life references live
// here too: a worker still inside the engine keeps the object past the
// host's last Release.
#include <windows.h>

#include "win/UniqueHandle.h"

// How long a close or the last release waits for the worker to end.
inline constexpr DWORD kCloseWaitMs = 10000;

class PolicyWorker {
public:
    // What the worker's life calls on its owner. Plain functions, not
    // virtual ones, so that the plug-in's table gains no entry.
    struct Owner {
        void* object = nullptr;
        void (*runPass)(void* object) noexcept = nullptr;  // the pass, on the worker's thread
        void (*giveBack)(void* object) noexcept = nullptr; // what the policy took, see ResetAfterGiveBack
        void (*destroy)(void* object) noexcept = nullptr;  // the last life reference is gone
    };

    explicit PolicyWorker(const Owner& owner) noexcept : m_owner(owner) {}
    PolicyWorker(const PolicyWorker&) = delete;
    PolicyWorker& operator=(const PolicyWorker&) = delete;

    // A full-barrier read: once it answers false after an abandoned worker,
    // everything that worker gave back is visible to this thread.
    bool IsAbandoned() noexcept
    {
        return ::InterlockedCompareExchange(&m_workerState, kAbandoned, kAbandoned) == kAbandoned;
    }

    // Signalled when the worker must end its pass.
    HANDLE StopEvent() const noexcept { return m_stopEvent.get(); }

    // Makes the events and starts the thread, which runs the owner's pass.
    // False, logged, when it could not; the owner then gives back.
    bool Start();
    // Asks the worker to stop and waits up to kCloseWaitMs for its end. True
    // when the caller gives back what the policy took; false when the worker
    // did not end in time and now gives it back itself.
    bool Stop() noexcept;
    // The last step of every give-back: closes the events and publishes, to
    // the host's thread, everything given back before it.
    void ResetAfterGiveBack() noexcept;

    void AddLifeRef() noexcept;
    // The last of the host and a running worker to let go destroys the owner.
    void ReleaseLifeRef() noexcept;

private:
    // Who gives back the worker's resources (events, received rules, engine
    // library): the host's thread while it can still wait for the worker,
    // the worker itself once a close or the last release gave up waiting.
    enum WorkerState : LONG {
        kNoWorker = 0,  // no worker, or its resources are given back
        kRunning = 1,   // a worker runs; the host's thread gives back
        kFinished = 2,  // the worker has ended; the host's thread gives back
        kAbandoned = 3, // the host stopped waiting; the worker gives back
    };

    static DWORD WINAPI PolicyThreadProc(LPVOID arg);
    // The worker's whole life after its pass: hand-over, then the end of the
    // object's reference.
    void OnWorkerEnd() noexcept;

    const Owner m_owner;
    win::UniqueHandle m_stopEvent;
    win::UniqueHandle m_doneEvent;
    HMODULE m_workerModule = nullptr; // the running worker's reference on this module
    volatile LONG m_workerState = kNoWorker;
    volatile LONG m_lifeRefs = 1;
};
