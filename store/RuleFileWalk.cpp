#include "store/RuleFileWalk.h"

#include <stdlib.h>
#include <tinyxml.h>

#include "base/Log.h"
#include "policy/RuleBounds.h"
#include "files/CFile.h"
#include "store/Utf8.h"

namespace store {
namespace {

// Attribute names match without regard to ASCII letter case; where two match
// one field, the first in document order counts.
enum class ElementRule {
    Rule,    // bears at least one of the nine
    NoRule,  // bears none of them
    TooLong, // a value the rule takes is beyond the bound; `tooLong` is its length
};

ElementRule RuleFromElement(const TiXmlElement& element, IgnoreRuleItem& rule, size_t& tooLong)
{
    bool taken[kIgnoreRuleFieldCount] = {};
    bool any = false;
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute; attribute = attribute->Next()) {
        const int i = FieldIndexNamed(FromUtf8(attribute->Name()));
        if (i < 0 || taken[i])
            continue;
        taken[i] = any = true;
        const size_t length = attribute->ValueStr().size();
        if (length > kMaxValueBytes) {
            tooLong = length;
            return ElementRule::TooLong;
        }
        std::wstring& value = rule.*kIgnoreRuleFields[i].member;
        value = FromUtf8(attribute->Value());
        // Bytes that are no UTF-8 grow once decoded: each stands for a
        // replacement character, stored again as three bytes. What is read
        // must fit the file it will be stored in.
        const size_t stored = StoredValueBytes(value);
        if (stored > kMaxValueBytes) {
            tooLong = stored;
            return ElementRule::TooLong;
        }
    }
    return any ? ElementRule::Rule : ElementRule::NoRule;
}

RuleFileOutcome Refusal(std::wstring message)
{
    RuleFileOutcome outcome;
    outcome.state = RuleFileState::Refused;
    outcome.error.message = std::move(message);
    return outcome;
}

// The parser stops at its bounds with an error of its own; the message names
// the bound.
bool IsBoundError(int errorId)
{
    return errorId == TiXmlBase::TIXML_ERROR_TOO_DEEP || errorId == TiXmlBase::TIXML_ERROR_TOO_MANY_ATTRIBUTES ||
           errorId == TiXmlBase::TIXML_ERROR_TOO_MANY_NODES;
}

std::wstring BoundErrorText(int errorId)
{
    if (errorId == TiXmlBase::TIXML_ERROR_TOO_DEEP)
        return FormatText(L"elements nested deeper than %d levels", kMaxNesting);
    if (errorId == TiXmlBase::TIXML_ERROR_TOO_MANY_ATTRIBUTES)
        return FormatText(L"an element with more than %d attributes", kMaxAttributesPerElement);
    return FormatText(L"more than %d elements, attributes and other nodes", kMaxNodes);
}

size_t CountItems(const TiXmlDocument& document)
{
    size_t items = 0;
    for (const TiXmlElement* top = document.FirstChildElement(); top; top = top->NextSiblingElement()) {
        for (const TiXmlElement* item = top->FirstChildElement(); item; item = item->NextSiblingElement())
            ++items;
    }
    return items;
}

} // namespace

RuleFileOutcome WalkRuleFile(const std::wstring& path, IgnoreRuleVector& rules)
{
    RuleFileOutcome outcome;
    DWORD openError = ERROR_SUCCESS;
    files::UniqueCFile file = files::OpenForReading(path, openError);
    if (!file) {
        outcome.state = RuleFileState::NotLoaded;
        outcome.systemError = openError;
        outcome.error.message = FormatText(L"Failed to open file, errcode=%u", static_cast<unsigned>(openError));
        return outcome;
    }
    // The parser holds the whole file in memory, and a document several
    // times that.
    LARGE_INTEGER size = {};
    if (::GetFileSizeEx(files::HandleOf(file.get()), &size) && static_cast<uint64_t>(size.QuadPart) > kMaxRuleFileBytes)
        return Refusal(FormatText(L"a file of %I64u bytes, more than %u", static_cast<uint64_t>(size.QuadPart),
                                  kMaxRuleFileBytes));
    TiXmlDocument document;
    document.SetParseBounds(kMaxNesting, kMaxAttributesPerElement, kMaxNodes);
    const bool loaded = document.LoadFile(file.get());
    file.reset();
    if (!loaded && IsBoundError(document.ErrorId()))
        return Refusal(BoundErrorText(document.ErrorId()) + FormatText(L", at row %d, column %d", document.ErrorRow(),
                                                                       document.ErrorCol()));
    if (!loaded) {
        outcome.state = RuleFileState::NotLoaded;
        // A read that failed, for instance on a range another program has
        // locked, leaves its system error code with the C runtime.
        if (document.ErrorId() == TiXmlBase::TIXML_ERROR_OPENING_FILE)
            outcome.systemError = static_cast<unsigned long>(_doserrno);
        outcome.error = {FromUtf8(document.ErrorDesc()), document.ErrorRow(), document.ErrorCol()};
        return outcome;
    }

    const TiXmlElement* top = document.FirstChildElement();
    if (!top) {
        outcome.state = RuleFileState::NoElement;
        outcome.error.message = L"No element in the document";
        return outcome;
    }
    const size_t items = CountItems(document);
    if (items > kMaxRules)
        return Refusal(FormatText(L"%u items, more than %u", static_cast<unsigned>(items),
                                  static_cast<unsigned>(kMaxRules)));
    const size_t before = rules.size();
    rules.reserve(before + items);
    for (; top; top = top->NextSiblingElement()) {
        const TiXmlElement* item = top->FirstChildElement();
        if (!item)
            ++outcome.childlessTopElements;
        for (; item; item = item->NextSiblingElement()) {
            // Removing a rule without any of its texts would send the
            // engine an empty path.
            IgnoreRuleItem rule;
            size_t tooLong = 0;
            const ElementRule found = RuleFromElement(*item, rule, tooLong);
            if (found == ElementRule::TooLong) {
                rules.resize(before);
                return Refusal(FormatText(L"a value of %u bytes, more than %u, at row %d",
                                          static_cast<unsigned>(tooLong), kMaxValueBytes, item->Row()));
            }
            if (found == ElementRule::Rule) {
                rules.push_back(std::move(rule));
            } else {
                ++outcome.ruleLessElements;
                if (item->FirstChildElement())
                    ++outcome.deeperElements;
            }
        }
    }
    if (outcome.deeperElements > 0)
        outcome.error.message = FormatText(
            L"<%d> elements bear none of the nine rule attributes but hold elements of their own", outcome.deeperElements);
    return outcome;
}

} // namespace store
