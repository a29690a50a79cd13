#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "history/Compose.h"
#include "history/LineOut.h"
#include "history/PassHistory.h"
#include "history/Replay.h"
#include "history/Sha256.h"
#include "history/Writer.h"
#include "store/StoredFile.h"
#include "store/InFlightRecord.h"
#include "tests/store/StoreTest.h"
#include "win/UniqueHandle.h"

using namespace storetest;

namespace {

IgnoreRuleItem Rule(const std::wstring& path, const wchar_t* addRule = L"0")
{
    return testhost::MakeRule(L"2", path, L"", L"1", L"0", L"0", L"0", addRule, L"");
}

history::Entry Pass(IgnoreRuleVector removals, IgnoreRuleVector additions)
{
    history::Entry record;
    record.end = "completed";
    record.rulesSent = additions.size();
    record.removalsSent = removals.size();
    record.removals = std::move(removals);
    record.additions = std::move(additions);
    return record;
}

std::vector<std::string> Lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t end = bytes.find('\n', at);
        lines.push_back(bytes.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at));
        at = end == std::string::npos ? bytes.size() : end + 1;
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line;
    return bytes;
}

class HistoryTest : public StoreTest {
protected:
    const std::wstring history = folder.File(history::kFileName);

    std::string Append(history::Entry record, uint64_t bound = history::kGenerationBytes,
                       uint64_t historyBound = history::kHistoryBytes)
    {
        history::Writer writer(history, bound, historyBound);
        EXPECT_TRUE(writer.Open());
        return writer.Append(record);
    }

    history::Files Read() const
    {
        history::Files files;
        std::wstring error;
        EXPECT_TRUE(history::ReadFiles(history, files, error)) << testing::PrintToString(error);
        return files;
    }

    history::Verdict Verify(const history::Anchor* anchor = nullptr) const
    {
        return history::Verify(Read(), anchor);
    }

    // Three passes: a, b; then b dropped; then c.
    void ThreePasses()
    {
        Append(Pass({}, {Rule(L"D:\\a"), Rule(L"D:\\b")}));
        Append(Pass({Rule(L"D:\\B", L"1")}, {Rule(L"D:\\a")}));
        Append(Pass({}, {Rule(L"D:\\a"), Rule(L"D:\\c")}));
    }
};

} // namespace

TEST(Sha256Test, StandardDigests)
{
    EXPECT_EQ(history::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(history::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    history::Sha256 pieces;
    pieces.Add("ab");
    pieces.Add("c");
    EXPECT_EQ(pieces.Hex(), history::Sha256Hex("abc"));
}

TEST(UtcTimeTest, TextsAndInstants)
{
    struct Case {
        const char* text;
        bool valid;
        int64_t ms;
    };
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", true, 0},
        {"2026-12-24T03:12:00Z", true, 1798081920000},
        {"2026-12-24T03:12:00.5Z", true, 1798081920500},
        {"2028-02-29T00:00:00.123456789Z", true, 1835395200123},
        {"2027-02-29T00:00:00Z", false, 0},
        {"2026-12-24T24:00:00Z", false, 0},
        {"2026-12-24T03:12:00", false, 0},
        {"2026-12-24 03:12:00Z", false, 0},
        {"2026-12-24T03:12:00.Z", false, 0},
        {"2026-12-24T03:12:00+01:00", false, 0},
        {"1969-12-31T23:59:59Z", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        int64_t ms = -1;
        EXPECT_EQ(history::ParseUtcTime(c.text, ms), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(ms, c.ms) << c.text;
            int64_t again = -1;
            EXPECT_TRUE(history::ParseUtcTime(history::UtcText(ms), again)) << c.text;
            EXPECT_EQ(again, ms) << c.text;
        }
    }
}

// Every unit survives, also those that the record's own syntax uses and
// those that UTF-8 could not carry.
TEST_F(HistoryTest, RulesComeBackExactly)
{
    const std::wstring values[] = {L"",
                                   L"plain",
                                   L"a b,c=d;e:f%g~h",
                                   L"hash= x",
                                   L"\r\n\t",
                                   std::wstring(1, L'\0') + L"nul",
                                   L"\u4E2D\U0001F600",
                                   std::wstring(1, static_cast<wchar_t>(0xD800)),
                                   L"~0041%41"};
    IgnoreRuleVector rules;
    for (const std::wstring& value : values)
        rules.push_back(AllFields(value));
    history::Entry record = Pass({}, rules);
    record.findings = {{3, "drive-root"}, {9, "exec-extension"}};
    ASSERT_FALSE(Append(record).empty());

    const history::Files files = Read();
    ASSERT_EQ(files.current.entries.size(), 1u);
    const history::Line& entry = files.current.entries[0];
    ASSERT_TRUE(entry.readable) << entry.error;
    EXPECT_TRUE(SameRules(entry.entry.additions, rules));
    ASSERT_EQ(entry.entry.findings.size(), 2u);
    EXPECT_EQ(entry.entry.findings[1].rule, 9u);
    EXPECT_EQ(entry.entry.findings[1].check, "exec-extension");
    EXPECT_EQ(entry.entry.seq, 1u);
    EXPECT_EQ(entry.entry.prev, history::kNoEntryHash);
    const std::string bytes = ReadBytes(history);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c >= 0x20 && c < 0x7F) || c == '\n'; }));
}

