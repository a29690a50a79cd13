#include "history/PassHistory.h"

namespace history {
namespace {

bool Matches(const Anchor& anchor, const std::string& hash)
{
    const size_t digits = anchor.hash.size() < hash.size() ? anchor.hash.size() : hash.size();
    return hash.compare(0, digits, anchor.hash, 0, digits) == 0;
}

} // namespace

AnchorIndex::AnchorIndex(const Files& files) : m_path(files.current.path)
{
    const std::vector<const Line*> entries = files.Entries();
    for (const Line* entry : entries) {
        m_kept.emplace(entry->entry.seq, entry);
        for (const std::string& carried : entry->entry.anchors) {
            const size_t colon = carried.find(':');
            const std::string seq = colon == std::string::npos ? carried : carried.substr(0, colon);
            m_carried.emplace(seq, Carried{colon == std::string::npos ? carried : carried.substr(colon + 1),
                                           entry->entry.seq});
        }
    }
    const Reach reach = ReachOf(files);
    m_lastSeq = reach.lastSeq;
    m_firstSeq = reach.firstSeq;
    m_firstTime = reach.firstTime;
}

Verdict AnchorIndex::Check(const Anchor& anchor) const
{
    Verdict verdict;
    const std::string seq = std::to_string(anchor.seq);
    const auto fail = [&](std::string reason) {
        verdict.intact = false;
        verdict.path = m_path;
        verdict.reason = std::move(reason);
        return verdict;
    };
    const std::string rewritten = "record " + seq + " is not the one the anchor names: the history was rewritten";
    const auto kept = m_kept.find(anchor.seq);
    if (kept != m_kept.end()) {
        const Line& entry = *kept->second;
        const bool base = entry.entry.kind == EntryKind::Base;
        // The base stands for the last record dropped and names its hash.
        if (!Matches(anchor, base ? entry.entry.prev : entry.hash))
            return fail(rewritten);
        verdict.anchored = base ? Verdict::Anchored::Carried : Verdict::Anchored::Kept;
        if (base)
            verdict.note = "record " + seq + " is no longer kept; its hash, kept with the base, matches the anchor";
        return verdict;
    }
    if (anchor.seq > m_lastSeq)
        return fail("record " + seq + " is missing: the history ends at record " + std::to_string(m_lastSeq));
    const auto carried = m_carried.find(seq);
    if (carried != m_carried.end()) {
        if (!Matches(anchor, carried->second.hash))
            return fail(rewritten);
        verdict.anchored = Verdict::Anchored::Carried;
        verdict.note = "record " + seq + " is no longer kept; its hash, carried in record " +
                       std::to_string(carried->second.in) + ", matches the anchor";
        return verdict;
    }
    verdict.anchored = Verdict::Anchored::Older;
    verdict.note = "record " + seq + " is older than the history kept (it begins at record " +
                   std::to_string(m_firstSeq) + ", " + m_firstTime + ")";
    return verdict;
}

} // namespace history
