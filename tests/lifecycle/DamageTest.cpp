// A stored file or record that exists but cannot be read, through the plug-in
// table: what the engine holds afterwards, by the model of its journal, and
// what an admin reads in the log.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "standins/host/RecordingBus.h"
#include "store/StoredFile.h"
#include "testkit/EngineModel.h"
#include "tests/lifecycle/PolicyTest.h"
#include "tests/store/TestFolder.h"
#include "win/UniqueHandle.h"

using namespace lifecycle;
using namespace std::chrono_literals;
using testhost::RecordingBus;

namespace {

constexpr wchar_t kChanged[] = L"Has change in the content of the ignore rule policy!";

IgnoreRuleItem Rule(const std::wstring& path)
{
    return testhost::MakeRule(L"2", path, L"", L"1", L"0", L"0", L"0", L"0", L"r");
}

// Holds a file open without sharing until `after` has passed or it goes.
class FileHolder {
public:
    FileHolder(const std::wstring& path, std::chrono::milliseconds after)
        : m_file(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)),
          m_thread([this, after] {
              std::unique_lock<std::mutex> lock(m_mutex);
              m_wake.wait_for(lock, after, [this] { return m_stop; });
              m_file.reset();
          })
    {
    }
    ~FileHolder()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    bool Held() const { return static_cast<bool>(m_file); }

private:
    win::UniqueFile m_file;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

std::string Utf16WithMark(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The bytes with the text `of` replaced.
std::string Replaced(std::string bytes, const std::string& of, const std::string& with)
{
    const size_t at = bytes.find(of);
    return at == std::string::npos ? bytes : bytes.replace(at, of.size(), with);
}

std::string ReplacedEverywhere(std::string bytes, const std::string& of, const std::string& with)
{
    for (size_t at = bytes.find(of); at != std::string::npos; at = bytes.find(of, at + with.size()))
        bytes.replace(at, of.size(), with);
    return bytes;
}

// Every element broken by a NUL in a value other than its FileName.
std::string NulInEveryFileExt(const std::string& bytes)
{
    return ReplacedEverywhere(bytes, "FileExt=\"\"", std::string("FileExt=\"\0\"", 11));
}

std::string CutInside(const std::string& bytes, const std::string& of)
{
    return bytes.substr(0, bytes.find(of) + of.size() / 2);
}

void GrowPast2GiB(const std::wstring& path)
{
    const win::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size;
    size.QuadPart = (2LL << 30) + 4096;
    ASSERT_TRUE(file && ::SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN) && ::SetEndOfFile(file.get()));
}

// Bare names in `folder` that start with `prefix`.
std::vector<std::wstring> NamesStarting(const std::wstring& folder, const std::wstring& prefix)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const win::UniqueFind find(::FindFirstFileW((folder + prefix + L"*").c_str(), &found));
    if (find) {
        do
            names.push_back(found.cFileName);
        while (::FindNextFileW(find.get(), &found));
    }
    return names;
}

struct DamageCase {
    const char* label;
    // Rewrites the file's bytes; null leaves them.
    std::function<std::string(const std::string&)> damage;
    std::chrono::milliseconds hold{0}; // held without sharing from before the object's creation
    int salvaged = -1;                 // -1: no damage
    std::vector<int> stale;            // indices of the old rules still in the engine afterwards
    bool huge = false;
    bool throughPass = false; // held through the pass as well
};

class DamageTest : public PolicyTest {
protected:
    void RemoveKeptCopies() const
    {
        for (const std::wstring& name : NamesStarting(host.Install().Dir(), L"IgnoreRuleFile."))
            if (name.find(L".damaged-") != std::wstring::npos)
                ::DeleteFileW((host.Install().Dir() + name).c_str());
    }

