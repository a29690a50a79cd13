#pragma once
// What a policy object holds of the engine between a policy and the next
// close: its loaded service library and the service object it gave. The
// seam another engine would take: load, send, unload; what of a rule the
// record can carry is told by policy/EngineFit.h, which the plan shares.
#include <string>

#include "policy/ApplyCounts.h"
#include "policy/IgnoreRule.h"
#include "policy/RuleRefs.h"
#include "service/AVService.h"
#include "win/UniqueHandle.h"

class EngineBinding {
public:
    // Finds and loads the engine's library below `moduleDir` and asks it
    // for its service; false, logged, when either is not had. A library
    // that gave no service stays loaded until Unload.
    bool Load(const std::wstring& moduleDir);
    // Hands the rules to the loaded service in list order, the first
    // `removals` of them counting as removals.
    ApplyCounts Send(const RuleRefs& rules, size_t removals) const;
    // Lets the library go; the service object goes with it.
    void Unload() noexcept;

private:
    win::UniqueModule m_sdkModule;
    IAVService* m_service = nullptr;
};
