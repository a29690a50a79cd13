#pragma once
// The readers under fuzzing, each with the properties its answers must have.
#include <string>
#include <vector>

namespace fuzz {

// The folder a campaign works in, with a trailing backslash.
struct Work {
    std::wstring dir;
};

struct Target {
    const char* name;
    // Runs one input; an empty answer when every property held, else what
    // failed.
    std::string (*run)(const std::string& input, const Work& work);
    // Inputs to start from besides the corpus files.
    std::vector<std::string> (*seeds)();
    // Whether the corpus's XML files are seeds for it.
    bool takesXml;
};

const std::vector<Target>& Targets();
const Target* FindTarget(const std::string& name);

} // namespace fuzz
