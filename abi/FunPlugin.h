#pragma once
// The plug-in table as the host sees it. Interfaces are data-free and declare
// no C++ destructor: GCC would give it two slots where MSVC has one.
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
    virtual int ExecFunCode(IFunParam* pParam) = 0;                              // 13
    virtual int ExecHostHook(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) = 0; // 14
};

enum : int {
    AV_IGNORE_RULE_PLUGIN_ID = 0x90104,
    SET_MAIN_BUS_PLUGIN_ID = static_cast<int>(0xff000001u),
};