    // A new object made while the file is damaged or held, one pass of
    // `next`, then the engine against `next`.
    void DamagedStart(const DamageCase& c, const std::wstring& path, const wchar_t* what, const IgnoreRuleVector& old,
                      const IgnoreRuleVector& next)
    {
        const std::string bytes = storetest::ReadBytes(path);
        if (c.damage)
            engine::InstallFolder::WriteBytes(path, c.damage(bytes));
        if (c.huge)
            GrowPast2GiB(path);
        const size_t before = host.Journal().size();
        std::optional<FileHolder> holder;
        if (c.hold > 0ms) {
            holder.emplace(path, c.hold);
            ASSERT_TRUE(holder->Held());
        }
        testhost::PluginObject object = NewObject();
        if (!c.throughPass)
            holder.reset();
        Pass(object, next, true);
        holder.reset();
        EXPECT_EQ(object.Release(), 0);

        const std::wstring damaged = std::wstring(what) + L" is damaged, path=" + path + L": ";
        const std::wstring salvaged = L"Salvaged <" + std::to_wstring(c.salvaged) + L"> rules from " + path;
        if (c.salvaged >= 0) {
            const int line = FindPrefix(texts, damaged);
            ASSERT_GE(line, 0);
            EXPECT_EQ(RecordingBus::Messages()[line].first, 0x80000u);
            const int count = FindPrefix(texts, salvaged);
            ASSERT_GE(count, 0);
            const std::wstring ending = L"; rules it named beyond them may remain in the engine";
            EXPECT_EQ(texts[count].substr(texts[count].size() - ending.size()), ending);
            EXPECT_EQ(NamesStarting(host.Install().Dir(), path.substr(host.Install().Dir().size()) + L".damaged-").size(),
                      1u);
        } else {
            EXPECT_EQ(FindPrefix(texts, damaged), -1);
        }
        if (c.hold > 0ms) {
            EXPECT_GE(FindPrefix(texts, std::wstring(what) + L" is in use by another program, path=" + path), 0);
        }
        EXPECT_EQ(FindMessage(Sent(host.Journal(), before), L"1|"), -1) << "a removal with an empty path";

        testmodel::EngineModel model;
        model.Apply(host.Journal());
        const testmodel::ModelDifference difference = testmodel::Compare(model, next);
        std::vector<std::wstring> stale;
        for (int i : c.stale)
            stale.push_back(old[i].fileName);
        EXPECT_EQ(difference.stale, stale) << difference.Describe();
        EXPECT_TRUE(difference.missing.empty() && difference.wrong.empty()) << difference.Describe();
    }
};

} // namespace

// The stored file of three rules, damaged before a new object reads it; the
// next policy keeps the first and drops the other two.
TEST_F(DamageTest, StoredFileThatCannotBeReadStillHasItsRulesRemoved)
{
    const IgnoreRuleVector old = {Rule(L"C:\\Old\\s0"), Rule(L"C:\\Old\\s1"), Rule(L"C:\\Old\\s2")};
    const IgnoreRuleVector next = {old[0], Rule(L"C:\\New\\n1")};
    const std::vector<DamageCase> cases = {
        {"held a moment", nullptr, 400ms, -1, {}},
        // The pass reads it again, once it is let go.
        {"held past the retry", nullptr, 4000ms, 0, {}},
        {"UTF-16", Utf16WithMark, 0ms, 3, {}},
        // The name read is not the one the engine holds, but the others are.
        {"NUL inside a FileName",
         [](const std::string& b) { return Replaced(b, "Old\\s2", std::string("Ol\0\\s2", 6)); }, 0ms, 3, {2}},
        {"NUL inside every element", NulInEveryFileExt, 0ms, 3, {}},
        {"a repeated attribute in every element",
         [](const std::string& b) { return ReplacedEverywhere(b, "FileExt=\"\"", "FileExt=\"\" FileExt=\"x\""); }, 0ms,
         3, {}},
        {"an attribute without a value in every element",
         [](const std::string& b) { return ReplacedEverywhere(b, "Hips=\"0\"", "Hips"); }, 0ms, 3, {}},
        {"the last value cut by the end of the file",
         [](const std::string& b) { return b.substr(0, b.rfind("Remark=\"r") + 9); }, 0ms, 3, {}},
        {"control bytes, references that do not decode, bytes that are not UTF-8, no end tag",
         [](const std::string& b) {
             const std::string broken = ReplacedEverywhere(b, "Remark=\"r\"", "Remark=\"\x01&bogus;\xFF\xC3(\"");
             return broken.substr(0, broken.rfind("</IgnoreRule>"));
         },
         0ms, 3, {}},
        {"cut in the middle of an item", [](const std::string& b) { return CutInside(b, "C:\\Old\\s2"); }, 0ms, 2, {2}},
        {"garbage over an item",
         [](const std::string& b) { return Replaced(b, "FileName=\"C:\\Old\\s1\"", "\x01\xFE\"<<&&\xC3(=\x7F"); }, 0ms,
         2, {1}},
        {"garbage", [](const std::string&) { return std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16); }, 0ms, 0, {1, 2}},
        {"past 2 GiB", nullptr, 0ms, 3, {}, true},
        {"an item without attributes",
         [](const std::string& b) { return Replaced(b, "</IgnoreRule>", "<item /></IgnoreRule>"); }, 0ms, -1, {}},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.label);
        RemoveKeptCopies();
        Apply(old);
        ASSERT_TRUE(SameRules(host.StoredRules(), old));

        DamagedStart(c, host.StoredPath(), L"The local policy XML file", old, next);
        EXPECT_TRUE(SameRules(host.StoredRules(), next)) << "the next pass rewrites the stored file";
    }
    EXPECT_GE(FindPrefix(texts, L"The local policy XML file holds <1> elements with none of the nine rule attributes; "
                                L"they are no rules, path=" + host.StoredPath()),
              0);
}

