#include "store/StoredFile.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "base/Log.h"
#include "files/FileReplace.h"

namespace store {

namespace {

// The layout is what TinyXML's document printer gives (declaration, root,
// one line per item with all nine attributes in record order, CR LF through
// the text stream), printed here straight from the rules: a document of a
// large policy costs nine attribute objects and nine strings per rule, and
// more time than the whole rest of the write. The tests hold this printer to
// the document printer byte for byte.
class RuleFilePrinter {
public:
    explicit RuleFilePrinter(FILE* file) : m_file(file) {}

    bool Begin(bool empty)
    {
        std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n", m_file);
        std::fputs(empty ? "<IgnoreRule />\n" : "<IgnoreRule>\n", m_file);
        return std::ferror(m_file) == 0;
    }

    bool Item(const IgnoreRuleItem& rule)
    {
        m_line += "    <item";
        for (const IgnoreRuleField& field : kIgnoreRuleFields) {
            m_line += ' ';
            m_line += field.nameA;
            AppendValue(rule.*field.member);
        }
        m_line += " />\n";
        // Lines go out in blocks: the stream's lock and checks per line cost
        // more than printing the line.
        return m_line.size() < kBlockBytes || Flush();
    }

    bool End()
    {
        m_line += "</IgnoreRule>\n";
        return Flush();
    }

private:
    // As the document holds a value: UTF-8 up to the first NUL, a text the
    // system cannot convert as empty.
    void ToUtf8(const std::wstring& text)
    {
        m_utf8.clear();
        // Nearly every value is ASCII, which is its own UTF-8: narrowed here
        // rather than through a system call per value.
        const wchar_t* const units = text.c_str();
        size_t ascii = 0;
        while (units[ascii] != L'\0' && units[ascii] < 0x80)
            ++ascii;
        if (units[ascii] == L'\0') {
            m_utf8.resize(ascii);
            for (size_t i = 0; i < ascii; ++i)
                m_utf8[i] = static_cast<char>(units[i]);
            return;
        }
        const int length = static_cast<int>(std::wcslen(units));
        // A UTF-16 unit never takes more than three bytes.
        m_utf8.resize(static_cast<size_t>(length) * 3);
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, units, length, &m_utf8[0],
                                               static_cast<int>(m_utf8.size()), nullptr, nullptr);
        m_utf8.resize(size > 0 ? static_cast<size_t>(size) : 0);
    }

    // The printer's escapes: the five entities, a byte below 0x20 as a
    // character reference; a value with a double quote goes in single
    // quotes.
    void AppendValue(const std::wstring& text)
    {
        ToUtf8(text);
        const char quote = m_utf8.find('"') == std::string::npos ? '"' : '\'';
        m_line += '=';
        m_line += quote;
        size_t plain = 0;
        for (size_t i = 0; i < m_utf8.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(m_utf8[i]);
            const char* entity = nullptr;
            switch (c) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '"': entity = "&quot;"; break;
            case '\'': entity = "&apos;"; break;
            default:
                if (c >= 0x20)
                    continue;
            }
            m_line.append(m_utf8, plain, i - plain);
            plain = i + 1;
            if (entity) {
                m_line += entity;
            } else {
                char reference[8];
                std::snprintf(reference, sizeof(reference), "&#x%02X;", static_cast<unsigned>(c));
                m_line += reference;
            }
        }
        m_line.append(m_utf8, plain, std::string::npos);
        m_line += quote;
    }

    bool Flush()
    {
        std::fwrite(m_line.data(), 1, m_line.size(), m_file);
        m_line.clear();
        // A full disk fails every later write as well.
        return std::ferror(m_file) == 0;
    }

    static constexpr size_t kBlockBytes = 64 * 1024;
    FILE* m_file;
    std::string m_utf8;
    std::string m_line;
};

template <typename Rules>
bool PrintRuleFile(FILE* file, const Rules& rules)
{
    RuleFilePrinter printer(file);
    if (!printer.Begin(rules.empty()))
        return false;
    if (rules.empty())
        return true;
    for (const IgnoreRuleItem& rule : rules) {
        if (!printer.Item(rule))
            return false;
    }
    return printer.End();
}

} // namespace

bool WriteRuleFile(const std::wstring& path, const IgnoreRuleVector& rules)
{
    return files::ReplaceFileWith(path, [&rules](FILE* file) {
        return PrintRuleFile(file, rules);
    });
}

bool WriteRuleFileFrom(const std::wstring& path, const RuleRefs& rules)
{
    return files::ReplaceFileWith(path, [&rules](FILE* file) {
        return PrintRuleFile(file, rules);
    });
}

bool WriteStoredFile(const std::wstring& path, const IgnoreRuleVector& rules)
{
    LogMessage(LOG_LEVEL_INFO, L"Enter CAVIgnoreRulePolicy::WriteLocPlcXml()...");
    const bool saved = WriteRuleFile(path, rules);
    // Hosts' log readers wait for this line after every save, good or bad.
    LogMessage(LOG_LEVEL_INFO, L"Local policy XML file save completion!");
    return saved;
}

} // namespace store
