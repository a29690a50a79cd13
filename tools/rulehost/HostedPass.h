#pragma once
// One policy through the module as its host sends it (load, create, set the
// bus, open, the policy, close, release), the engine's readiness played
// beside it, and how the pass ended, told from the module's summary line.
// apply and withdraw are this pass with different policies.
#include <string>

#include "policy/IgnoreRule.h"
#include "standins/host/PassEnds.h"
#include "tools/rulehost/CommandLine.h"
#include "tools/rulehost/Install.h"

namespace rulehost {

enum class Ready { Now, After, Never };

struct PassOptions {
    Ready ready = Ready::Now;
    unsigned long readyAfterMs = 0;
    unsigned long timeoutMs = 60000;
    bool verbose = false;
    bool json = false;           // the pass as one document (see the README)
    const wchar_t* command = L""; // whose pass it is, for the document
};

// --ready, --timeout, --verbose and --json; throws UsageError.
PassOptions TakePassOptions(ArgList& args, const wchar_t* command);

// What the summary says the pass was: "Applied POLICY (N rules)", say.
struct PassLabel {
    std::wstring done; // the first line's start, before " through MODULE"
    std::wstring what; // the policy's name in messages
};

// The exit code: EXIT_OK, or the code that says why the pass did not do
// what was asked.
int RunHostedPass(const Install& install, const IgnoreRuleVector& rules, const PassOptions& options,
                  const PassLabel& label);

// The pass's document for --json: what was sent, how the pass ended and its
// anchor in the history, all from the summary line; nulls when there was no
// pass or it gave no summary (it did not end in time).
void WritePassDocument(const PassOptions& options, const std::wstring& what,
                       const testhost::PassSummaryLine* summary, int code);

} // namespace rulehost
