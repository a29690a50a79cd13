#include "bench/PassSteps.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

#include "bench/DebugOutputMeter.h"
#include "history/PassHistory.h"
#include "history/Sha256.h"
#include "policy/PassPlan.h"
#include "policy/PolicyParam.h"
#include "policy/RuleLists.h"
#include "review/Review.h"
#include "service/ApplyRules.h"
#include "service/SvrSdkLoader.h"
#include "standins/engine/InstallFolder.h"
#include "standins/host/HostCodes.h"
#include "standins/host/LeanParam.h"
#include "store/PassMutex.h"
#include "store/PolicyFiles.h"
#include "win/UniqueHandle.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

class StepClock {
public:
    explicit StepClock(std::vector<PassStep>& steps) : m_steps(steps) { Restart(); }
    void Step(const char* name, bool history = false)
    {
        const Clock::time_point now = Clock::now();
        const DebugOutputTime output = ReadDebugOutputMeter();
        PassStep step{name};
        step.ms = std::chrono::duration<double, std::milli>(now - m_start).count();
        step.withoutDebugMs = step.ms - (output.ms - m_output.ms);
        step.outputs = output.calls - m_output.calls;
        step.history = history;
        m_steps.push_back(step);
        Restart();
    }

private:
    void Restart()
    {
        m_output = ReadDebugOutputMeter();
        m_start = Clock::now();
    }
    std::vector<PassStep>& m_steps;
    Clock::time_point m_start;
    DebugOutputTime m_output;
};

} // namespace

const char* CadenceName(Cadence cadence) noexcept
{
    switch (cadence) {
    case Cadence::First: return "first";
    case Cadence::Same: return "same";
    case Cadence::Change: return "change";
    }
    return "?";
}

IgnoreRuleVector CadencePolicy(const IgnoreRuleVector& rules, Cadence cadence)
{
    IgnoreRuleVector policy(rules);
    if (cadence != Cadence::Change)
        return policy;
    for (size_t i = 0; i < policy.size(); i += 100) {
        IgnoreRuleItem& rule = policy[i];
        rule.hips = rule.hips == L"1" ? L"0" : L"1";
        rule.remark += L" (changed)";
    }
    return policy;
}

std::vector<PassStep> StepPass(const std::wstring& dir, const IgnoreRuleVector& policy)
{
    // As the policy object and its worker take them (plugin/PolicyPass.cpp).
    testhost::LeanParam param(testhost::kPolicy, policy);
    std::vector<PassStep> steps;
    StepClock clock(steps);
    store::PolicyFiles files(dir);
    clock.Step("create");
    IgnoreRuleVector received;
    ReadPolicyParam(&param, received);
    clock.Step("read");
    win::UniqueModule library;
    IAVService* service = nullptr;
    LoadSvrSDK(dir, library, service);
    clock.Step("load");
    const review::RuleReview review = files.Review(received);
    clock.Step("review");
    review::LogReview(received, review);
    clock.Step("review log");
    win::UniqueHandle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    store::PassLock lock;
    store::EnterPass(lock, files.StoredPath(), stop.get());
    files.ReadAgainIfChanged();
    const std::wstring historyPath = history::PathFor(files.StoredPath());
    const history::Paths paths{historyPath, files.StoredPath(), files.RecordPath()};
    history::AccountForCutShort(paths, files.RecordReadable(), files.StoredRules(), files.InFlightRules());
    clock.Step("lock");
    const PassInput input = files.InputFor(received);
    PassPlan plan = PlanPass(input);
    LogStoredRemovals(plan.StoredRemovals());
    LogInFlightRemovals(plan.RecordRemovals(), input.inFlight.size());
    const size_t removals = plan.storedRemovals + plan.recordRemovals;
    clock.Step("plan");
    history::PassFacts facts;
    if (plan.changed) {
        history::Sha256 printed;
        const store::RecordMade made = files.RecordPolicyInFlight(plan.record, [&printed](const char* data, size_t size) {
            printed.Add(data, size);
        });
        if (made == store::RecordMade::Written)
            facts.recordSha = printed.Hex();
    }
    clock.Step("record");
    facts.received = received.size();
    facts.removalsFound = removals;
    facts.applied = SetIgnoreRulePolicy(service, plan.sends, removals);
    facts.changed = plan.changed;
    clock.Step("send");
    const history::PassChange change =
        history::ChangeOfPass(historyPath, files.StoredRules(), plan.sends, facts.applied, files.StoredSetSha());
    files.NoteStoredSetSha(change.storedSet);
    clock.Step("history change", true);
    if (plan.changed) {
        history::Sha256 printed;
        facts.saved = files.AdoptNewPolicy(received, [&printed](const char* data, size_t size) {
            printed.Add(data, size);
        });
        if (facts.saved)
            files.NoteStoredFileSha(printed.Hex());
    }
    clock.Step("store");
    facts.storedSha = files.StoredFileSha();
    history::AccountForPass(paths, files.RecordReadable(), facts, change, removals, review);
    clock.Step("history account", true);
    if (facts.saved)
        files.DropCoveredRecord();
    files.NoteFilesOnDisk();
    clock.Step("drop record");
    library.reset();
    clock.Step("unload");
    return steps;
}

std::vector<PassStep> StepCadence(Cadence cadence, const IgnoreRuleVector& held)
{
    engine::InstallFolder install;
    install.WriteVersionIni(L"5.0.1");
    engine::EngineSettings settings;
    settings.delayMs = 0;
    settings.journal = false;
    install.AddEngine(L"5.0.1", engine::EngineBuild::Exported, settings);
    if (cadence != Cadence::First) {
        StepPass(install.Dir(), held);
        StepPass(install.Dir(), held);
    }
    return StepPass(install.Dir(), CadencePolicy(held, cadence));
}

double HistoryShare(const std::vector<PassStep>& steps) noexcept
{
    double all = 0;
    double history = 0;
    for (const PassStep& step : steps) {
        all += step.ms;
        if (step.history)
            history += step.ms;
    }
    return all > 0 ? history / all : 0;
}

} // namespace bench
