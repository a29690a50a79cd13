#include "service/SvrSdkLoader.h"

#include <windows.h>
#include <shlwapi.h>

#include "base/Log.h"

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
    wchar_t buffer[260] = {};
    ::GetPrivateProfileStringW(L"version", L"softver", L"", buffer, 260, (engineDir + L"version.ini").c_str());
    std::wstring version(buffer);
    if (version.empty() || !::PathFileExistsW((engineDir + version).c_str()))
        ReadRegString(L"SoftWare\\KTA\\KTASd", L"Version", version);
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

    // An empty version keeps the plain path below (engine folder followed by
    // "\SvrSDK.dll"): it stays inside the engine's folder.
    if (!version.empty() && !IsVersionFolderName(version)) {
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"Version text <%s> is not a folder name, SvrSDK.dll not loaded", version.c_str()));
        return 0;
    }

    const std::wstring libraryPath = engineDir + version + L"\\SvrSDK.dll";
    const HMODULE loaded = ::LoadLibraryExW(libraryPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD error = ::GetLastError();
    sdkModule.reset(loaded);
    if (!sdkModule) {
        LogMessage(LOG_LEVEL_ERROR, FormatText(L"Load %s failure, errcode=%u", libraryPath.c_str(), error));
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
