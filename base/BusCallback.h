#pragma once
#include "abi/HostInterfaces.h"

// The host's bus callback, module-wide. Null until the host installs one;
// a null argument keeps the installed callback.
void SetMainBusCallback(MainBusProc callback) noexcept;
MainBusProc GetMainBusCallback() noexcept;
