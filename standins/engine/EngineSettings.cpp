#include "standins/engine/EngineSettings.h"

#include <windows.h>

#include <iterator>

namespace engine {
namespace {

// The file is read as ANSI text, so only an ASCII name comes back unchanged.
std::string CallCounterLine(const std::wstring& name)
{
    if (name.empty())
        return std::string();
    std::string line = "CallCounter=";
    for (wchar_t c : name)
        line += c > 0x20 && c < 0x7F ? static_cast<char>(c) : '_';
    return line + "\r\n";
}

} // namespace

EngineSettings ReadEngineSettings(const std::wstring& file)
{
    const EngineSettings defaults;
    EngineSettings settings;
    const wchar_t* path = file.c_str();
    settings.delayMs = ::GetPrivateProfileIntW(L"engine", L"DelayMs", static_cast<INT>(defaults.delayMs), path);
    settings.firstCallDelayMs =
        ::GetPrivateProfileIntW(L"engine", L"FirstCallDelayMs", static_cast<INT>(defaults.firstCallDelayMs), path);
    settings.noService = ::GetPrivateProfileIntW(L"engine", L"NoService", defaults.noService, path) != 0;
    settings.journal = ::GetPrivateProfileIntW(L"engine", L"Journal", defaults.journal, path) != 0;
    settings.execResult = static_cast<int>(::GetPrivateProfileIntW(L"engine", L"ExecResult", defaults.execResult, path));
    settings.threadStartDelayMs =
        ::GetPrivateProfileIntW(L"engine", L"ThreadStartDelayMs", static_cast<INT>(defaults.threadStartDelayMs), path);
    settings.pin = ::GetPrivateProfileIntW(L"engine", L"Pin", defaults.pin, path) != 0;
    wchar_t counter[256] = {};
    const DWORD length = ::GetPrivateProfileStringW(L"engine", L"CallCounter", defaults.callCounter.c_str(), counter,
                                                    static_cast<DWORD>(std::size(counter)), path);
    settings.callCounter.assign(counter, length);
    return settings;
}

std::string FormatEngineSettings(const EngineSettings& settings)
{
    return "[engine]\r\nDelayMs=" + std::to_string(settings.delayMs) +
           "\r\nFirstCallDelayMs=" + std::to_string(settings.firstCallDelayMs) +
           "\r\nNoService=" + (settings.noService ? "1" : "0") +
           "\r\nJournal=" + (settings.journal ? "1" : "0") +
           "\r\nExecResult=" + std::to_string(settings.execResult) +
           "\r\nThreadStartDelayMs=" + std::to_string(settings.threadStartDelayMs) +
           "\r\nPin=" + (settings.pin ? "1" : "0") + "\r\n" + CallCounterLine(settings.callCounter);
}

} // namespace engine
