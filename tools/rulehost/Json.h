#pragma once
// One JSON document, written as it is built. Texts are escaped so that any
// rule text, control characters and lone surrogates included, gives valid
// JSON; the console writes the result as UTF-8.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rulehost {

// The version of every document's layout, its first member "schema"; the
// schemas in package/schemas/ describe this one.
inline constexpr int kJsonSchemaVersion = 1;

class JsonWriter {
public:
    // A command's document: the object opened, "schema" and "command" first.
    JsonWriter& BeginDocument(std::wstring_view command);
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The name of the next member of an object.
    JsonWriter& Key(std::wstring_view name);
    JsonWriter& String(std::wstring_view text);
    JsonWriter& Number(int64_t value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();

    // The document with a final line end.
    std::wstring Text() const { return m_text + L"\n"; }

private:
    void BeforeValue();

    std::wstring m_text;
    std::vector<bool> m_first; // per open object or array: no member yet
    bool m_afterKey = false;
};

} // namespace rulehost
