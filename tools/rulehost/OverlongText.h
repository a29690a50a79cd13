#pragma once
// How the tool names a rule the module leaves out for a text the engine's
// record cannot hold, with the limit the module itself applies.
#include <string>

#include "policy/EngineFit.h"

namespace rulehost {

// "a text longer than 259 characters": the record's units less its NUL.
inline std::wstring OverlongText()
{
    return L"a text longer than " + std::to_wstring(kEngineTextUnits - 1) + L" characters";
}

} // namespace rulehost
