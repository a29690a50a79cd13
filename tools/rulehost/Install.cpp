#include "tools/rulehost/Install.h"

#include <windows.h>

#include "standins/engine/InstallFolder.h"
#include "service/SvrSdkLoader.h"
#include "store/Utf8.h"

#ifndef AVIRP_DEMO_INSTALL
#error "the build names the demo install folder"
#endif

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

std::wstring DefaultInstallDir()
{
    return engine::WindowsPath(AVIRP_DEMO_INSTALL);
}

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

bool FileExists(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace rulehost
