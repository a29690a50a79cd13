#pragma once
// The tool's commands. Each answers the process's exit code.
#include "tools/rulehost/CommandLine.h"
#include "tools/rulehost/Install.h"

namespace rulehost {

enum : int {
    EXIT_OK = 0,
    EXIT_FAILED = 1,        // the module refused, or cannot be loaded
    EXIT_BAD_INPUT = 2,     // a file that cannot be read or parsed, no install folder, or bad usage
    EXIT_RISKY = 3,         // review: some findings are critical or high
    EXIT_NOT_COMPLETED = 4, // apply, withdraw: the pass stopped, was abandoned or did not end in time
    EXIT_NOT_SAVED = 5,     // apply, withdraw: the pass completed, the stored file was not saved
    EXIT_NOT_INTACT = 6,    // verify, history, status: the history is not intact, or not as the anchor says
    EXIT_NOT_KNOWN = 7,     // verify, history: the anchor or the instant lies before the history kept
    EXIT_DRIFTED = 8,       // status: the stored file or the record differs from the history's last entry
};

struct Command {
    const wchar_t* name;
    const wchar_t* summary; // one line for the program's --help
    const wchar_t* help;    // the command's --help
    int (*run)(const Install& install, ArgList& args);
    // What of the install folder it cannot do without (InstallNeeds); checked
    // before it runs. A folder named with --install is always checked.
    unsigned needs = kNeedsNothing;
};

extern const Command kApplyCommand;
extern const Command kPlanCommand;
extern const Command kShowCommand;
extern const Command kJournalCommand;
extern const Command kReviewCommand;
extern const Command kWithdrawCommand;
extern const Command kHistoryCommand;
extern const Command kVerifyCommand;
extern const Command kStatusCommand;

} // namespace rulehost
