#include "standins/host/PluginClient.h"

namespace testhost {

bool PluginModule::Load(const std::wstring& fullPath, DWORD* error)
{
    Unload();
    m_module.reset(::LoadLibraryW(fullPath.c_str()));
    if (!m_module) {
        if (error)
            *error = ::GetLastError();
        return false;
    }
    m_create = reinterpret_cast<void*(__cdecl*)(int)>(
        reinterpret_cast<void*>(::GetProcAddress(m_module.get(), "CreateFunPlugin")));
    if (!m_create) {
        if (error)
            *error = ::GetLastError();
        Unload();
        return false;
    }
    return true;
}

void PluginModule::Unload()
{
    m_module.reset();
    m_create = nullptr;
}

PluginObject PluginModule::Create(int id) const
{
    return PluginObject(m_create ? m_create(id) : nullptr);
}

} // namespace testhost
