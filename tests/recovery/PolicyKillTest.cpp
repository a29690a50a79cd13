#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "history/PassHistory.h"
#include "history/Sha256.h"
#include "policy/PassPlan.h"
#include "standins/engine/CallCounter.h"
#include "standins/engine/InstallFolder.h"
#include "standins/host/HostCodes.h"
#include "standins/host/RuleDiff.h"
#include "store/StoredFile.h"
#include "testkit/EngineModel.h"
#include "testkit/JournalTail.h"
#include "tests/recovery/KillLanding.h"
#include "tests/recovery/RandomPolicies.h"
#include "tests/recovery/RuleHostChild.h"
#include "tests/store/TestFolder.h"
#include "win/UniqueHandle.h"

#ifndef AVIRP_MODULE
#error "the build names the module's file"
#endif

using namespace recovery;
using Clock = std::chrono::steady_clock;

namespace {

constexpr wchar_t kVersion[] = L"5.0.1";
constexpr uint32_t kEngineDelayMs = 2;
// The engine's first command of a process waits this long before it arrives:
// the window for a kill after the record and before the first engine call.
constexpr uint32_t kFirstCallDelayMs = 12;
constexpr size_t kKillsWanted = 150;
constexpr size_t kKillsRequired = 100;
// Against a child that always ends before its kill.
constexpr size_t kMostAttempts = 600;
constexpr DWORD kPassTimeoutMs = 120000;
constexpr size_t kFailuresShown = 3;
constexpr size_t kFewestPerAimedLanding = 8;
constexpr size_t kFewestRecoveringKills = 25;
constexpr size_t kFewestRecoveringBeforeSending = 3;

const PolicyShape kShape = {3000, 60, 150, 230};

unsigned Seed()
{
    if (const char* fixed = std::getenv("AVIRP_KILL_SEED"))
        return static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
    return static_cast<unsigned>(Clock::now().time_since_epoch().count());
}

// The module's folder with the version file and the stand-in engine, which
// counts its calls; the policies the children apply lie outside it.
class KillInstall {
public:
    KillInstall()
    {
        engine::InstallFolder::CopyIn(engine::WindowsPath(AVIRP_MODULE), Dir() + L"AVIgnoreRulePolicy.dll");
        m_install.WriteVersionIni(kVersion);
        engine::EngineSettings settings;
        settings.delayMs = kEngineDelayMs;
        settings.firstCallDelayMs = kFirstCallDelayMs;
        settings.callCounter = m_counter.Name();
        m_install.AddEngine(kVersion, engine::EngineBuild::Exported, settings);
        engine::InstallFolder::MakeFolders(m_install.Root() + L"policies\\");
    }

