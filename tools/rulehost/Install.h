#pragma once
// Where the module lives and what lies around it, as the module itself sees
// it: its folder, the stored policy beside it, the engine below it.
#include <string>

#include "standins/host/HostCodes.h"

namespace rulehost {

struct Install {
    std::wstring dir; // absolute, with a trailing backslash

    std::wstring ModulePath() const { return dir + L"AVIgnoreRulePolicy.dll"; }
    std::wstring StoredPath() const { return dir + testhost::kStoredFileName; }
    // The record of a policy in flight that a cut-short pass left.
    std::wstring PendingPath() const { return dir + testhost::kRecordFileName; }
    // The account of every pass; the generation before it has ".1" added.
    std::wstring HistoryPath() const { return dir + L"IgnoreRuleFile.history"; }
    std::wstring EngineDir() const { return dir + L"AntiVirus\\"; }
};

// The demo install that scripts/demo.sh makes in the build tree; for a
// released rulehost, which names no build folder, the folder it lies in.
std::wstring DefaultInstallDir();
// What the default install is, for the help text.
std::wstring DefaultInstallText();

// A path as the user typed it, made absolute. One that starts with '/' names
// a file of the machine that runs Wine and gets its Windows name.
std::wstring HostPath(const std::wstring& typed);

Install MakeInstall(const std::wstring& typedDir);

// The engine's version folder found the way the module finds it: the version
// file first, then the engine's registry value. Empty when neither names one.
std::wstring EngineVersionDir(const Install& install);

bool FileExists(const std::wstring& path);

enum InstallNeeds : unsigned {
    kNeedsNothing = 0,
    kNeedsFolder = 1, // the folder itself
    kNeedsModule = 2 | kNeedsFolder, // AVIgnoreRulePolicy.dll in it
    kNeedsEngine = 4 | kNeedsFolder, // its engine folder, AntiVirus in it
};

// Empty when the install has all of `needs`; otherwise what is missing, with
// the folder named, so that a mistyped folder is never taken for a new one.
std::wstring MissingFromInstall(const Install& install, unsigned needs);

} // namespace rulehost
