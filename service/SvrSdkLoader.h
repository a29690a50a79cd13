#pragma once
#include <string>

#include "service/AVService.h"
#include "win/UniqueHandle.h"

// Finds the engine's current version, loads its SvrSDK.dll from that
// version's folder below moduleDir (which ends with a backslash) and asks it
// for the service object. Answers 1 when both sdkModule and service are set,
// 0 otherwise; when the library loaded but gave no service object it stays
// loaded in sdkModule for the caller to release. No version found, or one
// that is no folder name, loads nothing and says so.
int LoadSvrSDK(const std::wstring& moduleDir, win::UniqueModule& sdkModule, IAVService*& service);

// The engine's current version text as the loader finds it: version.ini in
// engineDir (ending with a backslash; at any path length), else the registry
// value when the file gives none or names no existing folder. Not checked
// here.
std::wstring FindEngineVersion(const std::wstring& engineDir);

// Whether a version text names one folder inside the engine's folder: no
// separator, no drive or stream colon, not "." or "..". Empty passes.
bool IsVersionFolderName(const std::wstring& version);

// A string value of a key under HKEY_LOCAL_MACHINE. False, value untouched,
// when the key cannot be opened; true otherwise, value untouched when the
// value is missing or does not fit in 1024 bytes.
bool ReadRegString(const wchar_t* subKey, const wchar_t* valueName, std::wstring& value);
