// Sequences of policies played through the module's plan with a simulated
// engine and files, cut short at every point: after each pass that sends
// every record, the engine holds exactly that pass's policy.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_set>

#include "standins/host/FakeParam.h"
#include "standins/host/RuleDiff.h"
#include "tests/recovery/SimulatedPass.h"

using namespace simulated;

namespace {

IgnoreRuleItem Rule(const std::wstring& path, const wchar_t* addRule, const wchar_t* fileMon)
{
    return testhost::MakeRule(L"2", path, L"", fileMon, L"0", L"0", L"0", addRule);
}

std::string Expectation(const World& world, const IgnoreRuleVector& policy)
{
    return testmodel::Compare(world.engine, policy).Describe();
}

const char* const kHeld = "the engine holds exactly the policy\n";

} // namespace

// The stored policy names P only as a removal rule; a pass adding P is cut
// after sending it; a pass naming P only as a removal rule with other
// fields is cut at each of its points; a pass without P then completes.
TEST(PassSimulationTest, CutRecoveringPassKeepsWhatTheCutPassBeforeItSent)
{
    const IgnoreRuleVector a = {Rule(L"C:\\Data\\P", L"1", L"1")};
    const IgnoreRuleVector b = {Rule(L"C:\\Data\\P", L"0", L"1")};
    const IgnoreRuleVector c = {Rule(L"c:\\data\\p", L"1", L"0")};
    const IgnoreRuleVector d = {Rule(L"C:\\Data\\Q", L"0", L"1")};

    World start;
    Object first = Open(start.disk);
    Pass(first, start, a, PassEnd::Completed);
    Object second = Open(start.disk);
    ASSERT_EQ(CutPoints(second, b), 4u) << "before the record, before P, after P, after the stored write";
    Pass(second, start, b, PassEnd::Cut, 2);
    ASSERT_EQ(start.engine.Rules().size(), 1u) << "B's P reached the engine";
    ASSERT_TRUE(start.disk.record);

    const Object third = Open(start.disk);
    const size_t points = CutPoints(third, c);
    for (size_t point = 0; point < points + 1; ++point) {
        // The last round: C's save fails and its process ends.
        const bool saveFails = point == points;
        SCOPED_TRACE(saveFails ? std::string("C's save fails") : "C cut at point " + std::to_string(point));
        World world = start;
        Object object = third;
        Pass(object, world, c, saveFails ? PassEnd::SaveFailed : PassEnd::Cut, point);
        // B's P may be in the engine until a pass completes.
        ASSERT_TRUE(world.disk.record);
        const auto isP = [&](const IgnoreRuleItem& rule) { return testhost::RuleDifference({rule}, b).empty(); };
        EXPECT_TRUE(std::any_of(world.disk.record->begin(), world.disk.record->end(), isP))
            << "the record " << Describe(*world.disk.record) << " lacks B's P";
        Object last = Open(world.disk);
        Pass(last, world, d, PassEnd::Completed);
        EXPECT_EQ(Expectation(world, d), kHeld);
        EXPECT_FALSE(world.disk.record) << "the completed pass removes the record";
    }
}

