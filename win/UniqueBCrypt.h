#pragma once
// Owners for the system's cryptography provider and its hash objects, kept
// apart from the kernel handles: each is given back by its own call.
#include <windows.h>

#include <bcrypt.h>

#include "win/UniqueHandle.h"

namespace win {

struct BCryptAlgTraits {
    using Type = BCRYPT_ALG_HANDLE;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::BCryptCloseAlgorithmProvider(h, 0); }
};

struct BCryptHashTraits {
    using Type = BCRYPT_HASH_HANDLE;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::BCryptDestroyHash(h); }
};

using UniqueBCryptAlg = Unique<BCryptAlgTraits>;
using UniqueBCryptHash = Unique<BCryptHashTraits>;

} // namespace win
