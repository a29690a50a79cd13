#include "policy/PolicyParam.h"

#include <intrin.h>

#include <cstdint>
#include <cwchar>
#include <new>

#include "base/Log.h"
#include "base/OutsideText.h"
#include "policy/RuleBounds.h"

namespace {

// The first read fits nearly every value without touching the heap.
constexpr uint32_t kFirstBufferChars = 10240;
// Far beyond any path or remark; a larger answer is a broken host, and
// honouring it could exhaust a 32-bit address space.
constexpr uint32_t kMaxValueChars = 16u * 1024u * 1024u;

// The host may fill a buffer to the end without a terminator.
size_t BoundedLength(const wchar_t* text, size_t capacity) noexcept
{
    const wchar_t* end = std::wmemchr(text, L'\0', capacity);
    return end ? static_cast<size_t>(end - text) : capacity;
}

// UTF-8 has no form for half a surrogate pair, so the stored file would hold
// U+FFFD instead and name another path than the engine was sent.
bool HasUnpairedSurrogate(const std::wstring& text) noexcept
{
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            return true;
    }
    return false;
}

const wchar_t* UnstorableField(const IgnoreRuleItem& rule) noexcept
{
    for (const IgnoreRuleField& field : kIgnoreRuleFields) {
        if (HasUnpairedSurrogate(rule.*field.member))
            return field.name;
    }
    return nullptr;
}

// A value the rule file could not hold once stored leaves its rule out, as
// one the host sizes beyond reason does. Adds the rule's bytes once stored
// to `storedBytes` when it fits.
bool FitsStoredFile(const IgnoreRuleItem& rule, size_t& storedBytes)
{
    static const size_t kItemFrameBytes = StoredRuleBytes(IgnoreRuleItem());
    size_t ruleBytes = kItemFrameBytes;
    for (const IgnoreRuleField& field : kIgnoreRuleFields) {
        const size_t bytes = StoredValueBytes(rule.*field.member);
        if (bytes > kMaxValueBytes) {
            LogMessage(LOG_LEVEL_ERROR, FormatText(L"Attribute <%s> takes <%u> bytes once stored, more than <%u>, rule skipped!",
                                                   field.name, static_cast<unsigned>(bytes), kMaxValueBytes));
            return false;
        }
        ruleBytes += bytes;
    }
    storedBytes += ruleBytes;
    return true;
}

void LogPolicyRefused()
{
    LogMessage(LOG_LEVEL_ERROR,
               FormatText(L"Policy refused: more than %u rules or %u bytes once stored, nothing of it is applied!",
                          static_cast<unsigned>(kMaxRules), kMaxRuleFileBytes));
}

} // namespace

int ReadPolicyParam(IFunParam* param, IgnoreRuleVector& newRules)
{
    IFunParamElement* first = param ? param->GetFirstParamElement(1) : nullptr;
    if (!first) {
        LogMessage(LOG_LEVEL_ERROR, L"GetFirstParamElement failed!");
        return 0;
    }
    newRules.clear();
    try {
        return GetIgnoreRuleVector(first, newRules);
    } catch (...) {
        // A policy read in part would make the worker delete rules that the
        // host still wants.
        newRules.clear();
        throw;
    }
}

int GetIgnoreRuleVector(IFunParamElement* element, IgnoreRuleVector& rules)
{
    LogMessage(LOG_LEVEL_INFO, L"Enter CAVIgnoreRulePolicy::GetIgnoreRuleVector()...");
    if (!element)
        return 0;
    // Held to what a rule file may hold, so that the stored policy can be
    // read back; a policy beyond that is refused whole.
    const size_t before = rules.size();
    size_t storedBytes = kRuleFileFrameBytes;
    size_t elements = 0;
    for (; element; element = element->GetNextParamElement()) {
        // Counted whether or not its rule is left out: a chain that never
        // ends must not keep the host's thread.
        if (++elements > kMaxRules) {
            LogPolicyRefused();
            rules.resize(before);
            return 1;
        }
        IgnoreRuleItem rule;
        bool complete = true;
        for (const IgnoreRuleField& field : kIgnoreRuleFields) {
            if (!ReadParamAttribute(element, field.name, rule.*field.member)) {
                complete = false;
                break;
            }
        }
        if (!complete)
            continue;
        if (const wchar_t* unstorable = UnstorableField(rule)) {
            LogMessage(LOG_LEVEL_ERROR,
                       FormatText(L"Rule left out, attribute <%s> holds an unpaired UTF-16 surrogate that the local "
                                  L"policy XML file cannot store: csRuleType==<%s>,csFileName begins <%s>",
                                  unstorable, OutsideText(rule.ruleType).c_str(), OutsideText(rule.fileName.substr(0, 64)).c_str()));
            continue;
        }
        if (!FitsStoredFile(rule, storedBytes))
            continue;
        // The count of rules is bounded by the count of elements above.
        if (storedBytes > kMaxRuleFileBytes) {
            LogPolicyRefused();
            rules.resize(before);
            return 1;
        }
        // Joined, not formatted: a '%' in the value must reach the log as is.
        LogJoined(LOG_LEVEL_INFO, {L"获取一条忽略规则，RuleType=", OutsideText(rule.ruleType)});
        rules.push_back(std::move(rule));
    }
    return 1;
}

bool ReadParamAttribute(IFunParamElement* element, const wchar_t* name, std::wstring& value)
{
    value.clear();
    // Filled with the string instruction: msvcrt's memset, which "= {}"
    // becomes, takes five times as long for this size under Wine, and the
    // host's thread fills nine of these for every rule.
    wchar_t first[kFirstBufferChars];
    static_assert(sizeof(first) % sizeof(unsigned long) == 0);
    __stosd(reinterpret_cast<unsigned long*>(first), 0, sizeof(first) / sizeof(unsigned long));
    uint32_t size = kFirstBufferChars;
    if (element->GetParamAttribute(name, first, &size) || size == 0) {
        value.assign(first, BoundedLength(first, kFirstBufferChars));
        return true;
    }

    // Checked before the + 1, which would wrap at 0xFFFFFFFF.
    const uint32_t needed = size;
    if (needed > kMaxValueChars) {
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"Attribute <%s> reports size <%u>, too large, rule skipped!", name, needed));
        return false;
    }
    std::wstring second;
    try {
        second.assign(needed + 1, L'\0');
    } catch (const std::bad_alloc&) {
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"Attribute <%s> reports size <%u>, no memory for its buffer, rule skipped!", name,
                              needed));
        return false;
    }
    // The second answer is not looked at: the buffer holds whatever the host
    // left in it.
    size = needed + 1;
    element->GetParamAttribute(name, second.data(), &size);
    second.resize(BoundedLength(second.data(), needed + 1));
    if (second.size() < needed / 2)
        second.shrink_to_fit();
    value = std::move(second);
    return true;
}