    const std::wstring& Dir() const { return m_install.Dir(); }
    std::wstring StoredPath() const { return Dir() + testhost::kStoredFileName; }
    std::wstring PendingPath() const { return Dir() + testhost::kRecordFileName; }
    std::wstring HistoryPath() const { return Dir() + history::kFileName; }
    std::wstring JournalPath() const { return m_install.VersionDir(kVersion) + engine::JOURNAL_FILE_NAME; }
    std::wstring PolicyPath(size_t n) const
    {
        return m_install.Root() + L"policies\\policy-" + std::to_wstring(n) + L".xml";
    }
    engine::CallCounter& Counter() { return m_counter; }

private:
    engine::InstallFolder m_install;
    engine::CallCounter m_counter;
};

bool AnyFile(const std::wstring& pattern)
{
    WIN32_FIND_DATAW found;
    const win::UniqueFind find(::FindFirstFileW(pattern.c_str(), &found));
    return static_cast<bool>(find);
}

// What a writer of `target` in process `pid` leaves while it writes.
std::wstring LeftoverPattern(const std::wstring& target, DWORD pid)
{
    return target + L".tmp-" + std::to_wstring(pid) + L"-*";
}

IgnoreRuleVector LoadIfPresent(const std::wstring& path)
{
    IgnoreRuleVector rules;
    if (storetest::Exists(path))
        store::LoadRuleFile(path, rules, nullptr);
    return rules;
}

// The calls a whole pass makes, for aiming only (what the engine ends up
// holding is judged from the journal, never from the plan): the module's own
// plan for an object that finds these files.
size_t ForeseenCalls(const IgnoreRuleVector& stored, const IgnoreRuleVector& pending, bool pendingLeft,
                     const IgnoreRuleVector& policy)
{
    return PlanPass(PassInput{stored, policy, pending, pendingLeft, false}).sends.size();
}

// The rules of a record of the policy in flight that the history does not
// account for yet: the next pass must account for them as a pass cut short.
// A record the last one names is accounted for only beside the stored file
// it names too: a pass that brought the same rules again wrote the same
// bytes, and may have saved its policy before it was killed.
bool UnaccountedRecord(const KillInstall& install, IgnoreRuleVector& rules)
{
    std::string sha;
    unsigned long error = 0;
    if (!history::Sha256OfFile(install.PendingPath(), sha, error))
        return false;
    std::string storedSha;
    if (!history::Sha256OfFile(install.StoredPath(), storedSha, error))
        storedSha = "none";
    history::Files files;
    std::wstring why;
    if (!history::ReadFiles(install.HistoryPath(), files, why))
        return false;
    const auto entries = files.Entries();
    if (!entries.empty() && entries.back()->entry.pendingSha == sha && entries.back()->entry.storedSha == storedSha)
        return false;
    rules = LoadIfPresent(install.PendingPath());
    return true;
}

void SpinFor(std::chrono::microseconds span)
{
    const auto until = Clock::now() + span;
    while (Clock::now() < until) {
    }
}

enum class Aim {
    BeforeFirstCall,
    InCall,
    BetweenCalls,
    PendingWrite,
    StoredWrite,
    AfterSending,
    AfterStoring,
    Anytime,
    Count
};

const char* AimName(Aim aim)
{
    switch (aim) {
    case Aim::BeforeFirstCall:
        return "after the record, before any call";
    case Aim::InCall:
        return "inside an engine call";
    case Aim::BetweenCalls:
        return "between engine calls";
    case Aim::PendingWrite:
        return "inside the pending file's write";
    case Aim::StoredWrite:
        return "inside the stored file's write";
    case Aim::AfterSending:
        return "right after the last call";
    case Aim::AfterStoring:
        return "right after the stored file's write";
    case Aim::Anytime:
        return "at a random time";
    case Aim::Count:
        break;
    }
    return "?";
}

// The landing an aim is for; Count for none.
Landing AimedLanding(Aim aim)
{
    switch (aim) {
    case Aim::BeforeFirstCall:
        return Landing::BeforeSending;
    case Aim::InCall:
        return Landing::InCall;
    case Aim::BetweenCalls:
        return Landing::BetweenCalls;
    case Aim::PendingWrite:
        return Landing::PendingWrite;
    case Aim::StoredWrite:
        return Landing::StoredWrite;
    case Aim::AfterSending:
        return Landing::AfterSending;
    case Aim::AfterStoring:
        return Landing::AfterStoring;
    default:
        return Landing::Count;
    }
}

struct Target {
    Aim aim;
    LONG call;                     // the call from which on the aim counts
    std::chrono::microseconds lag; // spun between the moment found and the kill
};

// Waits for the aimed moment and kills the child then; false when the child
// ended first. Waiting never outlasts the deadline: then it kills at once.
bool KillAt(RuleHostChild& child, const Target& target, const KillInstall& install, engine::CallCounter& counter)
{
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    const std::wstring pendingLeftover = LeftoverPattern(install.PendingPath(), child.Pid());
    const std::wstring storedLeftover = LeftoverPattern(install.StoredPath(), child.Pid());
    bool storing = false;
    bool recording = false;
    // Asking whether the child ended costs a server call: not on every turn
    // of the loops that watch the counts.
    for (unsigned turn = 0;; ++turn) {
        bool reached = false;
        const engine::CallCounts calls = counter.Read();
        switch (target.aim) {
        case Aim::BeforeFirstCall:
            // The record's replacement seen and then gone, or no record
            // written at all: the first call is then waiting to arrive.
            if (!recording)
                recording = AnyFile(pendingLeftover);
            reached = (recording && !AnyFile(pendingLeftover)) || calls.entered > 0;
            break;
        case Aim::InCall:
            reached = calls.entered >= target.call && calls.entered > calls.returned;
            break;
        case Aim::BetweenCalls:
        case Aim::AfterSending:
            reached = calls.entered >= target.call && calls.entered == calls.returned;
            break;
        case Aim::PendingWrite:
            reached = AnyFile(pendingLeftover);
            break;
        case Aim::StoredWrite:
            reached = AnyFile(storedLeftover);
            break;
        case Aim::AfterStoring:
            // Its replacement seen and then gone: renamed over the file.
            if (!storing)
                storing = AnyFile(storedLeftover);
            else
                reached = !AnyFile(storedLeftover);
            break;
        case Aim::Anytime:
        case Aim::Count:
            reached = true;
            break;
        }
        if (reached)
            break;
        const bool fileAim = target.aim == Aim::PendingWrite || target.aim == Aim::StoredWrite ||
                             target.aim == Aim::AfterStoring || target.aim == Aim::BeforeFirstCall;
        if ((fileAim || turn % 64 == 0) && child.HasEnded())
            return false;
        if (Clock::now() > deadline)
            break;
    }
    if (target.lag.count() > 0)
        SpinFor(target.lag);
    return child.Kill();
}

struct AimTally {
    size_t tried = 0;
    size_t killed = 0;
    size_t asAimed = 0;
};

class PolicyKillTest : public ::testing::Test {
protected:
    // One failure is reported in full; after the first few only counted,
    // since stale rules stay and every later pass would repeat them.
    void Fail(int round, const std::string& what)
    {
        if (++m_failures <= kFailuresShown)
            ADD_FAILURE() << "round " << round << ", seed " << m_seed << " (AVIRP_KILL_SEED replays it): " << what;
        if (m_firstFailedRound < 0) {
            m_firstFailedRound = round;
            m_killsBeforeFailure = m_kills;
            m_passesBeforeFailure = m_passes;
        }
    }

