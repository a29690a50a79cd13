#pragma once
// The policy files of one install folder and what one policy object knows
// of them: the stored file and the record of a policy in flight, the
// rules each holds as this object last read or wrote them, whether the
// stored file is behind, whether the record could be read, and which
// version of each file that knowledge is about; and the pass history
// beside them. A pass reads them again when another object or process
// changed them, gives its account, and leaves them as its own doing when
// it ends.
#include <string>

#include "policy/IgnoreRule.h"
#include "policy/PassPlan.h"
#include "policy/RuleRefs.h"
#include "policy/PassSummary.h"
#include "review/Review.h"
#include "store/FileIdentity.h"
#include "store/PassAccount.h"

namespace store {

class PolicyFiles {
public:
    // `folder` ends with a backslash. Reads both files, logging what it
    // finds.
    explicit PolicyFiles(const std::wstring& folder);

    const std::wstring& StoredPath() const noexcept { return m_csXmlPath; }
    // A record is on disk, to be removed once the stored file covers it.
    bool RecordLeft() const noexcept { return m_bPendingFileLeft; }

    // What a pass plans from: these files as known, and the received policy.
    PassInput InputFor(const IgnoreRuleVector& received) const noexcept
    {
        return PassInput{m_vecLocPlc, received, m_vecPendingPlc, m_bPendingFileLeft, m_bLocPlcUnsaved};
    }

    // Under the pass lock: the files as the disk holds them, where another
    // object or process changed them since this object last read or wrote.
    void ReadAgainIfChanged();
    // Before sending: writes the record of the policy in flight that the
    // pass's plan names. The record names rules of the pass's lists; while
    // the pass runs they stay there, and only a record that could not be
    // written is copied, as the pending rules.
    RecordMade RecordPolicyInFlight(const RuleRefs& record);
    // A pass cut short after its record was written keeps what it names as
    // the pending rules; never throws.
    void KeepRecordInMemory(const RuleRefs& record, RecordMade made) noexcept;
    // After sending a changed policy: makes it the local one, moved out of
    // `newPlc`, and saves it; true when the stored file holds it.
    bool AdoptNewPolicy(IgnoreRuleVector& newPlc);
    // At a pass's start, under its lock: the account of a pass that a
    // record on disk shows was cut short.
    void AccountForCutShort() noexcept;
    // At a pass's end, while the record still stands: a pass killed before
    // its account leaves the record through which the next pass accounts
    // for it. Fills `summary.history`.
    void AccountForPass(const RuleRefs& sends, size_t removals, const review::RuleReview& review,
                        PassSummary& summary) noexcept;
    // After the account of a saved pass: the record the stored file now
    // covers goes.
    void DropCoveredRecord();
    // At the end of a pass, still under its lock: what the disk holds now is
    // this object's own doing.
    void NoteFilesOnDisk() noexcept;

private:
    // A record is on disk that this object could read, so that the history
    // may name what it holds.
    bool RecordReadable() const noexcept { return m_bPendingFileLeft && !m_bPendingUnread; }
    PassFiles HistoryFiles() const noexcept { return PassFiles{m_csHistoryPath, m_csXmlPath, m_csPendingXmlPath}; }

    void ReadLocPlcXml();
    void ReadPendingPlcXml();

    std::wstring m_csXmlPath;
    std::wstring m_csPendingXmlPath;
    std::wstring m_csHistoryPath; // the account of every pass
    IgnoreRuleVector m_vecLocPlc;
    // The policy in flight: rules that may be in the engine beyond what the
    // stored file holds, as the record beside it names them.
    IgnoreRuleVector m_vecPendingPlc;
    bool m_bPendingFileLeft = false; // a record is on disk to be removed
    // The record on disk could not be read: what it names is unknown, so no
    // pass replaces or removes it.
    bool m_bPendingUnread = false;
    bool m_bLocPlcUnsaved = false; // the stored file holds an older policy
    // The files as this object last read or wrote them.
    FileIdentity m_idLocPlc;
    FileIdentity m_idPendingPlc;
};

} // namespace store
