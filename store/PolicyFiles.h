#pragma once
// The policy files of one install folder and what one policy object knows
// of them: the stored file and the record of a policy in flight, the
// rules each holds as this object last read or wrote them, whether the
// stored file is behind, whether the record could be read, and which
// version of each file that knowledge is about. A pass reads them again
// when another object or process changed them, and leaves them as its own
// doing when it ends.
#include <string>

#include "policy/IgnoreRule.h"
#include "policy/PassPlan.h"
#include "policy/RuleRefs.h"
#include "review/Review.h"
#include "store/FileIdentity.h"
#include "store/StoredFile.h"
#include "store/StoredFileMemo.h"

namespace store {

// What the pass did about the record of the policy in flight.
enum class RecordMade {
    None,       // no record needed
    Written,
    NotWritten, // needed, but the write failed
};

class PolicyFiles {
public:
    // `folder` ends with a backslash. Reads both files, logging what it
    // finds.
    explicit PolicyFiles(const std::wstring& folder);

    const std::wstring& StoredPath() const noexcept { return m_storedPath; }
    // The record of the policy in flight's place, whether or not one is there.
    const std::wstring& RecordPath() const noexcept { return m_recordPath; }
    // A record is on disk, to be removed once the stored file covers it.
    bool RecordLeft() const noexcept { return m_recordLeft; }
    // A record is on disk that this object could read, so that the history
    // may name what it holds.
    bool RecordReadable() const noexcept { return m_recordLeft && !m_recordUnread; }
    // The stored policy is what could be salvaged of a damaged file.
    bool StoredSalvaged() const noexcept { return m_storedSalvaged; }
    // The rules as this object knows them: the stored policy, and the rules
    // that may be in the engine beyond it.
    const IgnoreRuleVector& StoredRules() const noexcept { return m_stored; }
    const IgnoreRuleVector& InFlightRules() const noexcept { return m_inFlight; }

    // What a pass plans from: these files as known, and the received policy.
    PassInput InputFor(const IgnoreRuleVector& received) const noexcept
    {
        return PassInput{m_stored, received, m_inFlight, m_recordLeft, m_storedUnsaved};
    }

    // The review of a received policy, taking what is known of the stored
    // rules' findings for the rules it brings again at their place.
    review::RuleReview Review(const IgnoreRuleVector& received) noexcept;
    // The hash the pass history names the stored rules by, when known;
    // else empty, and a pass that works it out notes it.
    const std::string& StoredSetSha() const noexcept { return m_facts.setSha; }
    void NoteStoredSetSha(const std::string& sha);
    // The stored file's hash as the disk holds it now, when known (printed
    // by this object or its process); else empty.
    const std::string& StoredFileSha() const noexcept { return m_facts.fileSha; }

    // Under the pass lock: the files as the disk holds them, where another
    // object or process changed them since this object last read or wrote.
    void ReadAgainIfChanged();
    // Before sending: writes the record of the policy in flight that the
    // pass's plan names. The record names rules of the pass's lists; while
    // the pass runs they stay there, and only a record that could not be
    // written is copied, as the in-flight rules. `printed` is given the
    // record's bytes as they are printed; they are the record on disk only
    // when it answers Written.
    RecordMade RecordPolicyInFlight(const RuleRefs& record, const PrintedBytes& printed = {});
    // A pass cut short after its record was written keeps what it names as
    // the in-flight rules; never throws.
    void KeepRecordInMemory(const RuleRefs& record, RecordMade made) noexcept;
    // After sending a changed policy: makes it the stored one, moved out of
    // `newRules`, and saves it; true when the stored file holds it.
    // `printed` is given the file's bytes as they are printed; once saved,
    // their hash is noted with NoteStoredFileSha.
    bool AdoptNewPolicy(IgnoreRuleVector& newRules, const PrintedBytes& printed = {});
    void NoteStoredFileSha(const std::string& sha);
    // After the account of a saved pass: the record the stored file now
    // covers goes.
    void DropCoveredRecord();
    // At the end of a pass, still under its lock: what the disk holds now is
    // this object's own doing, and what it knows of the stored file is kept
    // for the objects after it.
    void NoteFilesOnDisk() noexcept;

private:
    void LoadStored();
    void LoadRecord();

    std::wstring m_storedPath;
    std::wstring m_recordPath;
    IgnoreRuleVector m_stored;
    // The policy in flight: rules that may be in the engine beyond what the
    // stored file holds, as the record beside it names them.
    IgnoreRuleVector m_inFlight;
    bool m_recordLeft = false; // a record is on disk to be removed
    // The record on disk could not be read: what it names is unknown, so no
    // pass replaces or removes it.
    bool m_recordUnread = false;
    bool m_storedUnsaved = false; // the stored file holds an older policy
    bool m_storedSalvaged = false;
    // `m_stored` is what reading the stored file in its version
    // `m_storedId` gives, which is the same for any reader.
    bool m_storedIsRead = false;
    // Of the stored file and `m_stored`, as far as known.
    StoredFileFacts m_facts;
    // The files as this object last read or wrote them.
    FileIdentity m_storedId;
    FileIdentity m_recordId;
};

} // namespace store
