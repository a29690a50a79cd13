// The steps of one pass of a first policy, called one by one on this thread
// through the module's own libraries, in the pass's order, each timed with and without the time
// spent inside its debug-output calls: where the road's time goes beside
// what the floor also spends. Prints figures.
//
//   bench_pass_steps [rules]     default 100000
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>

#include "bench/BenchRules.h"
#include "bench/DebugOutputMeter.h"
#include "history/PassHistory.h"
#include "policy/PassPlan.h"
#include "policy/PolicyParam.h"
#include "policy/RuleLists.h"
#include "review/Review.h"
#include "service/ApplyRules.h"
#include "service/SvrSdkLoader.h"
#include "standins/engine/InstallFolder.h"
#include "standins/host/HostCodes.h"
#include "standins/host/LeanParam.h"
#include "store/StoredFile.h"
#include "store/PassMutex.h"
#include "store/InFlightRecord.h"
#include "win/UniqueHandle.h"
namespace {

using Clock = std::chrono::steady_clock;

class StepClock {
public:
    StepClock() { Restart(); }
    void Step(const char* what, int rules)
    {
        const Clock::time_point now = Clock::now();
        const bench::DebugOutputTime output = bench::ReadDebugOutputMeter();
        const double ms = std::chrono::duration<double, std::milli>(now - m_start).count();
        const double without = ms - (output.ms - m_output.ms);
        std::printf("%-12s %10.1f %12.1f %10.2f %8ld\n", what, ms, without, without * 1000 / rules,
                    output.calls - m_output.calls);
        Restart();
    }

private:
    void Restart()
    {
        m_output = bench::ReadDebugOutputMeter();
        m_start = Clock::now();
    }
    Clock::time_point m_start;
    bench::DebugOutputTime m_output;
};

} // namespace

int main(int argc, char** argv)
{
    const int rules = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    if (!bench::MeterDebugOutput(::GetModuleHandleW(nullptr))) {
        std::fprintf(stderr, "bench_pass_steps: cannot meter the debug output\n");
        return 1;
    }
    bench::ResetDebugOutputMeter(::GetCurrentThreadId());
    const IgnoreRuleVector policy = bench::RealisticRules(rules);
    testhost::LeanParam param(testhost::kPolicy, policy);
    engine::InstallFolder install;
    install.WriteVersionIni(L"5.0.1");
    engine::EngineSettings settings;
    settings.delayMs = 0;
    settings.journal = false;
    install.AddEngine(L"5.0.1", engine::EngineBuild::Exported, settings);

    std::printf("one pass of a first policy of %d rules, step by step\n", rules);
    std::printf("%-12s %10s %12s %10s %8s\n", "step", "ms", "w/o debug ms", "us/rule", "outputs");
    StepClock clock;
    IgnoreRuleVector received;
    ReadPolicyParam(&param, received);
    clock.Step("read", rules);
    win::UniqueModule library;
    IAVService* service = nullptr;
    LoadSvrSDK(install.Dir(), library, service);
    clock.Step("load", rules);
    const review::RuleReview review = review::ReviewReceived(received);
    clock.Step("review", rules);
    review::LogReview(received, review);
    clock.Step("review log", rules);
    const std::wstring stored = install.Dir() + L"IgnoreRuleFile.xml";
    const std::wstring pending = install.Dir() + store::kInFlightRecordName;
    const std::wstring history = history::PathFor(stored);
    win::UniqueHandle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    store::PassLock lock;
    store::EnterPass(lock, stored, stop.get());
    clock.Step("lock", rules);
    const IgnoreRuleVector local, inFlight;
    const PassPlan plan = PlanPass(PassInput{local, received, inFlight, false, false});
    clock.Step("plan", rules);
    store::WriteInFlightRecord(pending, plan.record);
    clock.Step("record", rules);
    history::PassFacts pass;
    pass.received = received.size();
    pass.applied = SetIgnoreRulePolicy(service, plan.sends, 0);
    clock.Step("send", rules);
    store::WriteStoredFile(stored, received);
    pass.changed = true;
    pass.saved = true;
    clock.Step("store", rules);
    const history::PassChange change = history::ChangeOfPass(history, local, plan.sends, pass.applied);
    history::AccountForPass(history::Paths{history, stored, pending}, true, pass, change, 0, review);
    clock.Step("history", rules);
    store::RemoveInFlightRecord(pending);
    clock.Step("drop record", rules);
    return 0;
}
