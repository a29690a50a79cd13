#pragma once
// The plug-in table as the host sees it. Interfaces are data-free and declare
// no C++ destructor: GCC would give it two slots where MSVC has one.
//
// The host's call sequence, which the module relies on:
//   1. LoadLibrary the module by its full path; GetProcAddress "CreateFunPlugin".
//   2. CreateFunPlugin(SET_MAIN_BUS_PLUGIN_ID) for the static bus object, and
//      SetMainBusCall(callback) on it (or on any object): the module's log
//      reaches the host from then on.
//   3. CreateFunPlugin(AV_IGNORE_RULE_PLUGIN_ID) for a policy object (one
//      reference). It reads the stored policy when it is made.
//   4. ExecFunCode with code 3 (open).
//   5. ExecFunCode with code 0x9010401 and the policy: 0 accepted (a worker
//      applies it once the engine signals "av_anti_virus_exec_policy"),
//      1 refused or failed, 5 no usable parameter object. One policy per open
//      and close: a second one before the close is refused with 1.
//   6. ExecFunCode with code 4 (close): stops the worker (at most 10 s) and
//      gives back what the policy took; the object may then take another
//      open, policy and close.
//   7. Release the policy object; its last Release destroys it (the static bus
//      object is never destroyed). FreeLibrary may follow at once: a worker
//      still running holds its own reference on the module.
// One object's codes come one at a time, from any one thread. The worker's
// pass ends with the log line "Policy pass summary: ..."; that line, not the
// answer to the policy code, says whether the policy was applied and saved.
#include <cstdint>

#include "abi/HostInterfaces.h"

struct IQeoObject {
    virtual void SetHostCookie(int value) = 0; // 0
    virtual int GetHostCookie() = 0;           // 1
    virtual long AddRef() = 0;                 // 2
    virtual uint32_t GetExtension() = 0;       // 3
    virtual void FinalRelease() = 0;           // 4
    virtual long Release() = 0;                // 5
    virtual int GetObjectTag() = 0;            // 6
};

struct IFunPlugin : IQeoObject {
    virtual void SetMainBusCall(MainBusProc callback) = 0;                       // 7
    virtual int QueryHostHook(uint32_t, uint32_t, uint32_t, uint32_t) = 0;       // 8
    virtual void NotifyHostHook(uint32_t, uint32_t, uint32_t, uint32_t) = 0;     // 9
    virtual void SignalHostHook(uint32_t, uint32_t) = 0;                         // 10
    virtual int GetHookInfo(uint32_t, int* out) = 0;                             // 11
    virtual int SetHostContext(void* context) = 0;                               // 12
    virtual int ExecFunCode(IFunParam* param) = 0;                              // 13
    virtual int ExecHostHook(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) = 0; // 14
};

enum : int {
    AV_IGNORE_RULE_PLUGIN_ID = 0x90104,
    SET_MAIN_BUS_PLUGIN_ID = static_cast<int>(0xff000001u),
};
