#pragma once
// The numbers a host speaks to the policy plug-in with, as the host knows
// them: every stand-in host (tests, the tool, the benchmarks) takes them from
// here rather than from the module's own declarations.
#include <cstdint>

namespace testhost {

inline constexpr int kPolicyPluginId = 0x90104;
inline constexpr int kSetMainBusPluginId = static_cast<int>(0xff000001u);

inline constexpr uint32_t kOpen = 3;
inline constexpr uint32_t kClose = 4;
inline constexpr uint32_t kPolicy = 0x9010401;

// The engine service signals it when it is ready for rules.
inline constexpr wchar_t kReadyEventName[] = L"av_anti_virus_exec_policy";

} // namespace testhost