// The text a record is composed into stays the one already on disk, in
// both versions.
TEST_F(HistoryTest, RecordTextKeepsItsFormat)
{
    history::Entry named;
    named.end = "completed";
    named.seq = 7;
    named.time = "2026-12-24T03:12:00.123Z";
    named.set = std::string(64, 'e');
    named.changes = 2;
    named.added = {Rule(L"D:\\new")};
    named.removed = {Rule(L"D:\\old")};
    EXPECT_EQ(history::ComposeBody(named),
              "AVIRH2 seq=7 time=2026-12-24T03:12:00.123Z kind=pass end=completed received=0 removalsFound=0 "
              "removalsSent=0 rulesSent=0 overlong=0 noService=0 critical=0 high=0 medium=0 stored=unchanged "
              "storedSha=none pendingSha=none prev=" + history::kNoEntryHash + " set=" + std::string(64, 'e') +
                  " changes=2 added=2,D%3A\\new,,1,0,0,0,0, removed=2,D%3A\\old,,1,0,0,0,0,");

    history::Entry pass = Pass({Rule(L"D:\\old", L"1")}, {AllFields(L"a b\u00E9,")});
    pass.version = 1;
    pass.seq = 1203;
    pass.received = 100000;
    pass.time = "2026-12-24T03:12:00.123Z";
    pass.findings = {{2, "drive-root"}};
    std::string added;
    for (int i = 0; i < 9; ++i)
        added += (i ? "," : "") + std::string("a%20b~00E9%2C");
    EXPECT_EQ(history::ComposeBody(pass),
              "AVIRH1 seq=1203 time=2026-12-24T03:12:00.123Z kind=pass end=completed received=100000 removalsFound=0 "
              "removalsSent=1 rulesSent=1 overlong=0 noService=0 critical=0 high=0 medium=0 stored=unchanged "
              "storedSha=none pendingSha=none prev=" + history::kNoEntryHash +
                  " finding=2:drive-root rem=2,D%3A\\old,,1,0,0,0,1, add=" + added);

    history::Entry cut;
    cut.kind = history::EntryKind::CutShort;
    cut.seq = 40;
    cut.time = "2026-12-24T03:12:00Z";
    cut.held = {Rule(L"C:\\\u4E2D")};
    cut.version = 1;
    EXPECT_EQ(history::ComposeBody(cut), "AVIRH1 seq=40 time=2026-12-24T03:12:00Z kind=cut storedSha=none pendingSha=none prev=" +
                                                  history::kNoEntryHash + " held=2,C%3A\\~4E2D,,1,0,0,0,0,");
}

