#include "store/LocalPolicyFile.h"

#include <tinyxml.h>

#include "base/Log.h"
#include "store/FileReplace.h"
#include "store/Utf8.h"

namespace {

// TinyXML's printer gives the layout: declaration, root, one line per item
// with all nine attributes in record order, CR LF through the text stream.
void BuildDocument(TiXmlDocument& document, const IgnoreRuleVector& rules)
{
    document.InsertEndChild(TiXmlDeclaration("1.0", "UTF-8", "yes"));
    TiXmlNode* root = document.InsertEndChild(TiXmlElement("IgnoreRule"));
    for (const IgnoreRuleItem& rule : rules) {
        TiXmlElement item("item");
        for (const IgnoreRuleField& field : kIgnoreRuleFields)
            item.SetAttribute(field.nameA, store::ToUtf8(rule.*field.member));
        root->InsertEndChild(item);
    }
}

} // namespace

bool WriteRuleFile(const std::wstring& path, const IgnoreRuleVector& rules)
{
    TiXmlDocument document;
    BuildDocument(document, rules);
    return store::ReplaceFileWith(path, [&document](FILE* file) { return document.SaveFile(file); });
}

bool WriteLocPlcXml(const std::wstring& path, const IgnoreRuleVector& rules)
{
    LogMessage(LOG_LEVEL_INFO, L"Enter CAVIgnoreRulePolicy::WriteLocPlcXml()...");
    const bool saved = WriteRuleFile(path, rules);
    // Hosts' log readers wait for this line after every save, good or bad.
    LogMessage(LOG_LEVEL_INFO, L"Local policy XML file save completion!");
    return saved;
}
