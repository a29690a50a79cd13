#pragma once
// Owner of a directory search handle, given back with FindClose.
#include <windows.h>

#include "win/UniqueHandle.h"

namespace store {

struct FindTraits {
    using Type = HANDLE;
    static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) noexcept { ::FindClose(h); }
};
using UniqueFind = win::Unique<FindTraits>;

} // namespace store
