#pragma once
// The tool's commands. Each answers the process's exit code.
#include "tools/rulehost/CommandLine.h"
#include "tools/rulehost/Install.h"

namespace rulehost {

enum : int {
    EXIT_OK = 0,
    EXIT_FAILED = 1,   // the module failed, refused, or cannot be loaded
    EXIT_BAD_INPUT = 2, // a file that cannot be read or parsed, or bad usage
    EXIT_RISKY = 3,     // review: some findings are critical or high
    EXIT_BROKEN = 4,    // verify: the history is not intact, or fails against the anchor
    EXIT_NOT_APPLIED = 5, // status: no pass recorded, or the last one was cut short or not saved
};

struct Command {
    const wchar_t* name;
    const wchar_t* summary; // one line for the program's --help
    const wchar_t* help;    // the command's --help
    int (*run)(const Install& install, ArgList& args);
};

extern const Command kApplyCommand;
extern const Command kPlanCommand;
extern const Command kShowCommand;
extern const Command kJournalCommand;
extern const Command kReviewCommand;
extern const Command kHistoryCommand;
extern const Command kVerifyCommand;
extern const Command kStatusCommand;

} // namespace rulehost
