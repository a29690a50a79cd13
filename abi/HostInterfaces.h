#pragma once
// What the module calls of the plug-in host. The entries are thiscall member
// functions in table order; the order is the contract with the host.
#include <cstdint>

struct IFunParamElement {
    virtual IFunParamElement* GetNextParamElement() = 0;                                    // 0
    virtual bool GetParamAttribute(const wchar_t* name, wchar_t* buffer, uint32_t* size) = 0; // 1
};

struct IFunParam {
    virtual IFunParamElement* GetFirstParamElement(int which) = 0; // 0
    virtual bool GetFunCode(uint32_t* code) = 0;                     // 1
};

// The host's log entry: a bus code first, then arguments that depend on it.
typedef int(__cdecl* MainBusProc)(int code, ...);
