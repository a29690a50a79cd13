#include "tools/rulehost/Json.h"

#include <cwchar>

namespace rulehost {
namespace {

void AppendEscaped(std::wstring& out, std::wstring_view text)
{
    out += L'"';
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        const bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out += c;
            out += text[++i];
        } else if (c == L'"' || c == L'\\') {
            out += L'\\';
            out += c;
        } else if (c == L'\n') {
            out += L"\\n";
        } else if (c == L'\r') {
            out += L"\\r";
        } else if (c == L'\t') {
            out += L"\\t";
        } else if (c < 0x20 || c == 0x7F || high || low) {
            // A lone surrogate cannot be written as UTF-8; escaped it stays
            // valid JSON and keeps the unit.
            wchar_t escape[8];
            std::swprintf(escape, std::size(escape), L"\\u%04X", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    out += L'"';
}

} // namespace

void JsonWriter::BeforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_first.empty()) {
        if (!m_first.back())
            m_text += L',';
        m_first.back() = false;
    }
}

JsonWriter& JsonWriter::BeginDocument(std::wstring_view command)
{
    return BeginObject().Key(L"schema").Number(kJsonSchemaVersion).Key(L"command").String(command);
}

JsonWriter& JsonWriter::BeginObject()
{
    BeforeValue();
    m_text += L'{';
    m_first.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndObject()
{
    m_text += L'}';
    m_first.pop_back();
    return *this;
}

JsonWriter& JsonWriter::BeginArray()
{
    BeforeValue();
    m_text += L'[';
    m_first.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndArray()
{
    m_text += L']';
    m_first.pop_back();
    return *this;
}

JsonWriter& JsonWriter::Key(std::wstring_view name)
{
    BeforeValue();
    AppendEscaped(m_text, name);
    m_text += L':';
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::wstring_view text)
{
    BeforeValue();
    AppendEscaped(m_text, text);
    return *this;
}

JsonWriter& JsonWriter::Number(int64_t value)
{
    BeforeValue();
    m_text += std::to_wstring(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value)
{
    BeforeValue();
    m_text += value ? L"true" : L"false";
    return *this;
}

JsonWriter& JsonWriter::Null()
{
    BeforeValue();
    m_text += L"null";
    return *this;
}

} // namespace rulehost
