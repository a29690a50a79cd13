#include "tools/rulehost/Install.h"

#include <windows.h>

#include "base/PathFolder.h"
#include "standins/engine/WindowsPath.h"
#include "service/SvrSdkLoader.h"
#include "store/Utf8.h"
#include "tools/rulehost/SystemError.h"

namespace rulehost {
namespace {

std::wstring FullPath(const std::wstring& path)
{
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return path;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return path;
    full.resize(length);
    return full;
}

} // namespace

#ifdef AVIRP_DEMO_INSTALL

std::wstring DefaultInstallDir()
{
    return engine::WindowsPath(AVIRP_DEMO_INSTALL);
}

std::wstring DefaultInstallText()
{
    return L"the demo install\n"
           L"                 that scripts/demo.sh makes in the build tree,";
}

#else

std::wstring DefaultInstallDir()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return L".";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t start = FileNameStart(path);
    return start == 0 ? L"." : path.substr(0, start - 1);
}

std::wstring DefaultInstallText()
{
    return L"the folder that holds\n"
           L"                 rulehost.exe,";
}

#endif

std::wstring HostPath(const std::wstring& typed)
{
    if (!typed.empty() && typed.front() == L'/')
        return FullPath(engine::WindowsPath(store::ToUtf8(typed).c_str()));
    return FullPath(typed);
}

Install MakeInstall(const std::wstring& typedDir)
{
    Install install;
    install.dir = HostPath(typedDir.empty() ? DefaultInstallDir() : typedDir);
    if (install.dir.empty() || install.dir.back() != L'\\')
        install.dir += L'\\';
    return install;
}

std::wstring EngineVersionDir(const Install& install)
{
    const std::wstring version = FindEngineVersion(install.EngineDir());
    if (version.empty() || !IsVersionFolderName(version))
        return std::wstring();
    return install.EngineDir() + version + L"\\";
}

namespace {

enum class Kind { Missing, File, Folder, Unknown };

Kind KindOf(const std::wstring& path, DWORD* error)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *error = ::GetLastError();
        return *error == ERROR_FILE_NOT_FOUND || *error == ERROR_PATH_NOT_FOUND ? Kind::Missing : Kind::Unknown;
    }
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? Kind::Folder : Kind::File;
}

// What is wrong with a path that is not of the kind wanted.
std::wstring Unusable(Kind kind, DWORD error, bool folderWanted)
{
    switch (kind) {
    case Kind::Missing:
        return L" does not exist";
    case Kind::File:
        return folderWanted ? L" is a file, not a folder" : L"";
    case Kind::Folder:
        return folderWanted ? L"" : L" is a folder, not a file";
    case Kind::Unknown:
        break;
    }
    return L" cannot be examined: " + SystemErrorText(error);
}

} // namespace

std::wstring MissingFromInstall(const Install& install, unsigned needs)
{
    if (!(needs & kNeedsFolder))
        return std::wstring();
    const std::wstring folder = L"the install folder " + install.dir;
    DWORD error = 0;
    // Without its trailing backslash: a file named so is no path at all.
    const std::wstring dir = install.dir.substr(0, install.dir.size() - 1);
    if (const Kind kind = KindOf(dir, &error); kind != Kind::Folder)
        return folder + Unusable(kind, error, true);
    if ((needs & kNeedsModule) == kNeedsModule) {
        if (const Kind kind = KindOf(install.ModulePath(), &error); kind != Kind::File)
            return folder + L" holds no module: " + install.ModulePath() + Unusable(kind, error, false);
    }
    if ((needs & kNeedsEngine) == kNeedsEngine) {
        if (const Kind kind = KindOf(install.EngineDir(), &error); kind != Kind::Folder)
            return folder + L" has no engine folder: " + install.EngineDir() + Unusable(kind, error, true);
    }
    return std::wstring();
}

bool FileExists(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace rulehost