// A record of two rules in flight beside a stored file that lacks them, as a
// pass cut short before its save leaves it; the next policy is the stored one.
TEST_F(DamageTest, RecordThatCannotBeReadIsNeverDroppedUnread)
{
    const IgnoreRuleVector stored = {Rule(L"C:\\Kept\\s0"), Rule(L"C:\\Kept\\s1")};
    const IgnoreRuleVector flight = {Rule(L"C:\\InFlight\\p0"), Rule(L"C:\\InFlight\\p1")};
    const std::vector<DamageCase> cases = {
        {"held a moment", nullptr, 400ms, -1, {}},
        {"UTF-16", Utf16WithMark, 0ms, 2, {}},
        {"cut in the middle of an item", [](const std::string& b) { return CutInside(b, "C:\\InFlight\\p1"); }, 0ms, 1,
         {1}},
        {"garbage", [](const std::string&) { return std::string("\0\0\0\0<\0\xFF", 7); }, 0ms, 0, {0, 1}},
        {"NUL inside a FileName",
         [](const std::string& b) { return Replaced(b, "InFlight\\p0", std::string("InFl\0ght\\p0", 11)); }, 0ms, 2,
         {0}},
        {"NUL inside every element", NulInEveryFileExt, 0ms, 2, {}},
        {"past 2 GiB", nullptr, 0ms, 2, {}, true},
        {"rules one level deeper",
         [](const std::string& b) {
             return Replaced(Replaced(b, "<IgnoreRule>", "<IgnoreRule><group>"), "</IgnoreRule>", "</group></IgnoreRule>");
         },
         0ms, 2, {}},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.label);
        RemoveKeptCopies();
        IgnoreRuleVector all = stored;
        all.insert(all.end(), flight.begin(), flight.end());
        Apply(all);
        ASSERT_TRUE(store::WriteStoredFile(host.StoredPath(), stored));
        ASSERT_TRUE(store::WriteStoredFile(host.PendingPath(), flight));

        DamagedStart(c, host.PendingPath(), L"The record of a policy in flight", flight, stored);
        EXPECT_GE(FindMessage(texts, kChanged), 0);
        EXPECT_FALSE(storetest::Exists(host.PendingPath())) << "the pass covered what the record named";
        EXPECT_TRUE(SameRules(host.StoredRules(), stored));
    }
}

// Held past the retry and through the pass, the record stays as it is, and
// the first object that can read it has its rules removed.
TEST_F(DamageTest, RecordHeldPastTheRetryWaitsForAnObjectThatCanReadIt)
{
    const IgnoreRuleVector stored = {Rule(L"C:\\Kept\\s0")};
    const IgnoreRuleVector flight = {Rule(L"C:\\InFlight\\p0"), Rule(L"C:\\InFlight\\p1")};
    Apply({stored[0], flight[0], flight[1]});
    ASSERT_TRUE(store::WriteStoredFile(host.StoredPath(), stored));
    ASSERT_TRUE(store::WriteStoredFile(host.PendingPath(), flight));
    const std::string record = storetest::ReadBytes(host.PendingPath());

    DamagedStart({"held past the retry", nullptr, 30000ms, 0, {0, 1}, false, true}, host.PendingPath(),
                 L"The record of a policy in flight", flight, stored);
    EXPECT_GE(FindPrefix(texts, L"The record of a policy in flight stays until it can be read; no pass replaces or "
                                L"removes it before, path=" + host.PendingPath()),
              0);
    EXPECT_EQ(storetest::ReadBytes(host.PendingPath()), record);

    RemoveKeptCopies();
    DamagedStart({"readable again", nullptr, 0ms, -1, {}}, host.PendingPath(), L"The record of a policy in flight",
                 flight, stored);
    EXPECT_FALSE(storetest::Exists(host.PendingPath()));
}

