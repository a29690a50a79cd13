#pragma once
// The stand-in engine's settings file, SvrSDK.ini beside the library:
//
//   [engine]
//   DelayMs=0      ; each ExecCmd sleeps this long after journaling the call
//   FirstCallDelayMs=0 ; the first ExecCmd of each load sleeps this long
//                  ; before it counts or journals the call, so that a test
//                  ; can act between the module's last step before sending
//                  ; and the engine's first command
//   NoService=0    ; 1: GetKtaService answers null
//   Journal=1      ; 0: nothing is journaled
//   ExecResult=0   ; what ExecCmd answers
//   ThreadStartDelayMs=0 ; every thread that starts while the library is
//                        ; loaded first waits this long (in its attach), so
//                        ; a test can change events before its first step
//   Pin=0          ; 1: the library stays mapped after its last FreeLibrary.
//                  ; Each fresh load of a DLL built with the static libgcc
//                  ; makes synchronisation objects that its unload never
//                  ; closes; a test that counts handles over many loads pins
//                  ; the stand-in so that only the module's own handles count
//   CallCounter=   ; the name (ASCII) of a file mapping that a test made; each
//                  ; ExecCmd counts itself there on entry and on return. Empty:
//                  ; nothing is counted. See CallCounter.h
//
// A missing file or key keeps the default shown.
#include <cstdint>
#include <string>

namespace engine {

inline constexpr wchar_t SETTINGS_FILE_NAME[] = L"SvrSDK.ini";

struct EngineSettings {
    uint32_t delayMs = 0;
    uint32_t firstCallDelayMs = 0;
    bool noService = false;
    bool journal = true;
    int execResult = 0;
    uint32_t threadStartDelayMs = 0;
    bool pin = false;
    std::wstring callCounter = {};
};

EngineSettings ReadEngineSettings(const std::wstring& file);
std::string FormatEngineSettings(const EngineSettings& settings);

} // namespace engine
