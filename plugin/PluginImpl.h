#pragma once
// The shared bases of both plug-in classes: the object fields, reference
// counting and the entries that answer the same for every plug-in.
#include <windows.h>

#include "abi/FunPlugin.h"
#include "base/BusCallback.h"
#include "base/Log.h"
#include "plugin/TableCall.h"

template <typename T, typename I>
class CQeoObjectImpl : public I {
public:
    void SetHostCookie(int value) override { m_hostCookie = value; }
    int GetHostCookie() override { return m_hostCookie; }
    long AddRef() override { return ::InterlockedIncrement(&m_refCount); }
    uint32_t GetExtension() override { return 0; }
    void FinalRelease() override {}
    long Release() override
    {
        const long count = ::InterlockedDecrement(&m_refCount);
        try {
            if (count == 0)
                static_cast<T*>(this)->OnLastRelease();
        } catch (...) {
            // The slot's last resort, whatever a plug-in's last release does;
            // the line needs no memory.
            LogMessage(LOG_LEVEL_ERROR, L"Unexpected failure while releasing a plug-in object");
        }
        return count;
    }
    int GetObjectTag() override { return m_objectTag; }

protected:
    constexpr CQeoObjectImpl() = default;

private:
    int m_objectTag = 0;
    int m_hostCookie = -1;
    volatile LONG m_refCount = 1;
};

template <typename T, typename Base>
class IFunPluginImpl : public Base {
public:
    void SetMainBusCall(MainBusProc callback) override { SetMainBusCallback(callback); }
    int QueryHostHook(uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    void NotifyHostHook(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void SignalHostHook(uint32_t, uint32_t) override {}
    int GetHookInfo(uint32_t, int* out) override
    {
        if (out)
            *out = 0;
        return 4;
    }
    int SetHostContext(void* context) override
    {
        if (!context)
            return 1;
        m_hostContext = context;
        return 0;
    }
    int ExecHostHook(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }

protected:
    constexpr IFunPluginImpl() = default;

private:
    // Stored for the host; nothing in the module reads it.
    void* m_hostContext = nullptr;
};
