#pragma once
// The engine's registry value HKLM\SoftWare\KTA\KTASd "Version" for tests in
// the build tree's own Wine prefix. The value and its keys are removed when
// the object is made and again when it goes, so no test sees another's.
// Tests that use it share the CTest resource lock "registry".
#include <windows.h>

#include <string>

namespace engine {

// Below HKEY_LOCAL_MACHINE.
inline constexpr wchar_t VERSION_KEY[] = L"SoftWare\\KTA\\KTASd";
inline constexpr wchar_t VERSION_VALUE[] = L"Version";

class RegistryVersion {
public:
    RegistryVersion();
    ~RegistryVersion();
    RegistryVersion(const RegistryVersion&) = delete;
    RegistryVersion& operator=(const RegistryVersion&) = delete;

    // A REG_SZ value with its terminator, as the engine writes it.
    void Set(const std::wstring& version) const;
    // Any data of any type, for values the engine did not write.
    void SetData(DWORD type, const void* data, DWORD size) const;
    // Only the key, without the value.
    void MakeKeyOnly() const;
    // The value and the keys made for it.
    static void Remove() noexcept;
};

} // namespace engine
