#include "store/RuleFileWalk.h"

#include <stdlib.h>
#include <tinyxml.h>

#include "base/Log.h"
#include "store/CFile.h"
#include "store/Utf8.h"

namespace store {
namespace {

constexpr size_t kFieldCount = sizeof(kIgnoreRuleFields) / sizeof(kIgnoreRuleFields[0]);

// Attribute names match without regard to ASCII letter case; where two match
// one field, the first in document order counts. False when the element
// bears none of the nine.
bool RuleFromElement(const TiXmlElement& element, IgnoreRuleItem& rule)
{
    bool taken[kFieldCount] = {};
    bool any = false;
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::wstring name = FromUtf8(attribute->Name());
        for (size_t i = 0; i < kFieldCount; ++i) {
            if (!EqualsAsciiNoCase(name, kIgnoreRuleFields[i].name))
                continue;
            if (!taken[i]) {
                taken[i] = any = true;
                rule.*kIgnoreRuleFields[i].member = FromUtf8(attribute->Value());
            }
            break;
        }
    }
    return any;
}

} // namespace

RuleFileOutcome WalkRuleFile(const std::wstring& path, IgnoreRuleVector& rules)
{
    RuleFileOutcome outcome;
    DWORD openError = ERROR_SUCCESS;
    UniqueCFile file = OpenForReading(path, openError);
    if (!file) {
        outcome.state = RuleFileState::NotLoaded;
        outcome.systemError = openError;
        outcome.error.message = FormatText(L"Failed to open file, errcode=%u", static_cast<unsigned>(openError));
        return outcome;
    }
    TiXmlDocument document;
    const bool loaded = document.LoadFile(file.get());
    file.reset();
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
    for (; top; top = top->NextSiblingElement()) {
        const TiXmlElement* item = top->FirstChildElement();
        if (!item)
            ++outcome.childlessTopElements;
        for (; item; item = item->NextSiblingElement()) {
            // Removing a rule without any of its texts would send the
            // engine an empty path.
            IgnoreRuleItem rule;
            if (RuleFromElement(*item, rule)) {
                rules.push_back(std::move(rule));
            } else {
                ++outcome.ruleLessElements;
                if (item->FirstChildElement())
                    ++outcome.deeperElements;
            }
        }
    }
    return outcome;
}

} // namespace store
