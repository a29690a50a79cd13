#include "plugin/AVIgnoreRulePolicy.h"

#include <new>

#include "plugin/Log.h"
#include "plugin/ModuleDir.h"
#include "service/ApplyRules.h"
#include "service/SvrSdkLoader.h"
#include "store/LocalPolicyFile.h"
#include "store/PendingPolicyFile.h"

CAVIgnoreRulePolicy::CAVIgnoreRulePolicy()
{
    const std::wstring folder = GetModuleDir();
    m_csXmlPath = folder + L"IgnoreRuleFile.xml";
    m_csPendingXmlPath = folder + PENDING_FILE_NAME;
    // Opens the engine's event when it already exists; manual reset, so once
    // the engine signals readiness every later policy passes at once.
    m_hExecPolicyEvent.reset(::CreateEventW(nullptr, TRUE, FALSE, L"av_anti_virus_exec_policy"));
    ReadLocPlcXml();
    ReadPendingPlcXml();
}

CAVIgnoreRulePolicy::~CAVIgnoreRulePolicy()
{
    m_hExecPolicyEvent.reset();
}

void* CAVIgnoreRulePolicy::DeletingDestructor(unsigned int flags)
{
    m_bFreeOnDestroy = (flags & 1) != 0;
    // A host that releases without a close gets what the close does; a
    // worker still inside the engine keeps the object until it ends.
    StopPolicy();
    ReleaseLifeRef();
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

void CAVIgnoreRulePolicy::AddLifeRef() noexcept
{
    ::InterlockedIncrement(&m_lLifeRefs);
}

void CAVIgnoreRulePolicy::ReleaseLifeRef() noexcept
{
    if (::InterlockedDecrement(&m_lLifeRefs) != 0)
        return;
    const bool freeMemory = m_bFreeOnDestroy;
    this->~CAVIgnoreRulePolicy();
    if (freeMemory)
        ::operator delete(this);
}

void CAVIgnoreRulePolicy::ReadLocPlcXml()
{
    ::ReadLocPlcXml(m_csXmlPath, m_vecLocPlc);
}

bool CAVIgnoreRulePolicy::WriteLocPlcXml()
{
    return ::WriteLocPlcXml(m_csXmlPath, m_vecLocPlc);
}

void CAVIgnoreRulePolicy::ReadPendingPlcXml()
{
    m_bPendingFileLeft = ::ReadPendingPlcXml(m_csPendingXmlPath, m_vecPendingPlc);
}

int CAVIgnoreRulePolicy::LoadSvrSDK()
{
    return ::LoadSvrSDK(GetModuleDir(), m_hSdkModule, m_pKtaSev);
}

void CAVIgnoreRulePolicy::SetIgnoreRulePolicy(const IgnoreRuleVector& vecRules)
{
    ::SetIgnoreRulePolicy(m_pKtaSev, vecRules);
}