namespace {

// The rules a policy of the small scope draws from: per path, AddRule "0"
// and "1", the path in other letter case with other fields, with AddRule
// "2" and "1", and, as a scope asks, a rule of the path that the engine's
// record cannot carry, or the removals "01" and " 1" that only the engine
// reads as such.
IgnoreRuleVector Variants(const std::wstring& path, bool withOverlong, bool withEngineRemovals)
{
    std::wstring other = path;
    for (wchar_t& ch : other) {
        if ((ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z'))
            ch ^= 0x20;
    }
    IgnoreRuleVector variants = {Rule(path, L"0", L"1"), Rule(path, L"1", L"1"), Rule(other, L"2", L"0"),
                                 Rule(other, L"1", L"0")};
    if (withEngineRemovals) {
        variants.push_back(Rule(path, L"01", L"0"));
        variants.push_back(Rule(other, L" 1", L"1"));
    }
    if (withOverlong)
        variants.push_back(testhost::MakeRule(L"1", path, std::wstring(260, L'e'), L"1"));
    return variants;
}

// Every single rule, a path twice (a rule, then its removal in other case,
// and the other way round), and every pair of one rule per path.
std::vector<IgnoreRuleVector> Policies(const std::vector<std::wstring>& paths, bool withOverlong,
                                       bool withEngineRemovals)
{
    std::vector<IgnoreRuleVector> all;
    std::vector<IgnoreRuleVector> variants;
    for (const std::wstring& path : paths)
        variants.push_back(Variants(path, withOverlong, withEngineRemovals));
    for (const IgnoreRuleVector& ofPath : variants) {
        for (const IgnoreRuleItem& rule : ofPath)
            all.push_back({rule});
        all.push_back({ofPath[0], ofPath[3]});
        all.push_back({ofPath[3], ofPath[0]});
    }
    for (size_t i = 0; i < variants.size(); ++i) {
        for (size_t j = i + 1; j < variants.size(); ++j) {
            for (const IgnoreRuleItem& x : variants[i]) {
                for (const IgnoreRuleItem& y : variants[j])
                    all.push_back({x, y});
            }
        }
    }
    return all;
}

// States are told apart by a short key: each rule by its place among the
// rules of the scope, each engine entry by the rule it was made of.
class Keys {
public:
    explicit Keys(const std::vector<IgnoreRuleVector>& policies)
    {
        for (const IgnoreRuleVector& policy : policies) {
            for (const IgnoreRuleItem& rule : policy) {
                if (Find(rule) == kNone) {
                    m_rules.push_back(rule);
                    m_entries.push_back(testmodel::ExpectedEngineRule(rule));
                }
            }
        }
    }

    std::string Of(const World& world, const Object* object) const
    {
        std::string key;
        const Disk& disk = world.disk;
        Append(key, disk.stored ? 'S' : 's', disk.stored ? &*disk.stored : nullptr);
        Append(key, disk.record ? 'R' : 'r', disk.record ? &*disk.record : nullptr);
        key += 'E';
        for (const auto& [path, held] : world.engine.Rules())
            key += static_cast<char>(Find(held));
        if (object) {
            key += object->recordLeft ? 'L' : 'l';
            key += object->localUnsaved ? 'U' : 'u';
            Append(key, 'o', &object->local);
            Append(key, 'p', &object->pending);
        }
        return key;
    }

private:
    static constexpr size_t kNone = 0xFF;

    size_t Find(const IgnoreRuleItem& rule) const
    {
        for (size_t i = 0; i < m_rules.size(); ++i) {
            const IgnoreRuleItem& known = m_rules[i];
            if (known.fileName == rule.fileName && known.addRule == rule.addRule &&
                std::all_of(std::begin(kIgnoreRuleFields), std::end(kIgnoreRuleFields),
                            [&](const IgnoreRuleField& field) { return known.*field.member == rule.*field.member; }))
                return i;
        }
        return kNone;
    }
    size_t Find(const testmodel::EngineRule& held) const
    {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const testmodel::EngineRule& e = m_entries[i];
            if (e.path == held.path && e.fileExtCon == held.fileExtCon && e.fileType == held.fileType &&
                e.modType == held.modType)
                return i;
        }
        return kNone;
    }
    void Append(std::string& key, char tag, const IgnoreRuleVector* rules) const
    {
        key += tag;
        if (!rules)
            return;
        for (const IgnoreRuleItem& rule : *rules)
            key += static_cast<char>(Find(rule));
        key += '.';
    }

    IgnoreRuleVector m_rules;
    std::vector<testmodel::EngineRule> m_entries;
};

struct Scope {
    std::vector<std::wstring> paths;
    size_t passes;
    bool withOverlong;       // each path also has a rule the engine's record cannot carry
    bool withEngineRemovals; // and removals spelled "01" and " 1"
};

struct Tally {
    size_t states = 0;
    size_t passes = 0; // each way a pass can end counted once: completed, save failed, every cut
    size_t failures = 0;
    std::vector<std::string> shown; // the first failures in full
};

// One pass of a sequence, for a failure message.
struct Step {
    size_t policy;
    bool sameObject;
    PassEnd end;
    size_t cutPoint;
};

struct State {
    World world;
    std::optional<Object> object; // one whose save failed lives on
    std::vector<Step> trail;      // how it was first reached
};

constexpr size_t kFailuresShown = 3;

class Explorer {
public:
    explicit Explorer(const Scope& scope) : m_policies(Policies(scope.paths, scope.withOverlong, scope.withEngineRemovals)), m_keys(m_policies) {}

    size_t PolicyCount() const { return m_policies.size(); }

    // Every sequence of `passes` policies from an empty install, each pass
    // but the last cut at every point or failing its save, explored once per
    // distinct state of files, engine and surviving object. (Threads do not
    // help: under Wine they queue for the one heap.)
    Tally Run(size_t passes)
    {
        Tally total;
        std::unordered_set<std::string> seen;
        std::vector<State> level(1);
        seen.insert(m_keys.Of(level.front().world, nullptr));
        for (size_t depth = 0; depth < passes && !level.empty(); ++depth) {
            const bool last = depth + 1 == passes;
            std::vector<State> next;
            for (const State& from : level)
                Expand(from, last ? nullptr : &next, seen, total);
            level = std::move(next);
        }
        return total;
    }

private:
    std::string Story(const std::vector<Step>& trail) const
    {
        std::string text;
        for (const Step& s : trail)
            text += std::string("  ") + (s.sameObject ? "same object, " : "") + "policy " +
                    Describe(m_policies[s.policy]) +
                    (s.end == PassEnd::Completed    ? " completed"
                     : s.end == PassEnd::SaveFailed ? " failed its save"
                                                    : " cut at point " + std::to_string(s.cutPoint)) +
                    "\n";
        return text;
    }

    // Plays every pass from `from`; the states not seen before go to `next`
    // (none after the last pass).
    void Expand(const State& from, std::vector<State>* next, std::unordered_set<std::string>& seen,
                Tally& tally) const
    {
        const auto reach = [&](const World& world, const Object* object, const Step& step) {
            if (!next || !seen.insert(m_keys.Of(world, object)).second)
                return;
            State state{world, std::nullopt, from.trail};
            state.trail.push_back(step);
            if (object)
                state.object = *object;
            next->push_back(std::move(state));
        };
        const auto check = [&](const World& world, const Step& step, bool recordMayStay) {
            const testmodel::ModelDifference held = testmodel::Compare(world.engine, m_policies[step.policy]);
            const bool recordLeft = !recordMayStay && world.disk.record;
            if (held.Empty() && !recordLeft)
                return true;
            if (++tally.failures <= kFailuresShown) {
                std::vector<Step> trail = from.trail;
                trail.push_back(step);
                tally.shown.push_back("after\n" + Story(trail) + held.Describe() +
                                           (recordLeft ? "and the record is still there\n" : ""));
            }
            return false;
        };

        ++tally.states;
        std::vector<Object> objects = {Open(from.world.disk)};
        if (from.object)
            objects.push_back(*from.object);
        for (size_t o = 0; o < objects.size(); ++o) {
            for (size_t p = 0; p < m_policies.size(); ++p) {
                Step step{p, o == 1, PassEnd::Cut, 0};
                World world = from.world;
                Object object = objects[o];
                const PassObserver observer = {
                    [&](size_t point, const World& cut) {
                        ++tally.passes;
                        step.cutPoint = point;
                        reach(cut, nullptr, step);
                    },
                    [&](const World& failed, const Object& living) {
                        ++tally.passes;
                        Step saveFailed = step;
                        saveFailed.end = PassEnd::SaveFailed;
                        if (check(failed, saveFailed, true))
                            reach(failed, &living, saveFailed);
                    },
                };
                PassShowingCuts(object, world, m_policies[p], observer);
                ++tally.passes;
                step.end = PassEnd::Completed;
                if (check(world, step, false))
                    reach(world, nullptr, step);
            }
        }
    }

    const std::vector<IgnoreRuleVector> m_policies;
    const Keys m_keys;
};

} // namespace

TEST(PassSimulationTest, EveryCutOfEverySmallSequenceLeavesTheNextCompletedPolicy)
{
    const Scope scopes[] = {
        {{L"C:\\P", L"d:\\q"}, 4, true, false},
        {{L"C:\\P", L"d:\\q", L"E:\\R"}, 3, false, false},
        {{L"C:\\P", L"d:\\q"}, 4, false, true},
    };
    for (const Scope& scope : scopes) {
        const auto started = std::chrono::steady_clock::now();
        Explorer explorer(scope);
        const Tally tally = explorer.Run(scope.passes);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("%zu paths, %zu passes in a row, %zu policies: %zu states explored, %zu passes played, %.1f s\n",
                    scope.paths.size(), scope.passes, explorer.PolicyCount(), tally.states, tally.passes, seconds);
        for (const std::string& failure : tally.shown)
            ADD_FAILURE() << failure;
        EXPECT_EQ(tally.failures, 0u);
    }
}
