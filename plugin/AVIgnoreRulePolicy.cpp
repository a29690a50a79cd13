#include "plugin/AVIgnoreRulePolicy.h"

#include <new>

#include "base/Log.h"
#include "base/ModuleDir.h"
#include "service/ApplyRules.h"
#include "service/SvrSdkLoader.h"
#include "store/LocalPolicyFile.h"
#include "store/PendingPolicyFile.h"

CAVIgnoreRulePolicy::CAVIgnoreRulePolicy()
{
    const std::wstring folder = GetModuleDir();
    m_csXmlPath = folder + L"IgnoreRuleFile.xml";
    m_csPendingXmlPath = folder + PENDING_FILE_NAME;
    m_csHistoryPath = store::HistoryPathFor(m_csXmlPath);
    // Opens the engine's event when it already exists; manual reset, so once
    // the engine signals readiness every later policy passes at once.
    m_hExecPolicyEvent.reset(::CreateEventW(nullptr, TRUE, FALSE, L"av_anti_virus_exec_policy"));
    if (!m_hExecPolicyEvent) {
        // Another kind of object holds the name (a mutex, a semaphore...), or
        // one this process may not open.
        const DWORD error = ::GetLastError();
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"Failure to create or open the event av_anti_virus_exec_policy, errcode=%u",
                              static_cast<unsigned>(error)));
    }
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
    // Taken before reading: a file replaced meanwhile is read again later
    // rather than missed.
    m_idLocPlc = store::IdentityOf(m_csXmlPath);
    const store::RuleFileVerdict verdict = ::ReadLocPlcXml(m_csXmlPath, m_vecLocPlc);
    // A damaged file is rewritten by the next pass, also when the policy
    // it brings equals what could be salvaged.
    if (verdict == store::RuleFileVerdict::Damaged || verdict == store::RuleFileVerdict::Unread)
        m_bLocPlcUnsaved = true;
    // One that another program held is read again by the next pass.
    if (verdict == store::RuleFileVerdict::Unread)
        m_idLocPlc = store::FileIdentity();
}

bool CAVIgnoreRulePolicy::WriteLocPlcXml()
{
    return ::WriteLocPlcXml(m_csXmlPath, m_vecLocPlc);
}

void CAVIgnoreRulePolicy::ReadPendingPlcXml()
{
    m_idPendingPlc = store::IdentityOf(m_csPendingXmlPath);
    const store::RuleFileVerdict verdict = ::ReadPendingPlcXml(m_csPendingXmlPath, m_vecPendingPlc);
    m_bPendingFileLeft = verdict != store::RuleFileVerdict::Missing;
    m_bPendingUnread = verdict == store::RuleFileVerdict::Unread;
    if (m_bPendingUnread)
        m_idPendingPlc = store::FileIdentity();
}

int CAVIgnoreRulePolicy::LoadSvrSDK()
{
    return ::LoadSvrSDK(GetModuleDir(), m_hSdkModule, m_pKtaSev);
}

ApplyCounts CAVIgnoreRulePolicy::SetIgnoreRulePolicy(const IgnoreRuleVector& vecRules, size_t removals)
{
    return ::SetIgnoreRulePolicy(m_pKtaSev, vecRules, removals);
}