// Records of every kind, also one far larger than a piece of the stream,
// reach the file exactly as their whole text, their length counted before
// exactly as written; the writer after them links to them.
TEST_F(HistoryTest, StreamedRecordsAreTheirWholeText)
{
    const std::wstring values[] = {L"", L"a b,c=d;e:f%g~h", L"\r\n\t", std::wstring(1, L'\0') + L"nul",
                                   L"\u4E2D\U0001F600", std::wstring(1, static_cast<wchar_t>(0xD800))};
    IgnoreRuleVector odd;
    for (const std::wstring& value : values)
        odd.push_back(AllFields(value));
    IgnoreRuleVector many;
    for (int i = 0; i < 3000; ++i)
        many.push_back(Rule(L"D:\\\u6587\u4EF6 " + std::to_wstring(i) + L"\\" + std::wstring(40, L'\u00E9')));
    RuleRefs refs;
    refs.Append(odd);

    std::vector<std::pair<const char*, history::Entry>> cases;
    cases.emplace_back("escapes and non-ASCII", Pass(odd, odd));
    cases.back().second.findings = {{1, "drive-root"}, {4294967295u, "exec-extension"}};
    cases.emplace_back("sent by reference", Pass({}, {}));
    cases.back().second.sentRemovals = refs;
    cases.back().second.sentAdditions = refs;
    cases.emplace_back("cut short", history::Entry());
    cases.back().second.kind = history::EntryKind::CutShort;
    cases.back().second.held = odd;
    cases.back().second.left = many;
    cases.emplace_back("generation", history::Entry());
    cases.back().second.kind = history::EntryKind::Generation;
    cases.back().second.inEffect = odd;
    cases.emplace_back("far larger than a piece", Pass(many, many));
    cases.back().second.storedSha = std::string(64, 'c');
    cases.back().second.pendingSha = std::string(64, 'd');

    for (auto& [label, record] : cases) {
        SCOPED_TRACE(label);
        ::DeleteFileW(history.c_str());
        const std::string before = Append(Pass({}, {Rule(L"D:\\a")}));
        const std::string first = ReadBytes(history);
        {
            history::Writer writer(history);
            ASSERT_TRUE(writer.Open());
            ASSERT_FALSE(writer.Append(record).empty());
        }
        const std::string body = history::ComposeBody(record);
        EXPECT_EQ(history::BodySize(record), body.size());
        EXPECT_EQ(record.prev, before);
        const std::string line = body + " hash=" + history::Sha256Hex(body) + "\n";
        ASSERT_EQ(ReadBytes(history), first + line);

        history::Writer next(history);
        ASSERT_TRUE(next.Open());
        EXPECT_EQ(next.LastPendingSha(), record.pendingSha);
        EXPECT_EQ(next.LastStoredSha(), record.storedSha);
        history::Entry after = Pass({}, {Rule(L"D:\\b")});
        const std::string hash = next.Append(after);
        EXPECT_EQ(hash, history::Sha256Hex(history::ComposeBody(after)));
        EXPECT_EQ(after.seq, 3u);
        EXPECT_EQ(after.prev, history::Sha256Hex(body));
        EXPECT_TRUE(Verify().intact) << Verify().reason;
        EXPECT_TRUE(Logged().empty());
    }
}

