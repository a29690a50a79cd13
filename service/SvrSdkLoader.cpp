#include "service/SvrSdkLoader.h"

#include <windows.h>
#include <shlwapi.h>

#include "base/Log.h"
#include "base/OutsideText.h"
#include "base/LongPath.h"
#include "service/ProfileText.h"

namespace {

constexpr wchar_t kVersionKey[] = L"SoftWare\\KTA\\KTASd";
constexpr wchar_t kVersionValue[] = L"Version";

std::wstring ReadVersionFile(const std::wstring& versionFile)
{
    constexpr size_t kVersionUnits = 260;
    // Below MAX_PATH the system's own reader answers, as it always has; from
    // there on it answers nothing, and the module's reader takes over.
    if (versionFile.size() >= MAX_PATH)
        return ReadProfileText(versionFile, L"version", L"softver", kVersionUnits);
    wchar_t buffer[kVersionUnits] = {};
    ::GetPrivateProfileStringW(L"version", L"softver", L"", buffer, kVersionUnits, versionFile.c_str());
    return std::wstring(buffer);
}

} // namespace

// The version text goes straight into the library path, so anything that
// could lead out of the engine's folder is refused: a separator, a drive or
// stream colon, or a relative folder name.
bool IsVersionFolderName(const std::wstring& version)
{
    if (version == L"." || version == L"..")
        return false;
    return version.find_first_of(L"\\/:") == std::wstring::npos;
}

std::wstring FindEngineVersion(const std::wstring& engineDir)
{
    std::wstring version = ReadVersionFile(engineDir + L"version.ini");
    if (version.empty() || !::PathFileExistsW(LongPathName(engineDir + version).c_str()))
        ReadRegString(kVersionKey, kVersionValue, version);
    return version;
}

int LoadSvrSDK(const std::wstring& moduleDir, win::UniqueModule& sdkModule, IAVService*& service)
{
    // Without the module's folder every path below is relative: the profile
    // reader would look in the Windows folder and the loader along the
    // search path, so nothing is read or loaded.
    if (moduleDir.empty()) {
        LogMessage(LOG_LEVEL_ERROR, L"Module folder unknown, SvrSDK.dll not loaded");
        return 0;
    }

    const std::wstring engineDir = moduleDir + L"AntiVirus\\";
    const std::wstring version = FindEngineVersion(engineDir);

    // Without a version the path would name the engine's folder itself
    // ("AntiVirus\\SvrSDK.dll"), which holds no engine: the load could only
    // fail with a code that does not say why.
    if (version.empty()) {
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"No engine version found: none in %s (section version, key softver), none in the "
                              L"registry (HKEY_LOCAL_MACHINE\\SoftWare\\KTA\\KTASd, value Version); "
                              L"SvrSDK.dll not loaded",
                              OutsideText(engineDir + L"version.ini").c_str()));
        return 0;
    }
    if (!IsVersionFolderName(version)) {
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"Version text <%s> is not a folder name, SvrSDK.dll not loaded", OutsideText(version).c_str()));
        return 0;
    }

    const std::wstring libraryPath = engineDir + version + L"\\SvrSDK.dll";
    const HMODULE loaded =
        ::LoadLibraryExW(LongPathName(libraryPath).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD error = ::GetLastError();
    sdkModule.reset(loaded);
    if (!sdkModule) {
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Load %s failure, errcode=%u", OutsideText(libraryPath).c_str(), error));
        return 0;
    }

    const auto getService = reinterpret_cast<GetKtaServiceProc>(
        reinterpret_cast<void*>(::GetProcAddress(sdkModule.get(), GET_KTA_SERVICE_NAME)));
    service = getService ? getService() : nullptr;
    if (!service) {
        LogMessage(LOG_LEVEL_ERROR, L"Failure to get a QZ interface");
        return 0;
    }
    return 1;
}
