#include <climits>
#include <cstdlib>
#include <cwchar>

#include "base/Log.h"
#include "policy/EngineFit.h"
#include "service/ApplyRules.h"

namespace {

static_assert(AV_RULE_TEXT_UNITS == kEngineTextUnits, "the plan leaves out the rules the record cannot hold");

void CopyText(const std::wstring& text, wchar_t (&field)[AV_RULE_TEXT_UNITS])
{
    std::wmemcpy(field, text.data(), text.size());
    field[text.size()] = L'\0';
}

// Each rule sent logs two lines, joined rather than formatted: msvcrt's wide
// printf costs more than the rest of the send. A text ends at its first NUL,
// as with "%s".
class Line {
public:
    explicit Line(size_t reserve) { m_text.reserve(reserve); }
    Line& operator<<(const wchar_t* text)
    {
        m_text += text;
        return *this;
    }
    Line& operator<<(const std::wstring& text) { return *this << text.c_str(); }
    Line& operator<<(int32_t number)
    {
        wchar_t digits[16];
        _itow(number, digits, 10);
        m_text += digits;
        return *this;
    }
    const std::wstring& Text() const noexcept { return m_text; }

private:
    std::wstring m_text;
};

} // namespace

bool ConvertIgnoreRule(const IgnoreRuleItem& input, AV_IGNORE_RULE_INFO& out)
{
    LogMessage(LOG_LEVEL_INFO,
               (Line(192 + input.csFileName.size() + input.csFileExt.size())
                << L"input.csRuleType==<" << input.csRuleType << L">,input.csFileExt==<" << input.csFileExt
                << L">,input.csFileName==<" << input.csFileName << L">,input.csFileMon=<" << input.csFileMon
                << L">,input.csHips=<" << input.csHips << L">,input.csNeglesuo=<" << input.csNeglesuo
                << L">,input.csFilebackup=<" << input.csFilebackup << L">,input.csAddRule=<" << input.csAddRule
                << L">")
                   .Text());

    const int32_t fileType = RuleNumber(input.csRuleType);
    const bool usesExt = UsesExtension(input);

    if (const wchar_t* overlong = OverlongRuleField(input)) {
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"Rule left out, %s longer than %u characters: csRuleType==<%s>,csFileName begins <%s>",
                              overlong, static_cast<unsigned>(AV_RULE_TEXT_UNITS - 1), input.csRuleType.c_str(),
                              input.csFileName.substr(0, 64).c_str()));
        return false;
    }

    out.fileType = fileType;
    if (usesExt)
        CopyText(input.csFileExt, out.fileExtCon);
    CopyText(input.csFileName, out.path);
    out.modType = 0;
    if (IsModuleOn(input.csFileMon))
        out.modType |= MOD_FILE_MON;
    if (IsModuleOn(input.csHips))
        out.modType |= MOD_HIPS;
    if (IsModuleOn(input.csNeglesuo))
        out.modType |= MOD_NEGLESUO;
    if (IsModuleOn(input.csFilebackup))
        out.modType |= MOD_FILE_BACKUP;
    out.msgType = RuleNumber(input.csAddRule);

    LogMessage(LOG_LEVEL_INFO,
               (Line(128 + input.csFileName.size() + input.csFileExt.size())
                << L"out.fileType==" << out.fileType << L",out.fileExtCon==<" << out.fileExtCon << L">,out.path==<"
                << out.path << L">,out.modType==" << out.modType << L",out.msgType==" << out.msgType)
                   .Text());
    return true;
}
