#pragma once
// Host parameter objects for tests: a function code and a chain of elements
// built from rules, each attribute with a behaviour of its own.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "abi/HostInterfaces.h"
#include "policy/IgnoreRule.h"

namespace testhost {

// One GetParamAttribute call as the module made it.
struct AttributeCall {
    std::wstring name;
    uint32_t sizeIn = 0;
    uint32_t sizeOut = 0;
    bool result = false;
    bool bufferWasZero = false; // all `sizeIn` characters were zero on entry
};

enum class AttrMode {
    Normal,       // the host's protocol: true when it fits, else false and the length
    Missing,      // false with size 0, buffer untouched
    Unterminated, // fills the whole buffer without a terminator and answers true
    SizeOnly,     // false with `hostileSize` written back on every call; buffer untouched
    SizeThenUnterminated, // first call as SizeOnly; later calls fill the whole buffer, no terminator, false
    FailAfterWrite,       // writes the value with its terminator, then answers false with size 0
};

struct AttrBehaviour {
    AttrMode mode = AttrMode::Normal;
    uint32_t hostileSize = 0;
};

class FakeElement final : public IFunParamElement {
public:
    FakeElement() = default;
    explicit FakeElement(const IgnoreRuleItem& rule);

    // A value by attribute name; an attribute with no value is Missing.
    void Set(const std::wstring& name, const std::wstring& value);
    void SetBehaviour(const std::wstring& name, AttrBehaviour behaviour);

    IFunParamElement* GetNextParamElement() override;
    bool GetParamAttribute(const wchar_t* name, wchar_t* buffer, uint32_t* size) override;

    FakeElement* next = nullptr;
    std::vector<AttributeCall> calls;

private:
    std::map<std::wstring, std::wstring> m_values;
    std::map<std::wstring, AttrBehaviour> m_behaviours;
};

class FakeParam final : public IFunParam {
public:
    FakeParam() = default;
    FakeParam(uint32_t code, const IgnoreRuleVector& rules);

    // Adds an element at the end of the chain and answers it for tuning.
    FakeElement& Add(const IgnoreRuleItem& rule);
    FakeElement& Add();

    IFunParamElement* GetFirstParamElement(int which) override;
    bool GetFunCode(uint32_t* code) override;

    uint32_t code = 0;
    bool funCodeAnswer = true;
    bool noElements = false;     // GetFirstParamElement answers null
    int firstElementCalls = 0;
    int lastWhich = 0;

    FakeElement& Element(size_t index) { return *m_elements.at(index); }
    size_t Size() const { return m_elements.size(); }

private:
    FakeElement& Append(std::unique_ptr<FakeElement> element);

    std::vector<std::unique_ptr<FakeElement>> m_elements;
};

// A rule with every field given, in record order.
IgnoreRuleItem MakeRule(const std::wstring& ruleType, const std::wstring& fileName,
                        const std::wstring& fileExt = L"", const std::wstring& fileMon = L"0",
                        const std::wstring& hips = L"0", const std::wstring& neglesuo = L"0",
                        const std::wstring& filebackup = L"0", const std::wstring& addRule = L"0",
                        const std::wstring& remark = L"");

} // namespace testhost
