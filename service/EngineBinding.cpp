#include "service/EngineBinding.h"

#include "service/ApplyRules.h"
#include "service/SvrSdkLoader.h"

bool EngineBinding::Load(const std::wstring& moduleDir)
{
    return LoadSvrSDK(moduleDir, m_sdkModule, m_service) != 0;
}

ApplyCounts EngineBinding::Send(const RuleRefs& rules, size_t removals) const
{
    return SetIgnoreRulePolicy(m_service, rules, removals);
}

void EngineBinding::Unload() noexcept
{
    m_service = nullptr;
    m_sdkModule.reset();
}
