#include "store/PolicyFiles.h"

#include <iterator>

#include "base/Log.h"
#include "base/OutsideText.h"
#include "store/StoredFile.h"
#include "store/InFlightRecord.h"

namespace store {

PolicyFiles::PolicyFiles(const std::wstring& folder)
    : m_storedPath(folder + L"IgnoreRuleFile.xml"), m_recordPath(folder + kInFlightRecordName)
{
    LoadStored();
    LoadRecord();
}

void PolicyFiles::LoadStored()
{
    // Taken before reading: a file replaced meanwhile is read again later
    // rather than missed.
    m_storedId = IdentityOf(m_storedPath);
    m_storedIsRead = false;
    m_facts = StoredFileFacts();
    const RuleFileVerdict verdict = store::ReadStoredFile(m_storedPath, m_stored);
    // What the process knows of this version holds for the rules only when
    // no other writer replaced the file while it was read.
    if (verdict == RuleFileVerdict::Read && IdentityOf(m_storedPath) == m_storedId) {
        m_storedIsRead = true;
        m_facts = RecallStoredFile(m_storedPath, m_storedId);
    }
    // A damaged file is rewritten by the next pass, also when the policy
    // it brings equals what could be salvaged.
    if (verdict == RuleFileVerdict::Damaged || verdict == RuleFileVerdict::Unread)
        m_storedUnsaved = true;
    m_storedSalvaged = verdict == RuleFileVerdict::Damaged;
    // One that another program held is read again by the next pass.
    if (verdict == RuleFileVerdict::Unread)
        m_storedId = FileIdentity();
}

void PolicyFiles::LoadRecord()
{
    m_recordId = IdentityOf(m_recordPath);
    const RuleFileVerdict verdict = store::ReadInFlightRecord(m_recordPath, m_inFlight);
    m_recordLeft = verdict != RuleFileVerdict::Missing;
    m_recordUnread = verdict == RuleFileVerdict::Unread;
    if (m_recordUnread)
        m_recordId = FileIdentity();
}

void PolicyFiles::ReadAgainIfChanged()
{
    const bool storedChanged = !(IdentityOf(m_storedPath) == m_storedId);
    const bool recordChanged = !(IdentityOf(m_recordPath) == m_recordId);
    if (!storedChanged && !recordChanged)
        return;
    LogMessage(LOG_LEVEL_INFO,
               FormatText(L"The policy files were changed by another policy object or process; reading them again, path=%s",
                          OutsideText(m_storedPath).c_str()));

    // Rules this object sent and could not write down are known to it
    // alone; they stay rules that may be in the engine. Copied, so that
    // running out of memory here changes nothing.
    IgnoreRuleVector carried;
    if (storedChanged && m_storedUnsaved)
        carried = m_stored;
    if (recordChanged && (!m_recordLeft || m_recordUnread))
        carried.insert(carried.end(), m_inFlight.begin(), m_inFlight.end());

    try {
        if (storedChanged) {
            IgnoreRuleVector().swap(m_stored);
            // Set again by the reading when the file is damaged.
            m_storedUnsaved = false;
            LoadStored();
        }
        if (recordChanged) {
            IgnoreRuleVector().swap(m_inFlight);
            LoadRecord();
        }
        m_inFlight.insert(m_inFlight.end(), std::make_move_iterator(carried.begin()),
                               std::make_move_iterator(carried.end()));
    } catch (...) {
        // A list read in part must not pass for the file: the next pass
        // reads both again.
        m_storedId = FileIdentity();
        m_recordId = FileIdentity();
        throw;
    }
}

RecordMade PolicyFiles::RecordPolicyInFlight(const RuleRefs& record, const PrintedBytes& printed)
{
    // None: the stored file covers whatever the engine may hold once sending
    // starts, so a cut-short pass leaves nothing it does not name.
    if (record.empty())
        return RecordMade::None;
    bool written = false;
    if (m_recordUnread) {
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"The policy in flight is not recorded: the record at path=%s could not be read and stays",
                              OutsideText(m_recordPath).c_str()));
    } else {
        written = WriteInFlightRecord(m_recordPath, record, printed);
    }
    if (written) {
        m_recordLeft = true;
        return RecordMade::Written;
    }
    // Kept in memory alone: a pass cut short from here on leaves the next
    // pass of this object to remove whatever of it reached the engine.
    // Copied before anything is sent, so that running out of memory here
    // leaves nothing behind in the engine.
    IgnoreRuleVector kept = record.Copy();
    m_inFlight.swap(kept);
    return RecordMade::NotWritten;
}

