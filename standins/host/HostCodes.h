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

// What the module asks of the host's bus: whether a record of a level is
// wanted, and to take one.
inline constexpr int kBusLogEnabled = 0x700003;
inline constexpr int kBusLogWrite = 0x700002;
inline constexpr uint32_t kLevelInfo = 0x20000;
inline constexpr uint32_t kLevelError = 0x80000;

// The start of every record text the module writes.
inline constexpr wchar_t kModulePrefix[] = L"AVIgnoreRulePolicy:";

// The files the module keeps beside itself: the policy it applied last and
// the record of a policy in flight.
inline constexpr wchar_t kStoredFileName[] = L"IgnoreRuleFile.xml";
inline constexpr wchar_t kRecordFileName[] = L"IgnoreRuleFile.pending.xml";

// The engine service signals it when it is ready for rules.
inline constexpr wchar_t kReadyEventName[] = L"av_anti_virus_exec_policy";

} // namespace testhost
