#pragma once
// Rule files beyond each bound the readers keep, with the refusal each one
// must give: for the stored file, the record and rulehost's policy files.
#include <string>
#include <vector>

namespace hostile {

inline std::string Repeat(const std::string& piece, size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

struct HostileFile {
    const char* label;
    std::string bytes;
    std::wstring refusal; // the start of the refusal's message
};

std::vector<HostileFile> HostileFiles();

} // namespace hostile
