#pragma once
// A host parameter object that only answers, the way a host does: what the
// host tool sends a policy through and the benchmarks time, free of the test
// double's recording of every call.
#include <cstdint>
#include <vector>

#include "abi/HostInterfaces.h"
#include "policy/IgnoreRule.h"

namespace testhost {

class LeanElement final : public IFunParamElement {
public:
    explicit LeanElement(const IgnoreRuleItem& rule) : m_rule(rule) {}

    IFunParamElement* GetNextParamElement() override { return next; }
    // True with the value and its terminator when it fits in *size
    // characters, else false with the value's length in *size; an unknown
    // name answers false with 0.
    bool GetParamAttribute(const wchar_t* name, wchar_t* buffer, uint32_t* size) override;

    LeanElement* next = nullptr;

private:
    IgnoreRuleItem m_rule;
};

class LeanParam final : public IFunParam {
public:
    LeanParam(uint32_t code, const IgnoreRuleVector& rules);
    LeanParam(const LeanParam&) = delete;
    LeanParam& operator=(const LeanParam&) = delete;

    IFunParamElement* GetFirstParamElement(int) override { return m_elements.empty() ? nullptr : &m_elements[0]; }
    bool GetFunCode(uint32_t* code) override
    {
        *code = m_code;
        return true;
    }

private:
    uint32_t m_code;
    std::vector<LeanElement> m_elements;
};

} // namespace testhost
