#pragma once
// The name a fleet knows this machine by.
#include <string>

namespace rulehost {

// Its DNS name, fully qualified where the machine is in a domain; the
// NetBIOS name when the DNS name cannot be read; empty when neither can.
std::wstring MachineDnsName();

} // namespace rulehost
