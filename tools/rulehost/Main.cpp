// rulehost: plays the plug-in host (and, for apply, the engine service) for
// an installed AVIgnoreRulePolicy module.
#include <windows.h>

#include <cwchar>
#include <exception>
#include <string>
#include <vector>

#include "tools/rulehost/Commands.h"
#include "tools/rulehost/Console.h"
#include "tools/rulehost/Install.h"
#include "tools/rulehost/Json.h"
#include "tools/rulehost/ModuleVersion.h"
#include "store/Utf8.h"

namespace rulehost {
namespace {

const Command* const kCommands[] = {&kApplyCommand, &kWithdrawCommand, &kPlanCommand, &kShowCommand,
                                    &kJournalCommand, &kReviewCommand, &kHistoryCommand, &kVerifyCommand, &kStatusCommand};

std::wstring ProgramHelp()
{
    std::wstring text =
        L"usage: rulehost [--install DIR] <command> [options]\n"
        L"       rulehost <command> --help\n"
        L"\n"
        L"Drives the AVIgnoreRulePolicy module installed in DIR the way its plug-in host\n"
        L"does, through its plug-in table, and shows what it did.\n"
        L"\n"
        L"commands:\n";
    for (const Command* command : kCommands)
        text += L"  " + std::wstring(command->name) + std::wstring(10 - std::wcslen(command->name), L' ') +
                command->summary + L"\n";
    text += L"\n"
            L"options:\n"
            L"  --install DIR  the module's folder: AVIgnoreRulePolicy.dll, IgnoreRuleFile.xml\n"
            L"                 and AntiVirus\\ with the engine. Default: " + DefaultInstallText() + L"\n"
            L"                 " + DefaultInstallDir() + L"\n"
            L"  --help         this text, or a command's own\n"
            L"  --version      rulehost's version and the file version of the module in DIR\n"
            L"\n"
            L"A path that starts with '/' names a file of the machine running Wine.\n"
            L"Output is UTF-8.\n"
            L"With --json, every command writes one JSON document to stdout, a failure's\n"
            L"too (its exit code and message), and its text to stderr.\n"
            L"Exit codes: 0 success; 1 the module cannot be loaded or refused the policy,\n"
            L"or rulehost failed unexpectedly;\n"
            L"2 a policy or stored file that cannot be read or parsed, DIR is no install\n"
            L"folder (missing, a file, or without what the command needs), or bad usage;\n"
            L"3 review found critical or high risks; 4 apply or withdraw: the pass did not\n"
            L"complete; 5 apply or withdraw: the pass completed but the stored policy could\n"
            L"not be saved; status: 4 the last pass was cut short (or none is recorded), 5 it\n"
            L"completed but could not save; 6 verify, history or status found the history\n"
            L"not intact; 7 verify or history: not known, before the history kept; 8 status\n"
            L"found the stored file or the record of the policy in flight changed since the\n"
            L"history's last entry.\n"
            L"\"rulehost COMMAND --help\" gives each command's own.\n";
    return text;
}

// The tool's own version and the file version of the module it would load,
// so that a support call can tell which build of each is in front of it.
int PrintVersion(const Install& install)
{
    const std::wstring module = install.ModulePath();
    std::wstring moduleVersion = L"not found";
    if (FileExists(module)) {
        const std::wstring version = FileVersionOf(module);
        moduleVersion = version.empty() ? L"no version resource" : L"file version " + version;
    }
    Out(L"rulehost " + std::wstring(L"" AVIRP_VERSION) + L"\n" + L"module " + module + L": " + moduleVersion + L"\n");
    return EXIT_OK;
}

const Command* FindCommand(const std::wstring& name)
{
    for (const Command* command : kCommands) {
        if (name == command->name)
            return command;
    }
    return nullptr;
}

// The command a run named, for the document that tells of its failure.
std::wstring g_commandName;

// A run with --json that fails before its document answers with one: the
// exit code and what it wrote to stderr, which it still writes there.
void WriteErrorDocument(int exitCode)
{
    std::wstring message = ErrorText();
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
        message.pop_back();
    JsonWriter json;
    json.BeginDocument(g_commandName).Key(L"exitCode").Number(exitCode);
    json.Key(L"error").BeginObject().Key(L"message").String(message).EndObject().EndObject();
    OutDocument(json.Text());
}

int Run(std::vector<std::wstring> words)
{
    for (const std::wstring& word : words) {
        if (word == L"--json")
            SetJsonMode(true);
    }
    ArgList args(std::move(words));
    const std::optional<std::wstring> installDir = args.TakeValue(L"--install", L"");
    const bool help = args.TakeFlag(L"--help") | args.TakeFlag(L"-h");
    const bool version = args.TakeFlag(L"--version");
    if (installDir && installDir->empty())
        throw UsageError{L"--install needs a folder", L""};
    const std::wstring name = args.TakeFirst();
    if (version && name.empty() && !help)
        return PrintVersion(MakeInstall(installDir.value_or(L"")));
    if (name.empty()) {
        if (help) {
            Out(ProgramHelp());
            return EXIT_OK;
        }
        throw UsageError{L"no command given", L""};
    }
    if (name == L"help") {
        const Command* command = FindCommand(args.TakeFirst());
        Out(command ? command->help : ProgramHelp());
        return EXIT_OK;
    }
    const Command* command = FindCommand(name);
    g_commandName = command ? name : L"";
    if (!command)
        throw UsageError{L"unknown command '" + name + L"'", L""};
    if (help) {
        Out(command->help);
        return EXIT_OK;
    }
    if (version)
        throw UsageError{L"--version takes no command", L""};
    const Install install = MakeInstall(installDir.value_or(L""));
    const std::wstring missing = MissingFromInstall(install, command->needs | (installDir ? unsigned{kNeedsFolder} : 0u));
    if (!missing.empty()) {
        Err(L"rulehost: " + missing + L"\n");
        return EXIT_BAD_INPUT;
    }
    return command->run(install, args);
}

} // namespace
} // namespace rulehost

int wmain(int argc, wchar_t** argv)
{
    using namespace rulehost;
    const ConsoleSession console;
    int exitCode = EXIT_FAILED;
    try {
        exitCode = Run(std::vector<std::wstring>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        Err(L"rulehost: " + error.text + L"\n");
        Err(error.command.empty() ? L"Try 'rulehost --help'.\n"
                                  : L"Try 'rulehost " + error.command + L" --help'.\n");
        exitCode = EXIT_BAD_INPUT;
    } catch (const std::exception& error) {
        Err(L"rulehost: " + store::FromUtf8(error.what()) + L"\n");
    } catch (...) {
        Err(L"rulehost: unexpected failure\n");
    }
    if (JsonMode() && !DocumentWritten() && exitCode != EXIT_OK) {
        try {
            WriteErrorDocument(exitCode);
        } catch (...) {
            // Out of memory for the document: the text on stderr stays.
        }
    }
    return exitCode;
}
