#include "standins/host/FakeParam.h"

#include <algorithm>
#include <cwchar>
#include <utility>

namespace testhost {
namespace {

void FillUnterminated(const std::wstring& text, wchar_t* buffer, uint32_t size)
{
    for (uint32_t i = 0; i < size; ++i)
        buffer[i] = text.empty() ? L'x' : text[i % text.size()];
}

} // namespace

FakeElement::FakeElement(const IgnoreRuleItem& rule)
{
    for (const IgnoreRuleField& field : kIgnoreRuleFields)
        Set(field.name, rule.*field.member);
}

void FakeElement::Set(const std::wstring& name, const std::wstring& value)
{
    m_values[name] = value;
}

void FakeElement::SetBehaviour(const std::wstring& name, AttrBehaviour behaviour)
{
    m_behaviours[name] = behaviour;
}

IFunParamElement* FakeElement::GetNextParamElement()
{
    return next;
}

bool FakeElement::GetParamAttribute(const wchar_t* name, wchar_t* buffer, uint32_t* size)
{
    AttributeCall call;
    call.name = name ? name : L"";
    call.sizeIn = size ? *size : 0;
    call.bufferWasZero = std::all_of(buffer, buffer + call.sizeIn, [](wchar_t c) { return c == L'\0'; });
    const bool firstCall = std::none_of(calls.begin(), calls.end(),
                                        [&](const AttributeCall& earlier) { return earlier.name == call.name; });
    AttrBehaviour behaviour;
    if (auto it = m_behaviours.find(call.name); it != m_behaviours.end())
        behaviour = it->second;
    auto value = m_values.find(call.name);
    if (value == m_values.end() && behaviour.mode == AttrMode::Normal)
        behaviour.mode = AttrMode::Missing;

    bool result = false;
    switch (behaviour.mode) {
    case AttrMode::Missing:
        *size = 0;
        break;
    case AttrMode::SizeOnly:
        *size = behaviour.hostileSize;
        break;
    case AttrMode::SizeThenUnterminated:
        if (firstCall) {
            *size = behaviour.hostileSize;
            break;
        }
        FillUnterminated(value != m_values.end() ? value->second : L"x", buffer, *size);
        break;
    case AttrMode::Unterminated:
        FillUnterminated(value != m_values.end() ? value->second : L"x", buffer, *size);
        result = true;
        break;
    case AttrMode::FailAfterWrite: {
        const std::wstring text = value != m_values.end() ? value->second : L"";
        const size_t count = std::min<size_t>(text.size(), *size ? *size - 1 : 0);
        std::copy(text.begin(), text.begin() + count, buffer);
        if (*size)
            buffer[count] = L'\0';
        *size = 0;
        break;
    }
    case AttrMode::Normal: {
        const std::wstring& text = value->second;
        if (text.size() < *size) {
            std::copy(text.begin(), text.end(), buffer);
            buffer[text.size()] = L'\0';
            result = true;
        } else {
            *size = static_cast<uint32_t>(text.size());
        }
        break;
    }
    }
    call.sizeOut = *size;
    call.result = result;
    calls.push_back(call);
    return result;
}

FakeParam::FakeParam(uint32_t funCode, const IgnoreRuleVector& rules) : code(funCode)
{
    for (const IgnoreRuleItem& rule : rules)
        Add(rule);
}

FakeElement& FakeParam::Add(const IgnoreRuleItem& rule)
{
    return Append(std::make_unique<FakeElement>(rule));
}

FakeElement& FakeParam::Add()
{
    return Append(std::make_unique<FakeElement>());
}

FakeElement& FakeParam::Append(std::unique_ptr<FakeElement> element)
{
    if (!m_elements.empty())
        m_elements.back()->next = element.get();
    m_elements.push_back(std::move(element));
    return *m_elements.back();
}

IFunParamElement* FakeParam::GetFirstParamElement(int which)
{
    ++firstElementCalls;
    lastWhich = which;
    if (noElements || m_elements.empty())
        return nullptr;
    return m_elements.front().get();
}

bool FakeParam::GetFunCode(uint32_t* out)
{
    if (!funCodeAnswer)
        return false;
    *out = code;
    return true;
}

IgnoreRuleItem MakeRule(const std::wstring& ruleType, const std::wstring& fileName, const std::wstring& fileExt,
                        const std::wstring& fileMon, const std::wstring& hips, const std::wstring& neglesuo,
                        const std::wstring& filebackup, const std::wstring& addRule, const std::wstring& remark)
{
    return IgnoreRuleItem{ruleType, fileName, fileExt, fileMon, hips, neglesuo, filebackup, addRule, remark};
}

} // namespace testhost
