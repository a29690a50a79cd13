// The pass history as the module keeps it: an anchor in every summary that
// sent rules, and a history that cannot be written leaves the pass applied.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <functional>

#include "history/PassHistory.h"
#include "history/Replay.h"
#include "history/Sha256.h"
#include "testkit/SameRules.h"
#include "tests/lifecycle/PolicyTest.h"
#include "tests/store/TestFolder.h"
#include "win/UniqueHandle.h"

using namespace lifecycle;

namespace {

class HistoryTest : public PolicyTest {
protected:
    std::wstring HistoryPath() const { return host.StoredPath().substr(0, host.StoredPath().rfind(L'\\') + 1) + history::kFileName; }

    history::Files Read() const
    {
        history::Files files;
        std::wstring error;
        EXPECT_TRUE(history::ReadFiles(HistoryPath(), files, error)) << testing::PrintToString(error);
        return files;
    }

    std::wstring Anchor() const
    {
        const int at = FindPrefix(texts, L"Policy pass summary: ");
        if (at < 0)
            return L"(no summary)";
        const std::wstring& line = texts[static_cast<size_t>(at)];
        const size_t from = line.find(L", history=");
        return from == std::wstring::npos ? L"(no history field)" : line.substr(from + 10);
    }
};

} // namespace

TEST_F(HistoryTest, SummaryAnchorsTheRecordOfEveryPassThatSent)
{
    Apply(Rules(3));
    Apply(Rules(2));
    const history::Files files = Read();
    ASSERT_EQ(files.current.entries.size(), 2u);
    const history::Line& last = files.current.entries[1];
    EXPECT_EQ(Anchor(), L"2:" + std::wstring(last.hash.begin(), last.hash.begin() + history::kAnchorDigits));
    EXPECT_EQ(last.entry.removalsSent, 1u);
    EXPECT_EQ(last.entry.stored, "saved");
    // Only what the pass changed of the rules in effect: the rule it dropped.
    EXPECT_TRUE(last.entry.added.empty());
    EXPECT_TRUE(last.entry.changed.empty());
    EXPECT_TRUE(SameRules(last.entry.removed, {Rules(3)[2]}));
    EXPECT_EQ(last.entry.changes, 1u);
    EXPECT_TRUE(SameRules(files.current.entries[0].entry.added, Rules(3)));
    history::Anchor anchor;
    const std::wstring anchorText = Anchor();
    ASSERT_TRUE(history::ParseAnchor(std::string(anchorText.begin(), anchorText.end()), anchor));
    EXPECT_TRUE(history::Verify(files, &anchor).intact);
    EXPECT_TRUE(SameRules(history::EffectiveNow(files), Rules(2)));

    Apply({});
    EXPECT_EQ(Anchor(), L"none");
    EXPECT_EQ(Read().current.entries.size(), 2u);
}

// Held by another program or a folder in its place (a full disk is the
// store's test): the pass sends and saves all the same, logs why and says so
// in its summary; the next pass that can write goes on with the chain.
TEST_F(HistoryTest, UnwritableHistoryLeavesThePassApplied)
{
    struct Case {
        const char* label;
        std::function<std::function<void()>(const std::wstring&)> block; // answers the release
        const wchar_t* logged;
    };
    const Case cases[] = {
        {"held",
         [](const std::wstring& path) -> std::function<void()> {
             auto held = std::make_shared<win::UniqueFile>(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                                                         nullptr, OPEN_ALWAYS, 0, nullptr));
             EXPECT_TRUE(*held);
             return [held] { held->reset(); };
         },
         L"Pass history cannot be opened, path="},
        {"a folder",
         [](const std::wstring& path) -> std::function<void()> {
             ::DeleteFileW(path.c_str());
             EXPECT_TRUE(::CreateDirectoryW(path.c_str(), nullptr));
             return [path] { ::RemoveDirectoryW(path.c_str()); };
         },
         L"Pass history cannot be opened, path="},
    };
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        const IgnoreRuleVector policy = Rules(2 + n, L"C:\\Case" + std::to_wstring(n) + L"\\r");
        const std::function<void()> release = c.block(HistoryPath());
        Apply(policy);
        release();
        EXPECT_TRUE(SameRules(host.StoredRules(), policy)) << c.label;
        const auto journal = host.Journal();
        ASSERT_GE(journal.size(), policy.size()) << c.label;
        EXPECT_EQ(journal.back().path, policy.back().fileName) << c.label;
        const int error = FindPrefix(texts, c.logged);
        EXPECT_GE(error, 0) << c.label;
        EXPECT_EQ(Anchor(), L"not written") << c.label;

        Apply(policy);
        EXPECT_EQ(Anchor().rfind(L"not written", 0), std::wstring::npos) << c.label;
        const history::Verdict verdict = history::Verify(Read(), nullptr);
        EXPECT_TRUE(verdict.intact) << c.label << ": " << verdict.reason;
    }
}

// One loaded module sends the same policy again and again, and carries what
// it learnt of the stored file from pass to pass; what each record says of
// the stored file and of the rules in effect is still what the disk holds,
// also after the file was replaced behind the module's back.
TEST_F(HistoryTest, RecordsTellTheDiskAsItIsAcrossPassesOfOneModule)
{
    // In folded path order, as the rules in effect are told.
    IgnoreRuleVector risky = Rules(3, L"C:\\Same\\r");
    risky.insert(risky.begin(), IgnoreRuleItem{L"2", L"C:\\", L"", L"1", L"0", L"0", L"0", L"0", L""});
    const IgnoreRuleVector other = Rules(5, L"C:\\Other\\r");
    const auto checkLast = [&](const char* label, const IgnoreRuleVector& policy) {
        const history::Files files = Read();
        const auto entries = files.Entries();
        ASSERT_FALSE(entries.empty()) << label;
        const history::Entry& last = entries.back()->entry;
        std::string onDisk;
        unsigned long error = 0;
        ASSERT_TRUE(history::Sha256OfFile(host.StoredPath(), onDisk, error)) << label;
        EXPECT_EQ(last.storedSha, onDisk) << label;
        history::Entry inEffect;
        inEffect.kind = history::EntryKind::Base;
        inEffect.inEffect = host.StoredRules();
        history::Replay replay;
        replay.Apply(inEffect);
        EXPECT_EQ(last.set, replay.SetSha()) << label;
        EXPECT_TRUE(SameRules(history::EffectiveNow(files), policy)) << label;
        EXPECT_TRUE(history::Verify(files, nullptr).intact) << label;
        EXPECT_GE(FindPrefix(texts, L"Risky ignore rule ("), 0) << label << ": the review's findings came back";
    };
    Apply(other);
    const std::wstring saved = host.StoredPath() + L".other";
    ASSERT_TRUE(::CopyFileW(host.StoredPath().c_str(), saved.c_str(), FALSE));
    for (const char* label : {"first", "again", "and again"}) {
        Apply(risky);
        checkLast(label, risky);
    }
    // Other bytes of the same rules in its place, a pass that changes
    // nothing, then another policy's file: what the module knew of the file
    // it wrote is of no use for either.
    FILE* file = _wfopen(host.StoredPath().c_str(), L"ab");
    ASSERT_NE(file, nullptr);
    std::fputs("<!-- kept as it was -->\r\n", file);
    std::fclose(file);
    Apply(risky);
    checkLast("the same rules in other bytes", risky);
    ASSERT_TRUE(::CopyFileW(saved.c_str(), host.StoredPath().c_str(), FALSE));
    Apply(risky);
    checkLast("after the file was replaced", risky);
    Apply(risky);
    checkLast("once more", risky);
}
