// The steps of one pass in each cadence, called one by one on this thread
// through the module's own libraries, in the pass's order, each timed with
// and without the time spent inside its debug-output calls: where the
// road's time goes beside what the floor also spends. An install that holds
// a policy has seen it in two passes of this process before the one timed,
// as it has once a management side sends it again. Prints figures.
//
//   bench_pass_steps [rules]     default 100000
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench/BenchRules.h"
#include "bench/DebugOutputMeter.h"
#include "bench/PassSteps.h"

int main(int argc, char** argv)
{
    const int rules = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    if (!bench::MeterDebugOutput(::GetModuleHandleW(nullptr))) {
        std::fprintf(stderr, "bench_pass_steps: cannot meter the debug output\n");
        return 1;
    }
    bench::ResetDebugOutputMeter(::GetCurrentThreadId());
    const IgnoreRuleVector held = bench::RealisticRules(rules);
    for (const bench::Cadence cadence : bench::kCadences) {
        const std::vector<bench::PassStep> steps = bench::StepCadence(cadence, held);
        std::printf("one pass of %d rules, cadence=%s, step by step\n", rules, bench::CadenceName(cadence));
        std::printf("%-16s %10s %12s %10s %8s\n", "step", "ms", "w/o debug ms", "us/rule", "outputs");
        double total = 0;
        for (const bench::PassStep& step : steps) {
            std::printf("%-16s %10.1f %12.1f %10.2f %8ld\n", step.name, step.ms, step.withoutDebugMs,
                        step.withoutDebugMs * 1000 / rules, step.outputs);
            total += step.ms;
        }
        std::printf("%-16s %10.1f   history share %.3f\n\n", "all", total, bench::HistoryShare(steps));
    }
    return 0;
}
