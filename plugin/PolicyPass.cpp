#include <iterator>

#include "plugin/AVIgnoreRulePolicy.h"
#include "base/Log.h"

bool CAVIgnoreRulePolicy::EnterPass(store::PassLock& lock)
{
    lock.mutex = store::OpenPassMutex(m_csXmlPath);
    if (!lock.mutex)
        return true; // logged; a pass without the lock is what one object alone would do
    // The stop request comes first, as in the wait for the engine, so that a
    // close is answered at once however long another pass holds the lock.
    const HANDLE handles[2] = {m_hStopEvent.get(), lock.mutex.get()};
    const DWORD ret = ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    switch (ret) {
    case WAIT_OBJECT_0 + 1:
        lock.held = win::MutexLock(lock.mutex.get());
        return true;
    case WAIT_ABANDONED_0 + 1:
        // The holder ended inside its pass; the record it left on disk says
        // what of it may be in the engine, and the re-read below finds it.
        lock.held = win::MutexLock(lock.mutex.get());
        LogMessage(LOG_LEVEL_INFO, L"The policy pass lock was left by a holder that ended inside its pass; taken over");
        return true;
    case WAIT_FAILED: {
        const DWORD error = ::GetLastError();
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Failure to wait for the policy pass lock, errcode=%u",
                                               static_cast<unsigned>(error)));
        break;
    }
    default:
        break;
    }
    LogMessage(LOG_LEVEL_ERROR, FormatText(L"Policy setting thread exit, ret=%d", static_cast<int>(ret)));
    return false;
}

void CAVIgnoreRulePolicy::ReadFilesAgainIfChanged()
{
    const bool storedChanged = !(store::IdentityOf(m_csXmlPath) == m_idLocPlc);
    const bool recordChanged = !(store::IdentityOf(m_csPendingXmlPath) == m_idPendingPlc);
    if (!storedChanged && !recordChanged)
        return;
    LogMessage(LOG_LEVEL_INFO,
               FormatText(L"The policy files were changed by another policy object or process; reading them again, path=%s",
                          m_csXmlPath.c_str()));

    // Rules this object sent and could not write down are known to it
    // alone; they stay rules that may be in the engine. Copied, so that
    // running out of memory here changes nothing.
    IgnoreRuleVector carried;
    if (storedChanged && m_bLocPlcUnsaved)
        carried = m_vecLocPlc;
    if (recordChanged && (!m_bPendingFileLeft || m_bPendingUnread))
        carried.insert(carried.end(), m_vecPendingPlc.begin(), m_vecPendingPlc.end());

    try {
        if (storedChanged) {
            IgnoreRuleVector().swap(m_vecLocPlc);
            // Set again by the reading when the file is damaged.
            m_bLocPlcUnsaved = false;
            ReadLocPlcXml();
        }
        if (recordChanged) {
            IgnoreRuleVector().swap(m_vecPendingPlc);
            ReadPendingPlcXml();
        }
        m_vecPendingPlc.insert(m_vecPendingPlc.end(), std::make_move_iterator(carried.begin()),
                               std::make_move_iterator(carried.end()));
    } catch (...) {
        // A list read in part must not pass for the file: the next pass
        // reads both again.
        m_idLocPlc = store::FileIdentity();
        m_idPendingPlc = store::FileIdentity();
        throw;
    }
}

void CAVIgnoreRulePolicy::NoteFilesOnDisk() noexcept
{
    // A file that this object could not read, and has not replaced since,
    // stays unknown: a pass after its holder lets it go must read it.
    if (!(m_bLocPlcUnsaved && m_idLocPlc.state == store::FileIdentity::State::Unknown))
        m_idLocPlc = store::IdentityOf(m_csXmlPath);
    if (!m_bPendingUnread)
        m_idPendingPlc = store::IdentityOf(m_csPendingXmlPath);
}
