#include "standins/host/BusCall.h"

#include <iterator>

#include "standins/host/HostCodes.h"

namespace testhost {

bool BusCall::IsQuery() const noexcept
{
    return code == kBusLogEnabled;
}

bool BusCall::IsWrite() const noexcept
{
    return code == kBusLogWrite;
}

BusCall DecodeBusCall(int code, va_list args) noexcept
{
    BusCall call;
    call.code = code;
    if (code != kBusLogEnabled && code != kBusLogWrite)
        return call;
    call.moduleId = va_arg(args, int);
    call.level = va_arg(args, uint32_t);
    if (code == kBusLogWrite) {
        call.sourcePath = va_arg(args, const char*);
        call.line = va_arg(args, int);
        call.format = va_arg(args, const wchar_t*);
        va_list inner = va_arg(args, va_list);
        call.text = va_arg(inner, const wchar_t*);
    }
    return call;
}

std::wstring WithoutModulePrefix(const std::wstring& text)
{
    constexpr size_t kLength = std::size(kModulePrefix) - 1;
    return text.compare(0, kLength, kModulePrefix) == 0 ? text.substr(kLength) : text;
}

} // namespace testhost
