#pragma once
// One call of the host's bus callback, decoded the way every stand-in host
// reads it. The module passes each record as a format ("%s") and a va_list
// holding the text, so the text is one level further in.
#include <cstdarg>
#include <cstdint>
#include <string>

namespace testhost {

struct BusCall {
    int code = 0; // kBusLogEnabled or kBusLogWrite; anything else is left undecoded
    int moduleId = 0;
    uint32_t level = 0;
    // Writes only; they point into the caller's frame and last as long as the call.
    const char* sourcePath = nullptr;
    int line = 0;
    const wchar_t* format = nullptr;
    const wchar_t* text = nullptr;

    bool IsQuery() const noexcept;
    bool IsWrite() const noexcept;
};

// Reads the arguments behind `code`; needs no memory, so a bus that must not
// allocate can use it too.
BusCall DecodeBusCall(int code, va_list args) noexcept;

// A record's text without the module's prefix.
std::wstring WithoutModulePrefix(const std::wstring& text);

} // namespace testhost
