#include "tools/rulehost/SystemError.h"

namespace rulehost {

std::wstring SystemErrorText(DWORD code)
{
    std::wstring text = L"error " + std::to_wstring(code);
    wchar_t buffer[512] = {};
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                          0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    std::wstring message(buffer, length);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    if (!message.empty())
        text += L" (" + message + L")";
    return text;
}

} // namespace rulehost
