#include "plugin/SetMainBusCall.h"

namespace {
constinit CSetMainBusCall g_setMainBusCall;
} // namespace

CSetMainBusCall* GetSetMainBusCall() noexcept
{
    return &g_setMainBusCall;
}