// The writer learns the last record's number and links without keeping
// its rules; a last record that is not one as written, or whose hash is
// not its own, is logged and the chain goes on from it as it stands.
TEST_F(HistoryTest, WriterGoesOnFromTheLastRecordAsFound)
{
    for (int i = 0; i < 4; ++i)
        Append(Pass({}, {Rule(L"D:\\" + std::to_wstring(i))}));
    const std::string earlier = ReadBytes(history);
    history::Entry last = Pass({Rule(L"D:\\gone", L"1")}, {AllFields(L"A\u4E2D"), Rule(L"D:\\kept")});
    last.pendingSha = std::string(64, 'a');
    last.storedSha = std::string(64, 'b');
    Append(last);
    std::string good = ReadBytes(history).substr(earlier.size());
    good.pop_back();
    const auto rehashed = [](std::string line) {
        const size_t at = line.rfind(" hash=");
        return line.replace(at + 6, 64, history::Sha256Hex(line.substr(0, at)));
    };
    const auto inserted = [&good](const std::string& before, const std::string& text) {
        std::string line = good;
        return line.insert(line.find(before), text);
    };

    struct Case {
        const char* label;
        std::string line;
        bool verifies;
        uint64_t nextSeq;
    };
    std::string changed = good;
    changed.replace(changed.find("D%3A\\kept"), 9, "D%3A\\lost");
    const Case cases[] = {
        {"as written", good, true, 6},
        {"a member of a later writer", rehashed(inserted(" hash=", " later=x~y")), true, 6},
        {"a rule changed", changed, false, 6},
        {"a unit spelt another way", rehashed(inserted(" hash=", " add=2,%41,,1,0,0,0,0,")), false, 6},
        {"a rule of eight fields", rehashed(inserted(" hash=", " rule=2,x,,1,0,0,0,0")), false, 6},
        {"an unknown kind", rehashed(inserted(" end=", " kind=later")), false, 6},
        {"no hash", good.substr(0, good.rfind(" hash=")), false, 2},
        {"the hash cut short", good.substr(0, good.size() - 1), false, 2},
        {"two spaces", rehashed(inserted(" hash=", " ")), false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteBytes(history, earlier + c.line + "\n");
        testhost::RecordingBus::Reset();
        history::Writer writer(history);
        ASSERT_TRUE(writer.Open());
        EXPECT_EQ(writer.LastPendingSha(), c.verifies ? last.pendingSha : "none");
        EXPECT_EQ(writer.LastStoredSha(), c.verifies ? last.storedSha : "none");
        history::Entry next = Pass({}, {Rule(L"D:\\next")});
        ASSERT_FALSE(writer.Append(next).empty());
        EXPECT_EQ(next.seq, c.nextSeq);
        const size_t hashAt = c.line.rfind(" hash=");
        EXPECT_EQ(next.prev, history::Sha256Hex(hashAt == std::string::npos ? c.line : c.line.substr(0, hashAt)));
        const Messages logged = Logged();
        ASSERT_EQ(logged.size(), c.verifies ? 0u : 1u);
        if (!c.verifies) {
            EXPECT_EQ(logged[0].second.rfind(L"Pass history: the last record does not verify, path=" + history, 0), 0u);
        }
        // What the history's readers make of it agrees.
        const history::Files files = Read();
        const history::Line& entry = files.current.entries[4];
        EXPECT_EQ(entry.readable && entry.hash == entry.claimed, c.verifies) << entry.error;
    }
}

// A line that stops before its end, whatever stopped it, leaves the file as
// it was before the line began, also once pieces of it reached the file.
TEST_F(HistoryTest, ALineNotFinishedIsCutOff)
{
    const std::string kept = "AVIRH1 kept\n";
    const auto open = [this] {
        return win::UniqueFile(::CreateFileW(history.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    for (const size_t put : {size_t{0}, size_t{100}, size_t{65536}, size_t{65537}, size_t{200000}}) {
        SCOPED_TRACE(put);
        WriteBytes(history, kept);
        {
            const win::UniqueFile file = open();
            ASSERT_TRUE(file);
            history::LineOut out(file.get(), kept.size());
            ASSERT_TRUE(out.CanHash());
            for (size_t i = 0; i < put; ++i)
                out.Put(static_cast<char>('a' + i % 26));
        }
        EXPECT_EQ(ReadBytes(history), kept);
    }
    // Finished, the same line is there whole with the hash of its text.
    win::UniqueFile file = open();
    ASSERT_TRUE(file);
    std::string text;
    {
        history::LineOut out(file.get(), kept.size());
        for (size_t i = 0; i < 200000; ++i)
            text += static_cast<char>('a' + i % 26);
        out.Put(text.data(), 70000);
        for (size_t i = 70000; i < text.size(); ++i)
            out.Put(text[i]);
        std::string hash;
        unsigned long error = 0;
        ASSERT_EQ(out.Finish(hash, error), history::LineOut::Result::Written);
        EXPECT_EQ(hash, history::Sha256Hex(text));
        EXPECT_EQ(out.Bytes(), text.size() + 71);
    }
    file.reset();
    EXPECT_EQ(ReadBytes(history), kept + text + " hash=" + history::Sha256Hex(text) + "\n");
}

TEST_F(HistoryTest, PassesChainAndReplayAsTheEngineTakesThem)
{
    ThreePasses();
    const history::Files files = Read();
    ASSERT_EQ(files.current.entries.size(), 3u);
    EXPECT_EQ(files.current.entries[2].entry.prev, files.current.entries[1].hash);
    EXPECT_TRUE(Verify().intact) << Verify().reason;
    const IgnoreRuleVector now = history::EffectiveNow(files);
    EXPECT_TRUE(SameRules(now, {Rule(L"D:\\a"), Rule(L"D:\\c")}));

    const std::vector<history::PathEvent> events = history::EventsOfPath(files, L"d:\\B");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].action, "add");
    EXPECT_EQ(events[0].line->entry.seq, 1u);
    EXPECT_EQ(events[1].action, "remove");
    EXPECT_EQ(events[1].line->entry.seq, 2u);
}

// A kill inside an append leaves any part of the last record without its
// line end: the next writer sets it aside, cuts it off and goes on from the
// record before, which stays as it was.
TEST_F(HistoryTest, TornTailAtEveryByteIsSetAsideAndCutOff)
{
    ThreePasses();
    const std::string whole = ReadBytes(history);
    const std::vector<std::string> lines = Lines(whole);
    const std::string kept = lines[0] + lines[1];
    for (size_t cut = 1; cut < lines[2].size(); ++cut) {
        WriteBytes(history, kept + lines[2].substr(0, cut));
        testhost::RecordingBus::Reset();
        history::Writer writer(history);
        ASSERT_TRUE(writer.Open()) << cut;
        EXPECT_EQ(ReadBytes(history), kept) << cut;
        EXPECT_EQ(ReadBytes(history + history::kTornSuffix), lines[2].substr(0, cut)) << cut;
        const Messages logged = Logged();
        ASSERT_EQ(logged.size(), 1u) << cut;
        EXPECT_EQ(logged[0].first, uint32_t{LOG_LEVEL_ERROR});
        EXPECT_EQ(logged[0].second.rfind(L"Pass history: a torn last record of " + std::to_wstring(cut) + L" bytes", 0), 0u)
            << cut;
        history::Entry next = Pass({}, {Rule(L"D:\\d")});
        ASSERT_FALSE(writer.Append(next).empty()) << cut;
        EXPECT_EQ(next.seq, 3u) << cut;
        const history::Verdict verdict = Verify();
        EXPECT_TRUE(verdict.intact) << cut << ": " << verdict.reason;
    }
}

TEST_F(HistoryTest, TamperingIsNamed)
{
    ThreePasses();
    Append(Pass({}, {Rule(L"D:\\a")}));
    const std::vector<std::string> lines = Lines(ReadBytes(history));
    ASSERT_EQ(lines.size(), 4u);
    const history::Files honest = Read();
    history::Anchor anchor{4, honest.current.entries[3].hash.substr(0, 16)};

    // The whole history written again with another rule in record 2 and a
    // consistent chain: every record verifies, only the anchor tells.
    std::vector<std::string> rewritten;
    {
        TestFolder other;
        const std::wstring forged = other.File(history::kFileName);
        const IgnoreRuleVector passes[] = {{Rule(L"D:\\a"), Rule(L"D:\\b")}, {Rule(L"D:\\a"), Rule(L"D:\\evil")},
                                           {Rule(L"D:\\a"), Rule(L"D:\\c")}, {Rule(L"D:\\a")}};
        for (const IgnoreRuleVector& rules : passes) {
            history::Writer writer(forged);
            ASSERT_TRUE(writer.Open());
            history::Entry record = Pass({}, rules);
            writer.Append(record);
        }
        rewritten = Lines(ReadBytes(forged));
    }

    std::string changed = lines[1];
    changed.replace(changed.find("D%3A\\a"), 6, "D%3A\\x");
    // Record 3 changed and given the hash of its new content.
    std::string relinked = lines[2];
    relinked.replace(relinked.find("D%3A\\c"), 6, "D%3A\\x");
    relinked.replace(relinked.size() - 65, 64, history::Sha256Hex(relinked.substr(0, relinked.rfind(" hash="))));

    struct Case {
        const char* label;
        std::vector<std::string> lines;
        bool withAnchor;
        uint64_t line;     // the line named, 0 for the anchor
        const char* words; // in the reason
    };
    const Case cases[] = {
        {"a rule changed", {lines[0], changed, lines[2], lines[3]}, false, 2, "does not match its hash"},
        {"a record removed", {lines[0], lines[2], lines[3]}, false, 2, "follows record 1"},
        {"the first record removed", {lines[1], lines[2], lines[3]}, false, 1, "starts the history"},
        {"two records swapped", {lines[0], lines[2], lines[1], lines[3]}, false, 2, "follows record 1"},
        {"a record inserted", {lines[0], lines[1], lines[1], lines[2], lines[3]}, false, 3, "follows record 2"},
        {"a record rehashed", {lines[0], lines[1], relinked, lines[3]}, false, 4, "does not link to record 3"},
        {"the last record removed", {lines[0], lines[1], lines[2]}, true, 0, "record 4 is missing"},
        {"a rewrite with a consistent chain", rewritten, true, 0, "the history was rewritten"},
    };
    for (const Case& c : cases) {
        WriteBytes(history, Joined(c.lines));
        const history::Verdict verdict = Verify(c.withAnchor ? &anchor : nullptr);
        EXPECT_FALSE(verdict.intact) << c.label;
        EXPECT_EQ(verdict.line, c.line) << c.label << ": " << verdict.reason;
        EXPECT_NE(verdict.reason.find(c.words), std::string::npos) << c.label << ": " << verdict.reason;
        if (!c.withAnchor) {
            const history::Verdict anchored = Verify(&anchor);
            EXPECT_FALSE(anchored.intact) << c.label;
        }
    }
    WriteBytes(history, Joined(lines));
    EXPECT_TRUE(Verify(&anchor).intact);
    EXPECT_TRUE(Verify().intact);
}

// Passes go on across generations: the new one begins with the rules in
// effect and the link to the last record of the old one.
TEST_F(HistoryTest, RotationKeepsTheChainAndWhatWasInEffect)
{
    constexpr uint64_t kBound = 2048;
    constexpr uint64_t kHistoryBound = 4 * kBound;
    std::vector<int64_t> times;
    for (int i = 0; i < 24; ++i) {
        IgnoreRuleVector rules;
        for (int k = 0; k <= i; ++k)
            rules.push_back(Rule(L"D:\\folder-" + std::to_wstring(k)));
        ASSERT_FALSE(Append(Pass({}, rules), kBound, kHistoryBound).empty()) << i;
        const history::Files files = Read();
        int64_t at = 0;
        ASSERT_TRUE(history::ParseUtcTime(files.current.entries.back().entry.time, at));
        times.push_back(at);
        ::Sleep(2);
    }
    const history::Files files = Read();
    ASSERT_FALSE(files.older.empty());
    ASSERT_FALSE(files.current.entries.empty());
    const history::Generation& previous = files.older.back();
    const history::Entry& first = files.current.entries[0].entry;
    EXPECT_EQ(first.kind, history::EntryKind::Generation);
    EXPECT_EQ(first.prev, previous.entries.back().hash);
    // The generation record carries the anchors of the one before.
    ASSERT_EQ(first.anchors.size(), previous.entries.size());
    EXPECT_EQ(first.anchors.back(), std::to_string(previous.entries.back().entry.seq) + ":" +
                                        previous.entries.back().hash.substr(0, history::kAnchorDigits));
    // The oldest generations went, their rules in effect kept as the base,
    // and each drop was logged.
    ASSERT_TRUE(files.base.exists);
    EXPECT_LE(files.Bytes(), kHistoryBound + kBound);
    const Messages logged = Logged();
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const auto& line) {
        return line.first == uint32_t{LOG_LEVEL_INFO} && line.second.find(L"dropped to keep the history within") != std::wstring::npos;
    }));
    const history::Verdict verdict = Verify();
    EXPECT_TRUE(verdict.intact) << verdict.reason;

    // What was in effect after each pass since the base still known.
    int64_t baseAt = 0;
    ASSERT_TRUE(history::ParseUtcTime(files.base.entries[0].entry.time, baseAt));
    size_t known = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        IgnoreRuleVector rules;
        const bool isKnown = history::EffectiveAt(files, times[i], rules);
        EXPECT_EQ(isKnown, times[i] >= baseAt) << i;
        if (isKnown) {
            EXPECT_EQ(rules.size(), i + 1) << i;
            ++known;
        }
    }
    EXPECT_GT(known, 1u);
    EXPECT_LT(known, times.size());

    // The base removed, or not the rules it names: the history says so.
    const std::wstring base = history + history::kBaseSuffix;
    const std::string baseBytes = ReadBytes(base);
    ::DeleteFileW(base.c_str());
    EXPECT_NE(Verify().reason.find("the base, the rules in effect before it, is missing"), std::string::npos)
        << Verify().reason;
    WriteBytes(base, baseBytes);

    // A rotation cut short after the old generation was moved aside: the
    // next writer begins the new one from it.
    ::DeleteFileW(history.c_str());
    ASSERT_FALSE(Append(Pass({}, {Rule(L"D:\\z")}), kBound, kHistoryBound).empty());
    const history::Files resumed = Read();
    ASSERT_EQ(resumed.current.entries.size(), 2u);
    EXPECT_EQ(resumed.current.entries[0].entry.kind, history::EntryKind::Generation);
    EXPECT_TRUE(Verify().intact) << Verify().reason;
}

