#pragma once
// The stack protector's canary of this image (win/StackGuard.cpp).
#include <cstdint>

namespace win {

// The canary's value until the image's first constructor seeds it; a seed
// never keeps it, so a canary still holding it was never seeded.
inline constexpr std::uintptr_t kUnseededStackGuard = 0xBB40E64E;

} // namespace win

extern "C" std::uintptr_t __stack_chk_guard;
