#pragma once
// Drives a built plug-in module as an MSVC host does: loaded by full path,
// objects from the export, every entry called by its index in the object's
// table through a plain thiscall pointer. Nothing here uses the module's
// own class declarations; the table call is the one the module uses itself.
#include <windows.h>

#include <cstdint>
#include <string>

#include "plugin/TableCall.h"
#include "win/UniqueHandle.h"

namespace testhost {

class PluginObject {
public:
    explicit PluginObject(void* object = nullptr) noexcept : m_object(object) {}

    void* get() const noexcept { return m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

    // Entry `index` of the object's table.
    template <typename R, typename... A>
    R Call(int index, A... args) const
    {
        return CallTableEntry<R>(m_object, index, args...);
    }

    long AddRef() const { return Call<long>(2); }
    long Release() const { return Call<long>(5); }
    void SetMainBusCall(void* callback) const { Call<void>(7, callback); }
    int ExecFunCode(void* param) const { return Call<int>(13, param); }

private:
    void* m_object;
};

class PluginModule {
public:
    PluginModule() = default;
    ~PluginModule() { Unload(); }
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // False with the system error code in `error` when it cannot be loaded
    // or has no CreateFunPlugin.
    bool Load(const std::wstring& fullPath, DWORD* error = nullptr);
    void Unload();
    HMODULE handle() const noexcept { return m_module.get(); }

    PluginObject Create(int id) const;

private:
    win::UniqueModule m_module;
    void* (__cdecl* m_create)(int) = nullptr;
};

} // namespace testhost
