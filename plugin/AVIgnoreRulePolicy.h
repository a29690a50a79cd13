#pragma once
#include <windows.h>

#include <string>

#include "plugin/PluginImpl.h"
#include "policy/IgnoreRule.h"
#include "policy/PassSummary.h"
#include "policy/RiskChecks.h"
#include "store/FileIdentity.h"
#include "store/PassAccount.h"
#include "store/PassMutex.h"
#include "win/UniqueHandle.h"

struct IAVService;

// The ignore-rule policy plug-in; one object per CreateFunPlugin request.
// Its C++ destructor is private: the host destroys it only through Release,
// which reaches the explicit destructor slot.
class CAVIgnoreRulePolicy final
    : public IFunPluginImpl<CAVIgnoreRulePolicy, CQeoObjectImpl<CAVIgnoreRulePolicy, IFunPlugin>> {
public:
    CAVIgnoreRulePolicy();

    int ExecFunCode(IFunParam* pParam) override;

    // Table index 15: MSVC's scalar deleting destructor, one slot.
    virtual void* DeletingDestructor(unsigned int flags);
    // Table index 16.
    virtual int QueryPlugin(int id, IFunPlugin** out);

    void OnLastRelease() noexcept;

private:
    ~CAVIgnoreRulePolicy();

    // Who gives back the worker's resources (events, received rules, engine
    // library): the host's thread while it can still wait for the worker,
    // the worker itself once a close or the last release gave up waiting.
    enum WorkerState : LONG {
        kNoWorker = 0,  // no worker, or its resources are given back
        kRunning = 1,   // a worker runs; the host's thread gives back
        kFinished = 2,  // the worker has ended; the host's thread gives back
        kAbandoned = 3, // the host stopped waiting; the worker gives back
    };

    // A full-barrier read: once it answers false after an abandoned worker,
    // everything that worker gave back is visible to this thread.
    bool IsWorkerAbandoned() noexcept
    {
        return ::InterlockedCompareExchange(&m_lWorkerState, kAbandoned, kAbandoned) == kAbandoned;
    }

    int OnPolicyCode(IFunParam* pParam);
    void OnCloseCode();
    // Stops the worker and gives back what the policy took. False when the
    // worker did not end in time and now gives back its resources itself.
    bool StopPolicy();
    void ReleasePolicyResources() noexcept;
    bool StartWorker();

    // Keeps the object alive while its worker runs, past the host's last
    // Release; the last of the two owners destroys it.
    void AddLifeRef() noexcept;
    void ReleaseLifeRef() noexcept;

    void ReadLocPlcXml();
    // False when the file still holds an older policy than m_vecLocPlc.
    bool WriteLocPlcXml();
    void ReadPendingPlcXml();
    // Before sending: writes the record of the policy in flight that the
    // pass's plan names, and keeps it as the pending rules.
    RecordMade RecordPolicyInFlight(IgnoreRuleVector record);
    // After sending a changed policy: makes it the local one and saves it;
    // the pass then drops the record that the local file now covers.
    void AdoptNewPolicy();
    store::PassFiles HistoryFiles() const noexcept
    {
        return store::PassFiles{m_csHistoryPath, m_csXmlPath, m_csPendingXmlPath};
    }
    int LoadSvrSDK();
    ApplyCounts SetIgnoreRulePolicy(const IgnoreRuleVector& vecRules, size_t removals = 0);

    void PoliceDealFun();
    // Waits until no other pass on these files runs, in any object, process
    // or session, or until the close asks to stop; false when the pass must
    // end here.
    bool EnterPass(store::PassLock& lock);
    // Under the pass lock: the files as the disk holds them, where another
    // object or process changed them since this object last read or wrote.
    void ReadFilesAgainIfChanged();
    // At the end of a pass, still under its lock: what the disk holds now is
    // this object's own doing.
    void NoteFilesOnDisk() noexcept;
    // The worker's whole life after its pass: hand-over, then the end of the
    // object's and the module's references.
    void OnWorkerEnd() noexcept;
    static DWORD WINAPI PolicyThreadProc(LPVOID arg);

    BOOL m_bPolicyRunning = FALSE;
    std::wstring m_csXmlPath;
    IgnoreRuleVector m_vecLocPlc;
    IgnoreRuleVector m_vecNewPlc;
    win::UniqueHandle m_hExecPolicyEvent;
    win::UniqueHandle m_hStopEvent;
    win::UniqueHandle m_hThreadDoneEvent;
    IAVService* m_pKtaSev = nullptr;
    win::UniqueModule m_hSdkModule;

    HMODULE m_hWorkerModule = nullptr; // the running worker's reference on this module
    volatile LONG m_lWorkerState = kNoWorker;
    volatile LONG m_lLifeRefs = 1;
    bool m_bFreeOnDestroy = true;

    // The policy in flight: rules that may be in the engine beyond what the
    // local file holds, as the record beside it names them.
    std::wstring m_csPendingXmlPath;
    std::wstring m_csHistoryPath; // the account of every pass
    IgnoreRuleVector m_vecPendingPlc;
    bool m_bPendingFileLeft = false; // a record is on disk to be removed
    // The record on disk could not be read: what it names is unknown, so no
    // pass replaces or removes it.
    bool m_bPendingUnread = false;
    bool m_bLocPlcUnsaved = false;   // the local file holds an older policy

    // The files as this object last read or wrote them.
    store::FileIdentity m_idLocPlc;
    store::FileIdentity m_idPendingPlc;

    // The review of m_vecNewPlc, made when it was read; the worker logs it.
    RuleReview m_ruleReview;
    // The running pass, only ever touched by the worker.
    PassSummary m_passSummary;
};
