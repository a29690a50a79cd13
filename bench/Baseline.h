#pragma once
// The bare work the module's road cannot do without, in the same process:
// its debug-output calls with texts of the same lengths, its engine
// commands on prebuilt records, and a TinyXML write and read of its list.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "policy/IgnoreRule.h"

namespace bench {

struct BaselineTimes {
    double debugOutput = 0;
    double engine = 0;
    double xml = 0;
    double total = 0;
};

class Baseline {
public:
    // Prebuilds everything for `rules`; `lengths` are the record texts'
    // lengths. Needs a folder of its own with a copy of the stand-in engine.
    Baseline(const IgnoreRuleVector& rules, std::vector<uint32_t> lengths);
    ~Baseline();
    Baseline(const Baseline&) = delete;
    Baseline& operator=(const Baseline&) = delete;

    BaselineTimes Run();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace bench