// A history that cannot be written is logged; the caller goes on.
TEST_F(HistoryTest, UnwritableHistoryIsLogged)
{
    {
        win::UniqueFile held(::CreateFileW(history.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        history::Writer writer(history);
        EXPECT_FALSE(writer.Open());
        EXPECT_TRUE(writer.Append(*std::make_unique<history::Entry>()).empty());
    }
    ::DeleteFileW(history.c_str());
    ASSERT_TRUE(::CreateDirectoryW(history.c_str(), nullptr));
    history::Writer writer(history);
    EXPECT_FALSE(writer.Open());
    const Messages logged = Logged();
    ASSERT_EQ(logged.size(), 2u);
    for (const auto& [level, text] : logged) {
        EXPECT_EQ(level, uint32_t{LOG_LEVEL_ERROR});
        EXPECT_EQ(text.rfind(L"Pass history cannot be opened, path=" + history + L", errcode=", 0), 0u)
            << testing::PrintToString(text);
    }
    ::RemoveDirectoryW(history.c_str());
}

// A disk that refuses every write, as a full one does (the machine's
// /dev/full through Wine's drive of the root): the pass's account is not
// written, the summary says so, and the failure is logged with its code.
TEST_F(HistoryTest, FullDiskLeavesThePassWithoutItsAccount)
{
    const std::wstring full = L"Z:\\dev\\full";
    {
        const win::UniqueFile probe(::CreateFileW(full.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, OPEN_EXISTING, 0, nullptr));
        if (!probe)
            GTEST_SKIP() << "no /dev/full on this machine, errcode=" << ::GetLastError();
    }
    store::WriteStoredFile(target, WorkedExample());
    history::PassFacts pass;
    pass.applied.rules = 2;
    pass.applied.rulesSent = 2;
    const IgnoreRuleVector sent = WorkedExample();
    RuleRefs sends;
    sends.Append(sent);
    testhost::RecordingBus::Reset();
    const history::PassChange change = history::ChangeOfPass(full, IgnoreRuleVector(), sends, pass.applied);
    const history::Mark mark = history::AccountForPass(history::Paths{full, target, folder.File(L"pending.xml")}, false,
                                                       pass, change, 0, review::RuleReview());
    EXPECT_EQ(mark.state, history::Mark::State::NotWritten);
    const Messages logged = Logged();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back().first, uint32_t{LOG_LEVEL_ERROR});
    EXPECT_EQ(logged.back().second.rfind(L"Pass history: a record cannot be appended, path=" + full + L", errcode=", 0), 0u)
        << testing::PrintToString(logged.back().second);
}

// A record of the policy in flight that the last record names is accounted
// for only while the stored file is the one that record names too: a pass
// that brings the same rules again writes the same bytes, and one killed
// after saving its policy has taken from the engine what the stored file
// named before.
TEST_F(HistoryTest, ARecordWrittenAgainIsAccountedForOnceTheStoredFileChanged)
{
    const std::wstring pending = folder.File(store::kInFlightRecordName);
    const history::Paths files{history, target, pending};
    const IgnoreRuleVector before = {Rule(L"D:\\a"), Rule(L"D:\\b")};
    const IgnoreRuleVector record = {Rule(L"D:\\c")};
    // b dropped, c added: its record again names c alone.
    const IgnoreRuleVector saved = {Rule(L"D:\\a"), Rule(L"D:\\c")};
    const IgnoreRuleVector other = {Rule(L"D:\\d")};
    const auto writeRecord = [&](const IgnoreRuleVector& rules) {
        RuleRefs refs;
        refs.Append(rules);
        return store::WriteInFlightRecord(pending, refs);
    };

    enum class Last { Cut, PassWithRecordLeft };
    enum class Then { Nothing, SameRecordPolicySaved, OtherRecord };
    struct Case {
        Last last;
        Then then;
        bool accounted; // a new record of a pass cut short
        std::vector<std::wstring> inEffect;
    };
    const Case cases[] = {
        {Last::Cut, Then::Nothing, false, {L"D:\\a", L"D:\\b", L"D:\\c"}},
        {Last::Cut, Then::SameRecordPolicySaved, true, {L"D:\\a", L"D:\\c"}},
        {Last::Cut, Then::OtherRecord, true, {L"D:\\a", L"D:\\b", L"D:\\d"}},
        {Last::PassWithRecordLeft, Then::Nothing, false, {L"D:\\a", L"D:\\b"}},
        {Last::PassWithRecordLeft, Then::SameRecordPolicySaved, true, {L"D:\\a", L"D:\\c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "last " << static_cast<int>(c.last) << ", then " << static_cast<int>(c.then));
        ::DeleteFileW(history.c_str());
        ASSERT_TRUE(store::WriteStoredFile(target, before));
        ASSERT_TRUE(writeRecord(record));
        if (c.last == Last::Cut) {
            history::AccountForCutShort(files, true, before, record);
        } else {
            history::Entry pass = Pass({}, before);
            unsigned long error = 0;
            ASSERT_TRUE(history::Sha256OfFile(target, pass.storedSha, error));
            ASSERT_TRUE(history::Sha256OfFile(pending, pass.pendingSha, error));
            pass.stored = "saved";
            ASSERT_FALSE(Append(pass).empty());
        }
        ASSERT_EQ(Read().Entries().size(), 1u);

        IgnoreRuleVector stored = before;
        IgnoreRuleVector left = record;
        if (c.then == Then::SameRecordPolicySaved) {
            ASSERT_TRUE(writeRecord(record));
            ASSERT_TRUE(store::WriteStoredFile(target, saved));
            stored = saved;
        } else if (c.then == Then::OtherRecord) {
            ASSERT_TRUE(writeRecord(other));
            left = other;
        }
        history::AccountForCutShort(files, true, stored, left);

        const history::Files read = Read();
        const auto entries = read.Entries();
        ASSERT_EQ(entries.size(), c.accounted ? 2u : 1u);
        if (c.accounted) {
            EXPECT_EQ(entries.back()->entry.kind, history::EntryKind::CutShort);
            EXPECT_EQ(entries.back()->entry.held.size(), stored.size());
        }
        std::vector<std::wstring> paths;
        for (const IgnoreRuleItem& rule : history::EffectiveNow(read))
            paths.push_back(rule.fileName);
        EXPECT_EQ(paths, c.inEffect);
        EXPECT_TRUE(Verify().intact);
    }
}

// Lines that are not records cost their reader nothing each: a run of them
// is one line of the reading, named by its first line, however long.
TEST_F(HistoryTest, LinesThatAreNotRecordsAreKeptAsOne)
{
    ThreePasses();
    const std::vector<std::string> lines = Lines(ReadBytes(history));
    ASSERT_EQ(lines.size(), 3u);
    const std::string lineEnds(1500000, '\n');
    WriteBytes(history, lines[0] + lineEnds + lines[1] + "x\ny\n" + lines[2] + lineEnds);
    const history::Files files = Read();
    const std::vector<history::Line>& read = files.current.entries;
    ASSERT_EQ(read.size(), 6u);
    const uint64_t firstLines[] = {1, 2, 1500002, 1500003, 1500005, 1500006};
    const uint64_t runs[] = {1, 1500000, 1, 2, 1, 1500000};
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].readable, i % 2 == 0) << i;
        EXPECT_EQ(read[i].line, firstLines[i]) << i;
        EXPECT_EQ(read[i].lines, runs[i]) << i;
    }
    const history::Verdict verdict = history::Verify(files, nullptr);
    EXPECT_FALSE(verdict.intact);
    EXPECT_EQ(verdict.line, 2u) << verdict.reason;
}

