#pragma once
#include "plugin/PluginImpl.h"

// The one static plug-in through which the host installs its bus callback.
// It is built at compile time and never destroyed, whatever its count says.
class CSetMainBusCall final
    : public IFunPluginImpl<CSetMainBusCall, CQeoObjectImpl<CSetMainBusCall, IFunPlugin>> {
public:
    constexpr CSetMainBusCall() = default;

    int ExecFunCode(IFunParam*) override { return 0; }

    void OnLastRelease() noexcept {}
};

CSetMainBusCall* GetSetMainBusCall() noexcept;
