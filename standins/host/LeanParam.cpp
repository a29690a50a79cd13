#include "standins/host/LeanParam.h"

#include <cwchar>

namespace testhost {

bool LeanElement::GetParamAttribute(const wchar_t* name, wchar_t* buffer, uint32_t* size)
{
    for (const IgnoreRuleField& field : kIgnoreRuleFields) {
        if (!name || std::wcscmp(name, field.name) != 0)
            continue;
        const std::wstring& value = m_rule.*field.member;
        if (value.size() < *size) {
            std::wmemcpy(buffer, value.c_str(), value.size() + 1);
            return true;
        }
        *size = static_cast<uint32_t>(value.size());
        return false;
    }
    *size = 0;
    return false;
}

LeanParam::LeanParam(uint32_t code, const IgnoreRuleVector& rules) : m_code(code)
{
    m_elements.reserve(rules.size());
    for (const IgnoreRuleItem& rule : rules)
        m_elements.emplace_back(rule);
    for (size_t i = 1; i < m_elements.size(); ++i)
        m_elements[i - 1].next = &m_elements[i];
}

} // namespace testhost