// A name the stored layout would change is neither sent nor stored, so the
// same policy again is no change and a later one removes nothing wrong.
TEST_F(DamageTest, UnpairedSurrogateLeavesTheRuleOut)
{
    const IgnoreRuleItem good = Rule(L"C:\\Good");
    for (const std::wstring& bad : {std::wstring(L"C:\\Bad\xD800x"), std::wstring(L"C:\\Bad\xDC00"),
                                    std::wstring(L"C:\\Bad\xD83D")}) {
        SCOPED_TRACE(testing::PrintToString(bad));
        IgnoreRuleItem lonely = Rule(bad);
        const size_t before = host.Journal().size();
        Apply({good, lonely});
        EXPECT_EQ(Sent(host.Journal(), before), Expect({good}));
        EXPECT_GE(FindPrefix(texts, L"Rule left out, attribute <FileName> holds an unpaired UTF-16 surrogate"), 0);
        EXPECT_TRUE(SameRules(host.StoredRules(), {good}));
        Apply({good, lonely});
        EXPECT_GE(FindMessage(texts, L"No change in the content of the ignore rule policy!!"), 0);
    }
    IgnoreRuleItem paired = Rule(L"C:\\Smile\xD83D\xDE00");
    Apply({good, paired});
    EXPECT_TRUE(SameRules(host.StoredRules(), {good, paired})) << "a whole pair is kept";
}

// The engine's event name held by another kind of object: the object says
// so when it is made, and refuses every policy without sending anything.
TEST_F(DamageTest, EventNameTakenByAnotherKindOfObject)
{
    host.DropReadyEvent();
    struct Case {
        const char* label;
        std::function<HANDLE()> take;
    };
    const std::vector<Case> cases = {
        {"mutex", [] { return ::CreateMutexW(nullptr, FALSE, L"av_anti_virus_exec_policy"); }},
        {"semaphore", [] { return ::CreateSemaphoreW(nullptr, 0, 1, L"av_anti_virus_exec_policy"); }},
        {"waitable timer", [] { return ::CreateWaitableTimerW(nullptr, TRUE, L"av_anti_virus_exec_policy"); }},
        {"file mapping",
         [] {
             return ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                         L"av_anti_virus_exec_policy");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const win::UniqueHandle taken(c.take());
        ASSERT_TRUE(taken);
        testhost::PluginObject object = NewObject();
        texts = MessageTexts();
        EXPECT_GE(FindMessage(texts, L"Failure to create or open the event av_anti_virus_exec_policy, errcode=6"), 0);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(PolicyHost::SendPolicy(object, Rules(2)), 1);
            EXPECT_EQ(PolicyHost::Exec(object, kClose), 0);
        }
        EXPECT_EQ(object.Release(), 0);
        texts = MessageTexts();
        EXPECT_GE(FindPrefix(texts, L"Policy refused: the event av_anti_virus_exec_policy could not be created or "
                                    L"opened when this object was made"),
                  0);
        EXPECT_EQ(FindMessage(texts, L"Enter CAVIgnoreRulePolicy::PoliceDealFun()..."), -1);
        EXPECT_TRUE(host.Journal().empty());
    }
}

// A file held through one object's pass and let go before that object's
// next pass: the next pass reads it, so that the rules it named leave the
// engine and the stored file is not overwritten unread.
TEST_F(DamageTest, FileHeldThroughAPassIsReadByTheSameObjectsNextPass)
{
    const IgnoreRuleVector stored = {Rule(L"C:\\Kept\\s0"), Rule(L"C:\\Kept\\s1"), Rule(L"C:\\Kept\\s2")};
    const IgnoreRuleVector flight = {Rule(L"C:\\InFlight\\p0"), Rule(L"C:\\InFlight\\p1")};
    IgnoreRuleVector all = stored;
    all.insert(all.end(), flight.begin(), flight.end());
    struct Case {
        const char* label;
        bool record; // the record is held, else the stored file
        IgnoreRuleVector next;
    };
    const std::vector<Case> cases = {
        {"stored file", false, {stored[0], Rule(L"C:\\New\\n1")}},
        {"record", true, stored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RemoveKeptCopies();
        ::DeleteFileW(host.PendingPath().c_str());
        Apply(all);
        ASSERT_TRUE(store::WriteStoredFile(host.StoredPath(), c.record ? stored : all));
        if (c.record) {
            ASSERT_TRUE(store::WriteStoredFile(host.PendingPath(), flight));
        }

        testhost::PluginObject object;
        {
            FileHolder holder(c.record ? host.PendingPath() : host.StoredPath(), 60000ms);
            ASSERT_TRUE(holder.Held());
            object = NewObject();
            Pass(object, c.next, true);
        }
        Pass(object, c.next);
        EXPECT_EQ(object.Release(), 0);

        testmodel::EngineModel model;
        model.Apply(host.Journal());
        const testmodel::ModelDifference difference = testmodel::Compare(model, c.next);
        EXPECT_TRUE(difference.Empty()) << difference.Describe();
        EXPECT_TRUE(SameRules(host.StoredRules(), c.next));
        EXPECT_FALSE(storetest::Exists(host.PendingPath()));
    }
}
