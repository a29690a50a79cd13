#pragma once
#include <windows.h>

#include <string>

#include "plugin/PassSummary.h"
#include "plugin/PluginImpl.h"
#include "plugin/PolicyWorker.h"
#include "policy/IgnoreRule.h"
#include "review/Review.h"
#include "service/EngineBinding.h"
#include "store/PolicyFiles.h"
#include "win/UniqueHandle.h"

// The ignore-rule policy plug-in; one object per CreateFunPlugin request.
// Its C++ destructor is private: the host destroys it only through Release,
// which reaches the explicit destructor slot.
class CAVIgnoreRulePolicy final
    : public IFunPluginImpl<CAVIgnoreRulePolicy, CQeoObjectImpl<CAVIgnoreRulePolicy, IFunPlugin>> {
public:
    CAVIgnoreRulePolicy();

    int ExecFunCode(IFunParam* param) override;

    // Table index 15: MSVC's scalar deleting destructor, one slot.
    virtual void* DeletingDestructor(unsigned int flags) noexcept;
    // Table index 16.
    virtual int QueryPlugin(int id, IFunPlugin** out);

    void OnLastRelease() noexcept;

private:
    ~CAVIgnoreRulePolicy();

    int OnPolicyCode(IFunParam* param);
    void OnCloseCode();
    // Stops the worker and gives back what the policy took, unless the
    // worker did not end in time and now gives it back itself.
    void StopPolicy() noexcept;
    void ReleasePolicyResources() noexcept;

    // The worker's calls on this object.
    static void RunPass(void* object) noexcept;
    static void GiveBack(void* object) noexcept;
    static void Destroy(void* object) noexcept;

    // The engine's readiness, opened or made when the object is.
    static constexpr wchar_t kExecPolicyEventName[] = L"av_anti_virus_exec_policy";
    static win::UniqueHandle OpenExecPolicyEvent();

    void ApplyPolicy();

    BOOL m_policyRunning = FALSE;
    IgnoreRuleVector m_received;
    win::UniqueHandle m_execPolicyEvent;
    EngineBinding m_engine;
    PolicyWorker m_worker;
    bool m_freeOnDestroy = true;
    // The stored file and the record of the policy in flight, as this
    // object knows them.
    store::PolicyFiles m_files;
    // The pass history beside the stored file, which each pass's account
    // goes to.
    std::wstring m_historyPath;

    // The review of m_received, made and logged by the worker.
    review::RuleReview m_ruleReview;
    // The running pass, only ever touched by the worker.
    PassSummary m_passSummary;
};
