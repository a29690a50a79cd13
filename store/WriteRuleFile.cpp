#include "store/StoredFile.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <io.h>

#include "base/Log.h"
#include "files/FileReplace.h"

namespace store {

namespace {

// The layout is what TinyXML's document printer gives (declaration, root,
// one line per item with all nine attributes in record order, CR LF through
// the text stream), printed here straight from the rules: a document of a
// large policy costs nine attribute objects and nine strings per rule, and
// more time than the whole rest of the write. The tests hold this printer to
// the document printer byte for byte. The line ends are printed as the
// disk holds them, the stream set to bytes, so that what is printed is what
// a reader of the file finds, and can be hashed as it is printed.
class RuleFilePrinter {
public:
    RuleFilePrinter(FILE* file, const PrintedBytes& printed) : m_file(file), m_printed(printed) {}

    bool Begin(bool empty)
    {
        if (::_setmode(::_fileno(m_file), _O_BINARY) == -1)
            return false;
        m_line += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n";
        m_line += empty ? "<IgnoreRule />\r\n" : "<IgnoreRule>\r\n";
        return Flush();
    }

    bool Item(const IgnoreRuleItem& rule)
    {
        m_line += "    <item";
        for (const IgnoreRuleField& field : kIgnoreRuleFields) {
            m_line += ' ';
            m_line += field.nameA;
            AppendValue(rule.*field.member);
        }
        m_line += " />\r\n";
        // Lines go out in blocks: the stream's lock and checks per line cost
        // more than printing the line.
        return m_line.size() < kBlockBytes || Flush();
    }

    bool End()
    {
        m_line += "</IgnoreRule>\r\n";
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
        if (m_printed)
            m_printed(m_line.data(), m_line.size());
        m_line.clear();
        // A full disk fails every later write as well.
        return std::ferror(m_file) == 0;
    }

    static constexpr size_t kBlockBytes = 64 * 1024;
    FILE* m_file;
    const PrintedBytes& m_printed;
    std::string m_utf8;
    std::string m_line;
};

template <typename Rules>
bool PrintRuleFile(FILE* file, const Rules& rules, const PrintedBytes& printed = {})
{
    RuleFilePrinter printer(file, printed);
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

bool WriteRuleFile(const std::wstring& path, const IgnoreRuleVector& rules, const PrintedBytes& printed)
{
    return files::ReplaceFileWith(path, [&rules, &printed](FILE* file) {
        return PrintRuleFile(file, rules, printed);
    });
}

bool WriteRuleFileFrom(const std::wstring& path, const RuleRefs& rules, const PrintedBytes& printed)
{
    return files::ReplaceFileWith(path, [&rules, &printed](FILE* file) {
        return PrintRuleFile(file, rules, printed);
    });
}

bool WriteStoredFile(const std::wstring& path, const IgnoreRuleVector& rules, const PrintedBytes& printed)
{
    LogMessage(LOG_LEVEL_INFO, L"Enter CAVIgnoreRulePolicy::WriteLocPlcXml()...");
    const bool saved = WriteRuleFile(path, rules, printed);
    // Hosts' log readers wait for this line after every save, good or bad.
    LogMessage(LOG_LEVEL_INFO, L"Local policy XML file save completion!");
    return saved;
}

} // namespace store