    unsigned m_seed = Seed();
    size_t m_failures = 0;
    int m_firstFailedRound = -1;
    size_t m_kills = 0;
    size_t m_passes = 0;
    size_t m_killsBeforeFailure = 0;
    size_t m_passesBeforeFailure = 0;
};

} // namespace

// Children apply a sequence of random policies and are killed at chosen
// moments, some while they recover from an earlier kill. After every pass
// that ran to its end, the engine must hold exactly that pass's policy: no
// rule a killed pass left behind, none missing.
TEST_F(PolicyKillTest, EngineHoldsExactlyTheLastCompletedPolicy)
{
    std::printf("seed %u (AVIRP_KILL_SEED repeats its policies)\n", m_seed);
    // Policies draw from a generator of their own: a seed gives the same
    // sequence of policies whatever the timing made of the kills before.
    std::mt19937 policyRandom(m_seed);
    std::mt19937 random(m_seed ^ 0x9E3779B9u);
    KillInstall install;
    engine::CallCounter& counter = install.Counter();
    testmodel::JournalTail journal(install.JournalPath());
    testmodel::EngineModel model;
    RandomPolicies policies(policyRandom, kShape);
    LandingTable landings;
    // By aim, for fresh [0] and recovering [1] passes.
    AimTally aims[static_cast<size_t>(Aim::Count)][2];

    size_t policyFiles = 0;
    size_t endedFirst = 0;
    size_t recoveringPasses = 0;
    long long callsMade = 0;
    long long completedMicros = 0;
    size_t completedPasses = 0;
    auto lastPass = std::chrono::microseconds(1000000);

    // What the module writes twice per changed pass, written here once to see its size and time.
    {
        const IgnoreRuleVector sample = policies.Next();
        const std::wstring path = install.PolicyPath(policyFiles++);
        const auto started = Clock::now();
        ASSERT_TRUE(store::WriteStoredFile(path, sample));
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
        std::printf("a policy file of %zu rules: %lu bytes, written in %lld us; engine delay %u ms per call\n",
                    sample.size(), static_cast<unsigned long>(data.nFileSizeLow),
                    static_cast<long long>(took.count()), static_cast<unsigned>(kEngineDelayMs));
    }

    // Folds in what the last child sent; answers how many of its policy's
    // rules it sent: the most that its last commands were, in order, the
    // first rules of the policy (the removals before them name other paths).
    const auto takeJournal = [&](const IgnoreRuleVector& policy) -> size_t {
        const std::vector<engine::JournalEntry> entries = journal.ReadNew();
        for (const engine::JournalEntry& entry : entries)
            model.Apply(entry);
        const auto sentAsLast = [&](size_t count) {
            const size_t from = entries.size() - count;
            for (size_t i = 0; i < count; ++i) {
                const engine::JournalEntry expected = testmodel::ExpectedEntry(policy[i]);
                const engine::JournalEntry& entry = entries[from + i];
                if (!entry.hasRecord || entry.path != expected.path || entry.msgType != expected.msgType)
                    return false;
            }
            return true;
        };
        for (size_t count = std::min(entries.size(), policy.size()); count > 0; --count) {
            if (sentAsLast(count))
                return count;
        }
        return size_t(0);
    };
    // What happened to the children of the round, for a failure message.
    std::string history;
    size_t cutsAccounted = 0;
    // After a completed pass the history is intact and replays to exactly
    // what the engine holds; a record it found unaccounted for stands in it
    // as a pass cut short, just before the pass's own record.
    const auto checkHistory = [&](int round, const bool cutDue, const IgnoreRuleVector& cutRules, const char* which,
                                  const std::string& story) {
        history::Files files;
        std::wstring error;
        if (!history::ReadFiles(install.HistoryPath(), files, error)) {
            Fail(round, std::string(which) + ": the history cannot be read" + story);
            return;
        }
        const history::Verdict verdict = history::Verify(files, nullptr);
        if (!verdict.intact)
            Fail(round, std::string(which) + ": the history is not intact: " + verdict.reason + story);
        const testmodel::ModelDifference replayed = testmodel::Compare(model, history::EffectiveNow(files));
        if (!replayed.Empty())
            Fail(round, std::string(which) + ": the history's replay against the engine: " + replayed.Describe() + story);
        const auto entries = files.Entries();
        if (entries.empty() || !history::IsPass(entries.back()->entry.kind)) {
            Fail(round, std::string(which) + ": the history does not end with the pass" + story);
            return;
        }
        if (!cutDue)
            return;
        ++cutsAccounted;
        // A generation may begin between the two; its entry changes nothing.
        size_t at = entries.size() - 1;
        while (at > 0 && entries[at - 1]->entry.kind == history::EntryKind::Generation)
            --at;
        const history::Line* cut = at > 0 ? entries[at - 1] : nullptr;
        if (!cut || cut->entry.kind != history::EntryKind::CutShort)
            Fail(round, std::string(which) + ": the pass cut short before it is not in the history" + story);
        else if (const std::string left = testhost::RuleDifference(cut->entry.left, cutRules); !left.empty())
            Fail(round, std::string(which) + ": the cut-short record names other rules than its record: " + left + story);
    };
    const auto checkCompleted = [&](int round, const IgnoreRuleVector& policy, DWORD exitCode, DWORD pid,
                                    const char* which, bool cutDue, const IgnoreRuleVector& cutRules) {
        const std::string story = "\nthe round's passes:\n" + history;
        if (exitCode != 0) {
            Fail(round, std::string(which) + " ended with exit code " + std::to_string(exitCode) + story);
            return;
        }
        const testmodel::ModelDifference difference = testmodel::Compare(model, policy);
        if (!difference.Empty())
            Fail(round, std::string(which) + " of " + std::to_string(policy.size()) + " rules, after " +
                            std::to_string(m_kills) + " kills: " + difference.Describe() + story);
        if (const std::string stored = testhost::RuleDifference(LoadIfPresent(install.StoredPath()), policy);
            !stored.empty())
            Fail(round, std::string(which) + ": the stored file does not hold its policy: " + stored + story);
        if (storetest::Exists(install.PendingPath()))
            Fail(round, std::string(which) + ": the pending file is still there" + story);
        // A killed writer's leftover goes with the next write of its file; a
        // pass that writes no record leaves a pending one, never read.
        if (AnyFile(install.StoredPath() + L".tmp-*") || AnyFile(LeftoverPattern(install.PendingPath(), pid)))
            Fail(round, std::string(which) + ": a replacement file is still there" + story);
        checkHistory(round, cutDue, cutRules, which, story);
    };
    const auto tell = [&](const std::string& line) { history += "  " + line + "\n"; };

    const auto started = Clock::now();
    // One deck for fresh passes and one for recovering passes, so that the
    // passes that began with a record get every aim too.
    std::vector<Aim> aimDecks[2];
    size_t attempts = 0;
    for (int round = 0; m_kills < kKillsWanted && attempts < kMostAttempts; ++round) {
        const int chainDraw = std::uniform_int_distribution<int>(0, 99)(random);
        const int chain = chainDraw < 40 ? 1 : chainDraw < 75 ? 2 : 3;
        IgnoreRuleVector lastKilled;
        history.clear();
        for (int link = 0; link < chain; ++link) {
            const IgnoreRuleVector policy = policies.Next();
            const std::wstring policyPath = install.PolicyPath(policyFiles++);
            ASSERT_TRUE(store::WriteStoredFile(policyPath, policy)) << "seed " << m_seed;
            const bool recovering = storetest::Exists(install.PendingPath());
            recoveringPasses += recovering;
            IgnoreRuleVector cutRules;
            const bool cutDue = recovering && UnaccountedRecord(install, cutRules);
            const size_t foreseen = ForeseenCalls(LoadIfPresent(install.StoredPath()),
                                                  LoadIfPresent(install.PendingPath()), recovering, policy);

            // Dealt from a shuffled deck, so that every aim gets its share.
            std::vector<Aim>& aimDeck = aimDecks[recovering ? 1 : 0];
            if (aimDeck.empty()) {
                for (int i = 0; i < static_cast<int>(Aim::Count); ++i)
                    aimDeck.push_back(static_cast<Aim>(i));
                std::shuffle(aimDeck.begin(), aimDeck.end(), random);
            }
            Target target;
            target.aim = aimDeck.back();
            aimDeck.pop_back();
            target.call = std::uniform_int_distribution<LONG>(1, static_cast<LONG>(foreseen))(random);
            target.lag = std::chrono::microseconds(0);
            if (target.aim == Aim::BeforeFirstCall)
                target.lag = std::chrono::microseconds(
                    std::uniform_int_distribution<long>(0, kFirstCallDelayMs * 500)(random));
            if (target.aim == Aim::InCall)
                target.lag = std::chrono::microseconds(
                    std::uniform_int_distribution<long>(0, kEngineDelayMs * 750)(random));
            if (target.aim == Aim::AfterSending) {
                target.call = static_cast<LONG>(foreseen);
                target.lag = std::chrono::microseconds(std::uniform_int_distribution<long>(0, 3000)(random));
            }
            if (target.aim == Aim::Anytime)
                target.lag = std::chrono::microseconds(
                    std::uniform_int_distribution<long long>(0, lastPass.count())(random));

            counter.Reset();
            RuleHostChild child(install.Dir(), policyPath);
            ++attempts;
            ++m_passes;
            AimTally& aim = aims[static_cast<size_t>(target.aim)][recovering ? 1 : 0];
            ++aim.tried;
            const bool killed = KillAt(child, target, install, counter);
            // The child is gone: its counts stay as they are now.
            const engine::CallCounts calls = counter.Read();
            callsMade += calls.entered;
            const size_t rulesSent = takeJournal(policy);
            const std::string passLine = std::string(recovering ? "recovering " : "") + "pass of " +
                                         std::to_string(policy.size()) + " rules, aimed " + AimName(target.aim) +
                                         ", " + std::to_string(calls.entered) + " calls of " +
                                         std::to_string(foreseen) + " foreseen, " + std::to_string(rulesSent) +
                                         " rules sent";
            if (!killed) {
                tell(passLine + ": ended before its kill");
                ++endedFirst;
                checkCompleted(round, policy, child.WaitForExit(0), child.Pid(), "a pass that ended before its kill",
                               cutDue, cutRules);
                continue;
            }
            KillEvidence evidence;
            evidence.pendingLeftover = AnyFile(LeftoverPattern(install.PendingPath(), child.Pid()));
            evidence.storedLeftover = AnyFile(LeftoverPattern(install.StoredPath(), child.Pid()));
            evidence.calls = calls;
            evidence.rulesSent = rulesSent;
            evidence.policyRules = policy.size();
            evidence.storedHoldsPolicy = testhost::RuleDifference(LoadIfPresent(install.StoredPath()), policy).empty();
            evidence.pendingLeft = storetest::Exists(install.PendingPath());
            const Landing landing = Classify(evidence);
            tell(passLine + ": killed " + LandingName(landing));
            landings.Add(landing, recovering);
            ++aim.killed;
            aim.asAimed += landing == AimedLanding(target.aim);
            ++m_kills;
            lastKilled = policy;
        }

        // A host that saw its apply fail may send the same policy again.
        const bool retryDrawn = std::bernoulli_distribution(0.2)(random);
        const bool retry = retryDrawn && !lastKilled.empty();
        IgnoreRuleVector policy = policies.Next();
        if (retry)
            policy = lastKilled;
        const std::wstring policyPath = install.PolicyPath(policyFiles++);
        ASSERT_TRUE(store::WriteStoredFile(policyPath, policy)) << "seed " << m_seed;
        const bool recovering = storetest::Exists(install.PendingPath());
        recoveringPasses += recovering;
        IgnoreRuleVector cutRules;
        const bool cutDue = recovering && UnaccountedRecord(install, cutRules);
        tell(std::string(recovering ? "recovering " : "") + "pass of " + std::to_string(policy.size()) +
             (retry ? " rules, the last killed policy again" : " rules") + ", run to its end");
        counter.Reset();
        const auto passStarted = Clock::now();
        RuleHostChild child(install.Dir(), policyPath);
        ++m_passes;
        const DWORD exitCode = child.WaitForExit(kPassTimeoutMs);
        lastPass = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - passStarted);
        completedMicros += lastPass.count();
        ++completedPasses;
        callsMade += counter.Read().entered;
        takeJournal(policy);
        checkCompleted(round, policy, exitCode, child.Pid(),
                       retry ? "the pass retrying the killed policy" : "the pass after the kills", cutDue, cutRules);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

    std::printf("%zu kills in %zu passes (%zu began with a pending file), %zu ended before their kill; %.1f s, "
                "a completed pass %lld ms on average, %lld engine calls in all\n",
                m_kills, m_passes, recoveringPasses, endedFirst, seconds,
                completedPasses ? completedMicros / 1000 / static_cast<long long>(completedPasses) : 0LL, callsMade);
    std::printf("%s", landings.Format().c_str());
    std::printf("  %-34s %21s   %21s\n", "", "fresh passes", "recovering passes");
    std::printf("  %-34s %7s %6s %8s   %7s %6s %8s\n", "aimed", "tried", "killed", "as aimed", "tried", "killed",
                "as aimed");
    for (size_t i = 0; i < static_cast<size_t>(Aim::Count); ++i)
        std::printf("  %-34s %7zu %6zu %8zu   %7zu %6zu %8zu\n", AimName(static_cast<Aim>(i)), aims[i][0].tried,
                    aims[i][0].killed, aims[i][0].asAimed, aims[i][1].tried, aims[i][1].killed, aims[i][1].asAimed);
    if (m_firstFailedRound >= 0)
        std::printf("first mismatch in round %d, after %zu kills and %zu passes; %zu checks failed\n",
                    m_firstFailedRound, m_killsBeforeFailure, m_passesBeforeFailure, m_failures);

    std::printf("the history: intact and replaying to the engine after every completed pass; %zu passes cut short "
                "accounted for by a completed pass\n", cutsAccounted);

    EXPECT_GE(m_kills, kKillsRequired);
    EXPECT_GT(cutsAccounted, 0u) << "seed " << m_seed;
    EXPECT_EQ(m_failures, 0u) << "seed " << m_seed;
    // Each of these took 19 or more of 150 kills in every measured run;
    // kills of recovering passes were 58 and 62, 8 and 9 of them before the
    // first engine call.
    for (Landing landing : {Landing::BeforeSending, Landing::PendingWrite, Landing::InCall, Landing::BetweenCalls,
                            Landing::StoredWrite})
        EXPECT_GE(landings.Count(landing), kFewestPerAimedLanding) << LandingName(landing) << ", seed " << m_seed;
    EXPECT_GE(landings.Total(true), kFewestRecoveringKills) << "seed " << m_seed;
    EXPECT_GE(landings.Count(Landing::BeforeSending, true), kFewestRecoveringBeforeSending) << "seed " << m_seed;
}

