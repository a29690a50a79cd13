#include "standins/engine/EngineSettings.h"

#include <windows.h>

namespace engine {

EngineSettings ReadEngineSettings(const std::wstring& file)
{
    const EngineSettings defaults;
    EngineSettings settings;
    const wchar_t* path = file.c_str();
    settings.delayMs = ::GetPrivateProfileIntW(L"engine", L"DelayMs", static_cast<INT>(defaults.delayMs), path);
    settings.noService = ::GetPrivateProfileIntW(L"engine", L"NoService", defaults.noService, path) != 0;
    settings.journal = ::GetPrivateProfileIntW(L"engine", L"Journal", defaults.journal, path) != 0;
    settings.execResult = static_cast<int>(::GetPrivateProfileIntW(L"engine", L"ExecResult", defaults.execResult, path));
    settings.threadStartDelayMs =
        ::GetPrivateProfileIntW(L"engine", L"ThreadStartDelayMs", static_cast<INT>(defaults.threadStartDelayMs), path);
    settings.pin = ::GetPrivateProfileIntW(L"engine", L"Pin", defaults.pin, path) != 0;
    return settings;
}

std::string FormatEngineSettings(const EngineSettings& settings)
{
    return "[engine]\r\nDelayMs=" + std::to_string(settings.delayMs) +
           "\r\nNoService=" + (settings.noService ? "1" : "0") +
           "\r\nJournal=" + (settings.journal ? "1" : "0") +
           "\r\nExecResult=" + std::to_string(settings.execResult) +
           "\r\nThreadStartDelayMs=" + std::to_string(settings.threadStartDelayMs) +
           "\r\nPin=" + (settings.pin ? "1" : "0") + "\r\n";
}

} // namespace engine