// Every bit of every file of a history of a few generations and a base is
// read: flipping any one of a few thousand chosen evenly across them makes
// it fail verification (the torn file is never read back, and is not made).
TEST_F(HistoryTest, AnyBitFlippedFailsVerification)
{
    constexpr uint64_t kBound = 1024;
    history::Replay inEffect;
    for (int i = 0; i < 16; ++i) {
        history::Entry record;
        record.end = "completed";
        record.rulesSent = 1;
        record.added = {Rule(L"D:\\flip-" + std::to_wstring(i))};
        if (i % 3 == 2)
            record.removed = {Rule(L"D:\\flip-" + std::to_wstring(i - 1))};
        record.changes = record.added.size() + record.removed.size();
        inEffect.Apply(record);
        record.set = inEffect.SetSha();
        ASSERT_FALSE(Append(record, kBound, 3 * kBound).empty()) << i;
    }
    ASSERT_TRUE(Verify().intact) << Verify().reason;
    std::vector<std::pair<std::wstring, std::string>> files;
    uint64_t bits = 0;
    for (const std::wstring& path : {history + history::kBaseSuffix, history::GenerationPath(history, 2),
                                     history::GenerationPath(history, 1), history}) {
        if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        files.emplace_back(path, ReadBytes(path));
        bits += files.back().second.size() * 8;
    }
    ASSERT_GE(files.size(), 3u);
    ASSERT_EQ(files.front().first, history + history::kBaseSuffix);
    const uint64_t step = bits / 3000 + 1;
    std::vector<std::string> unnoticed;
    uint64_t tried = 0;
    for (uint64_t bit = 0; bit < bits; bit += step) {
        uint64_t at = bit / 8;
        size_t file = 0;
        while (at >= files[file].second.size())
            at -= files[file++].second.size();
        std::string flipped = files[file].second;
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << (bit % 8)));
        WriteBytes(files[file].first, flipped);
        if (Verify().intact)
            unnoticed.push_back(std::to_string(file) + ":" + std::to_string(at) + "." + std::to_string(bit % 8));
        WriteBytes(files[file].first, files[file].second);
        ++tried;
    }
    EXPECT_GE(tried, 2000u);
    EXPECT_TRUE(unnoticed.empty()) << testing::PrintToString(unnoticed);
    EXPECT_TRUE(Verify().intact);
}
