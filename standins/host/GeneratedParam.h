#pragma once
// A policy parameter of any number of rules that holds none of them: one
// element object walks the chain, making each rule when the module reaches
// it, so that a test host can send a million rules without the memory.
#include <cstdint>
#include <string>

#include "abi/HostInterfaces.h"
#include "standins/host/HostCodes.h"

namespace testhost {

class GeneratedParam final : public IFunParam, private IFunParamElement {
public:
    // `count` rules, each with a remark of `remarkLength` characters.
    explicit GeneratedParam(uint32_t count, size_t remarkLength = 0) : m_count(count), m_remark(remarkLength, L'r') {}

    IFunParamElement* GetFirstParamElement(int) override
    {
        m_index = 0;
        return m_count ? static_cast<IFunParamElement*>(this) : nullptr;
    }
    bool GetFunCode(uint32_t* code) override
    {
        *code = kPolicy;
        return true;
    }

private:
    IFunParamElement* GetNextParamElement() override
    {
        return ++m_index < m_count ? static_cast<IFunParamElement*>(this) : nullptr;
    }
    bool GetParamAttribute(const wchar_t* name, wchar_t* buffer, uint32_t* size) override
    {
        const std::wstring field(name ? name : L"");
        std::wstring value;
        if (field == L"RuleType")
            value = L"2";
        else if (field == L"FileName")
            value = L"C:\\Generated\\" + std::to_wstring(m_index);
        else if (field == L"FileMon")
            value = L"1";
        else if (field == L"Remark")
            value = m_remark;
        if (value.size() >= *size) {
            *size = static_cast<uint32_t>(value.size());
            return false;
        }
        value.copy(buffer, value.size());
        buffer[value.size()] = L'\0';
        return true;
    }

    uint32_t m_count;
    std::wstring m_remark;
    uint32_t m_index = 0;
};

} // namespace testhost