// A withdraw is a pass like any other: killed inside its engine calls, the
// next withdraw still leaves the engine without any rule the module put
// there and the stored file naming only removals, and a later policy starts
// clean.
TEST_F(PolicyKillTest, AWithdrawKilledIsMendedByTheNextOne)
{
    std::mt19937 random(m_seed);
    KillInstall install;
    engine::CallCounter& counter = install.Counter();
    testmodel::JournalTail journal(install.JournalPath());
    testmodel::EngineModel model;
    RandomPolicies policies(random, kShape);
    size_t files = 0;
    const auto apply = [&](const IgnoreRuleVector& policy) {
        const std::wstring path = install.PolicyPath(files++);
        ASSERT_TRUE(store::WriteStoredFile(path, policy));
        RuleHostChild child(install.Dir(), path);
        ASSERT_EQ(child.WaitForExit(kPassTimeoutMs), 0u);
    };
    const std::vector<std::wstring> withdraw = {L"withdraw"};

    const IgnoreRuleVector first = policies.Next();
    bool killed = false;
    for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
        apply(first);
        const LONG calls = static_cast<LONG>(first.size());
        counter.Reset();
        RuleHostChild child(install.Dir(), withdraw);
        killed = KillAt(child, Target{Aim::InCall, calls / 2, std::chrono::microseconds(0)}, install, counter);
    }
    ASSERT_TRUE(killed) << "every withdraw ended before its kill";
    ASSERT_TRUE(storetest::Exists(install.PendingPath())) << "a withdraw killed in its engine calls left no record";

    RuleHostChild again(install.Dir(), withdraw);
    ASSERT_EQ(again.WaitForExit(kPassTimeoutMs), 0u);
    model.Apply(journal.ReadNew());
    EXPECT_TRUE(model.Rules().empty()) << model.Rules().size() << " paths stay in the engine";
    const IgnoreRuleVector stored = LoadIfPresent(install.StoredPath());
    EXPECT_FALSE(stored.empty());
    EXPECT_TRUE(std::all_of(stored.begin(), stored.end(), [](const IgnoreRuleItem& rule) { return rule.addRule == L"1"; }))
        << "the stored file names a rule that is no removal";
    EXPECT_FALSE(storetest::Exists(install.PendingPath())) << "the record is left";

    const IgnoreRuleVector later = policies.Next();
    apply(later);
    model.Apply(journal.ReadNew());
    const testmodel::ModelDifference difference = testmodel::Compare(model, later);
    EXPECT_TRUE(difference.Empty()) << difference.Describe();
}
