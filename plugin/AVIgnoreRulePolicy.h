#pragma once
#include "plugin/PluginImpl.h"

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
};
