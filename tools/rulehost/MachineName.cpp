#include "tools/rulehost/MachineName.h"

#include <windows.h>

namespace rulehost {
namespace {

std::wstring ComputerName(COMPUTER_NAME_FORMAT format)
{
    DWORD size = 0;
    ::GetComputerNameExW(format, nullptr, &size);
    if (size == 0)
        return std::wstring();
    std::wstring name(size, L'\0');
    if (!::GetComputerNameExW(format, name.data(), &size))
        return std::wstring();
    name.resize(size);
    return name;
}

} // namespace

std::wstring MachineDnsName()
{
    const std::wstring dns = ComputerName(ComputerNameDnsFullyQualified);
    return dns.empty() ? ComputerName(ComputerNameNetBIOS) : dns;
}

} // namespace rulehost
