// The stand-in engine library's entry points.
#include <windows.h>

#include <string>

#include "base/PathFolder.h"
#include "standins/engine/EngineService.h"
#include "standins/engine/EngineSettings.h"
#include "standins/engine/Journal.h"

namespace {

HMODULE g_hInstance = nullptr;
DWORD g_threadStartDelayMs = 0;

std::wstring OwnFolder()
{
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = ::GetModuleFileNameW(g_hInstance, path, static_cast<DWORD>(std::size(path)));
    return FolderOf(std::wstring(path, length));
}

// Proof of loading for tests that must show a library was never loaded:
// one line per process that attached, written before anything else runs.
void MarkAttached() noexcept
{
    try {
        engine::AppendToFile(OwnFolder() + engine::ATTACH_FILE_NAME,
                             "pid=" + std::to_string(::GetCurrentProcessId()) + "\n");
    } catch (...) {
    }
}

} // namespace

extern "C" IAVService* __cdecl GetKtaService()
{
    try {
        const std::wstring folder = OwnFolder();
        const engine::EngineSettings settings = engine::ReadEngineSettings(folder + engine::SETTINGS_FILE_NAME);
        if (settings.noService)
            return nullptr;
        // One object per load, kept as long as the library stays loaded.
        static engine::EngineService service(folder, settings);
        return &service;
    } catch (...) {
        return nullptr;
    }
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_hInstance = instance;
        MarkAttached();
        try {
            const engine::EngineSettings settings =
                engine::ReadEngineSettings(OwnFolder() + engine::SETTINGS_FILE_NAME);
            g_threadStartDelayMs = settings.threadStartDelayMs;
            HMODULE pinned = nullptr;
            if (settings.pin)
                ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                     reinterpret_cast<LPCWSTR>(&g_hInstance), &pinned);
        } catch (...) {
        }
        if (g_threadStartDelayMs == 0)
            ::DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_THREAD_ATTACH) {
        ::Sleep(g_threadStartDelayMs);
    }
    return TRUE;
}
