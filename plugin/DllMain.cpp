#include <windows.h>

#include "base/ModuleDir.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_hModule = instance;
    else if (reason == DLL_PROCESS_DETACH)
        g_hModule = nullptr;
    return TRUE;
}
