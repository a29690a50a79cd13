#include "service/EngineBinding.h"

#include "service/ApplyRules.h"
#include "service/SvrSdkLoader.h"

bool EngineBinding::Load(const std::wstring& moduleDir)
{
    return LoadSvrSDK(moduleDir, m_hSdkModule, m_pKtaSev) != 0;
}

ApplyCounts EngineBinding::Send(const RuleRefs& rules, size_t removals) const
{
    return SetIgnoreRulePolicy(m_pKtaSev, rules, removals);
}

void EngineBinding::Unload() noexcept
{
    m_pKtaSev = nullptr;
    m_hSdkModule.reset();
}
