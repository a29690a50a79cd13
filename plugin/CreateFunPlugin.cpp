#include "plugin/AVIgnoreRulePolicy.h"
#include "base/Log.h"
#include "base/ThrowReady.h"
#include "plugin/SetMainBusCall.h"

extern "C" IFunPlugin* __cdecl CreateFunPlugin(int id)
{
    PrepareThreadForThrow();
    try {
        if (id == AV_IGNORE_RULE_PLUGIN_ID)
            return new CAVIgnoreRulePolicy();
        if (id == SET_MAIN_BUS_PLUGIN_ID)
            return GetSetMainBusCall();
    } catch (const std::bad_alloc&) {
        LogMessage(LOG_LEVEL_ERROR, L"CreateFunPlugin: out of memory, no plug-in object made");
    } catch (...) {
        LogMessage(LOG_LEVEL_ERROR, L"CreateFunPlugin: unexpected failure, no plug-in object made");
    }
    return nullptr;
}
