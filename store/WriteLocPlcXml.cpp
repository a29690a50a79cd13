#include "store/LocalPolicyFile.h"

#include <tinyxml.h>

#include <cstdio>

#include "base/Log.h"
#include "store/FileReplace.h"
#include "store/Utf8.h"

namespace {

// TinyXML's printer gives the layout: declaration, root, one line per item
// with all nine attributes in record order, CR LF through the text stream.
// Each item is built and printed on its own, as the document's printer
// would print it, so that a large policy never needs a second copy of
// itself in memory as a document.
bool PrintRuleFile(FILE* file, const IgnoreRuleVector& rules)
{
    TiXmlDeclaration("1.0", "UTF-8", "yes").Print(file, 0);
    std::fputs("\n", file);
    if (rules.empty()) {
        TiXmlElement("IgnoreRule").Print(file, 0);
        std::fputs("\n", file);
        return std::ferror(file) == 0;
    }
    std::fputs("<IgnoreRule>", file);
    for (const IgnoreRuleItem& rule : rules) {
        TiXmlElement item("item");
        for (const IgnoreRuleField& field : kIgnoreRuleFields)
            item.SetAttribute(field.nameA, store::ToUtf8(rule.*field.member));
        std::fputs("\n", file);
        item.Print(file, 1);
        // A full disk fails every later write as well.
        if (std::ferror(file))
            return false;
    }
    std::fputs("\n</IgnoreRule>\n", file);
    return std::ferror(file) == 0;
}

} // namespace

bool WriteRuleFile(const std::wstring& path, const IgnoreRuleVector& rules)
{
    return store::ReplaceFileWith(path, [&rules](FILE* file) { return PrintRuleFile(file, rules); });
}

bool WriteLocPlcXml(const std::wstring& path, const IgnoreRuleVector& rules)
{
    LogMessage(LOG_LEVEL_INFO, L"Enter CAVIgnoreRulePolicy::WriteLocPlcXml()...");
    const bool saved = WriteRuleFile(path, rules);
    // Hosts' log readers wait for this line after every save, good or bad.
    LogMessage(LOG_LEVEL_INFO, L"Local policy XML file save completion!");
    return saved;
}
