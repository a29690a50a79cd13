#pragma once
// Calls the stand-in engine's service as a host-built caller would: through
// the first four bytes of the object, by slot, with a plain thiscall pointer.
#include "plugin/TableCall.h"
#include "service/AVService.h"

namespace engine {

inline constexpr int kExecCmdSlot = 5;

inline int CallExecCmd(void* service, AV_SERVICE_CMD* cmd)
{
    return CallTableEntry<int>(service, kExecCmdSlot, cmd);
}

} // namespace engine