void PolicyFiles::KeepRecordInMemory(const RuleRefs& record, RecordMade made) noexcept
{
    if (made != RecordMade::Written)
        return; // none, or copied already
    try {
        IgnoreRuleVector kept = record.Copy();
        m_inFlight.swap(kept);
    } catch (...) {
        // The record on disk names them all: the next pass reads it again.
        m_recordId = FileIdentity();
    }
}

review::RuleReview PolicyFiles::Review(const IgnoreRuleVector& received) noexcept
{
    return review::ReviewReceived(received, m_stored, m_facts.review);
}

void PolicyFiles::NoteStoredSetSha(const std::string& sha)
{
    m_facts.setSha = sha;
}

void PolicyFiles::NoteStoredFileSha(const std::string& sha)
{
    m_facts.fileSha = sha;
}

bool PolicyFiles::AdoptNewPolicy(IgnoreRuleVector& newRules, const PrintedBytes& printed)
{
    // Moved, not copied: the received list has no use after its pass, and a
    // swap cannot run out of memory, so the stored policy is never left half
    // made. The list it replaces goes before the save.
    {
        IgnoreRuleVector previous;
        previous.swap(m_stored);
        m_stored.swap(newRules);
    }
    // Nothing known holds for the new rules, nor for a file being replaced.
    m_storedIsRead = false;
    m_facts = StoredFileFacts();
    // Everything the record named has been sent for removal or is now the
    // stored policy.
    IgnoreRuleVector().swap(m_inFlight);

    // Behind until the save is known to have worked, also when the save is
    // cut short by an exception.
    m_storedUnsaved = true;
    if (!WriteStoredFile(m_storedPath, m_stored, printed)) {
        if (m_recordLeft)
            LogMessage(LOG_LEVEL_INFO,
                       FormatText(L"The local policy XML file keeps an older policy; the record of the policy in flight stays, path=%s",
                                  OutsideText(m_recordPath).c_str()));
        return false;
    }
    m_storedUnsaved = false;
    m_storedSalvaged = false;
    return true;
}

void PolicyFiles::DropCoveredRecord()
{
    if (RecordReadable())
        m_recordLeft = !RemoveInFlightRecord(m_recordPath);
}

void PolicyFiles::NoteFilesOnDisk() noexcept
{
    // A file that this object could not read, and has not replaced since,
    // stays unknown: a pass after its holder lets it go must read it.
    if (!(m_storedUnsaved && m_storedId.state == FileIdentity::State::Unknown)) {
        const FileIdentity before = m_storedId;
        m_storedId = IdentityOf(m_storedPath);
        // A file this object did not put there since it knew it is not
        // what it knows.
        if (!(m_storedId == before) && m_storedIsRead) {
            m_storedIsRead = false;
            m_facts = StoredFileFacts();
        }
        if (m_storedIsRead) {
            KeepStoredFile(m_storedPath, m_storedId, m_facts);
        } else if (!m_storedUnsaved && !m_facts.fileSha.empty()) {
            // Printed by this object: the bytes are known, the rules a
            // reader gets of them are not yet.
            try {
                StoredFileFacts printedFacts;
                printedFacts.fileSha = m_facts.fileSha;
                KeepStoredFile(m_storedPath, m_storedId, printedFacts);
            } catch (...) {
            }
        }
    }
    if (!m_recordUnread)
        m_recordId = IdentityOf(m_recordPath);
}

} // namespace store
