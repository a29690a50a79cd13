#pragma once
// Rule files beyond each bound the readers keep, with the refusal each one
// must give: for the stored file, the record and rulehost's policy files.
#include <string>
#include <vector>

namespace hostile {

struct HostileFile {
    const char* label;
    std::string bytes;
    std::wstring refusal; // the start of the refusal's message
};

std::vector<HostileFile> HostileFiles();

} // namespace hostile
