#include "standins/engine/RegistryVersion.h"

#include <stdexcept>

#include "win/UniqueHandle.h"

namespace engine {
namespace {

constexpr wchar_t kParent[] = L"SoftWare\\KTA";

win::UniqueRegKey CreateKey()
{
    HKEY key = nullptr;
    const LONG result = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, VERSION_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                          nullptr);
    if (result != ERROR_SUCCESS)
        throw std::runtime_error("cannot make the engine's registry key: error " + std::to_string(result));
    return win::UniqueRegKey(key);
}

} // namespace

RegistryVersion::RegistryVersion()
{
    Remove();
}

RegistryVersion::~RegistryVersion()
{
    Remove();
}

void RegistryVersion::Set(const std::wstring& version) const
{
    SetData(REG_SZ, version.c_str(), static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
}

void RegistryVersion::SetData(DWORD type, const void* data, DWORD size) const
{
    const win::UniqueRegKey key = CreateKey();
    const LONG result = ::RegSetValueExW(key.get(), VERSION_VALUE, 0, type, static_cast<const BYTE*>(data), size);
    if (result != ERROR_SUCCESS)
        throw std::runtime_error("cannot set the engine's registry value: error " + std::to_string(result));
}

void RegistryVersion::MakeKeyOnly() const
{
    CreateKey();
}

void RegistryVersion::Remove() noexcept
{
    // Deleting a key fails while it has subkeys, so nothing else is lost.
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, VERSION_KEY);
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kParent);
}

} // namespace engine
