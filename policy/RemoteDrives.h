#pragma once
// The drive letters that name network drives on this machine, as a mask
// for ReviewContext: bit n for letter 'a' + n.
#include <cstdint>

uint32_t RemoteDriveMask() noexcept;
