#include "store/PolicyFiles.h"

#include <iterator>

#include "base/Log.h"
#include "store/LocalPolicyFile.h"
#include "store/PendingPolicyFile.h"

namespace store {

PolicyFiles::PolicyFiles(const std::wstring& folder)
    : m_csXmlPath(folder + L"IgnoreRuleFile.xml"), m_csPendingXmlPath(folder + PENDING_FILE_NAME),
      m_csHistoryPath(HistoryPathFor(m_csXmlPath))
{
    ReadLocPlcXml();
    ReadPendingPlcXml();
}

void PolicyFiles::ReadLocPlcXml()
{
    // Taken before reading: a file replaced meanwhile is read again later
    // rather than missed.
    m_idLocPlc = IdentityOf(m_csXmlPath);
    const RuleFileVerdict verdict = store::ReadLocPlcXml(m_csXmlPath, m_vecLocPlc);
    // A damaged file is rewritten by the next pass, also when the policy
    // it brings equals what could be salvaged.
    if (verdict == RuleFileVerdict::Damaged || verdict == RuleFileVerdict::Unread)
        m_bLocPlcUnsaved = true;
    // One that another program held is read again by the next pass.
    if (verdict == RuleFileVerdict::Unread)
        m_idLocPlc = FileIdentity();
}

void PolicyFiles::ReadPendingPlcXml()
{
    m_idPendingPlc = IdentityOf(m_csPendingXmlPath);
    const RuleFileVerdict verdict = store::ReadPendingPlcXml(m_csPendingXmlPath, m_vecPendingPlc);
    m_bPendingFileLeft = verdict != RuleFileVerdict::Missing;
    m_bPendingUnread = verdict == RuleFileVerdict::Unread;
    if (m_bPendingUnread)
        m_idPendingPlc = FileIdentity();
}

void PolicyFiles::ReadAgainIfChanged()
{
    const bool storedChanged = !(IdentityOf(m_csXmlPath) == m_idLocPlc);
    const bool recordChanged = !(IdentityOf(m_csPendingXmlPath) == m_idPendingPlc);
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
        m_idLocPlc = FileIdentity();
        m_idPendingPlc = FileIdentity();
        throw;
    }
}

RecordMade PolicyFiles::RecordPolicyInFlight(const RuleRefs& record)
{
    // None: the stored file covers whatever the engine may hold once sending
    // starts, so a cut-short pass leaves nothing it does not name.
    if (record.empty())
        return RecordMade::None;
    bool written = false;
    if (m_bPendingUnread) {
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"The policy in flight is not recorded: the record at path=%s could not be read and stays",
                              m_csPendingXmlPath.c_str()));
    } else {
        written = WritePendingPlcXml(m_csPendingXmlPath, record);
    }
    if (written) {
        m_bPendingFileLeft = true;
        return RecordMade::Written;
    }
    // Kept in memory alone: a pass cut short from here on leaves the next
    // pass of this object to remove whatever of it reached the engine.
    // Copied before anything is sent, so that running out of memory here
    // leaves nothing behind in the engine.
    IgnoreRuleVector kept = record.Copy();
    m_vecPendingPlc.swap(kept);
    return RecordMade::NotWritten;
}

void PolicyFiles::KeepRecordInMemory(const RuleRefs& record, RecordMade made) noexcept
{
    if (made != RecordMade::Written)
        return; // none, or copied already
    try {
        IgnoreRuleVector kept = record.Copy();
        m_vecPendingPlc.swap(kept);
    } catch (...) {
        // The record on disk names them all: the next pass reads it again.
        m_idPendingPlc = FileIdentity();
    }
}

bool PolicyFiles::AdoptNewPolicy(IgnoreRuleVector& newPlc)
{
    // Moved, not copied: the received list has no use after its pass, and a
    // swap cannot run out of memory, so the local policy is never left half
    // made. The list it replaces goes before the save.
    {
        IgnoreRuleVector previous;
        previous.swap(m_vecLocPlc);
        m_vecLocPlc.swap(newPlc);
    }
    // Everything the record named has been sent for removal or is now the
    // local policy.
    IgnoreRuleVector().swap(m_vecPendingPlc);

    // Behind until the save is known to have worked, also when the save is
    // cut short by an exception.
    m_bLocPlcUnsaved = true;
    if (!WriteLocPlcXml(m_csXmlPath, m_vecLocPlc)) {
        if (m_bPendingFileLeft)
            LogMessage(LOG_LEVEL_INFO,
                       FormatText(L"The local policy XML file keeps an older policy; the record of the policy in flight stays, path=%s",
                                  m_csPendingXmlPath.c_str()));
        return false;
    }
    m_bLocPlcUnsaved = false;
    return true;
}

void PolicyFiles::AccountForCutShort() noexcept
{
    store::AccountForCutShort(HistoryFiles(), RecordReadable(), m_vecLocPlc, m_vecPendingPlc);
}

void PolicyFiles::AccountForPass(const RuleRefs& sends, size_t removals, const review::RuleReview& review,
                                 PassSummary& summary) noexcept
{
    store::AccountForPass(HistoryFiles(), RecordReadable(), sends, removals, review, summary);
}

void PolicyFiles::DropCoveredRecord()
{
    if (RecordReadable())
        m_bPendingFileLeft = !RemovePendingPlcXml(m_csPendingXmlPath);
}

void PolicyFiles::NoteFilesOnDisk() noexcept
{
    // A file that this object could not read, and has not replaced since,
    // stays unknown: a pass after its holder lets it go must read it.
    if (!(m_bLocPlcUnsaved && m_idLocPlc.state == FileIdentity::State::Unknown))
        m_idLocPlc = IdentityOf(m_csXmlPath);
    if (!m_bPendingUnread)
        m_idPendingPlc = IdentityOf(m_csPendingXmlPath);
}

} // namespace store
