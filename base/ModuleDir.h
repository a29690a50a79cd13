#pragma once
#include <windows.h>

#include <string>

// This module's handle, set by DllMain; null outside the DLL.
extern HMODULE g_module;

// The folder of this module (not of the host program) with its trailing
// backslash; empty when the module's name cannot be read or has no backslash.
std::wstring GetModuleDir();

// The folder part of a module path, as GetModuleDir answers it.
std::wstring ModuleDirFromPath(const std::wstring& path);
