#include <climits>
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

} // namespace

bool ConvertIgnoreRule(const IgnoreRuleItem& input, AV_IGNORE_RULE_INFO& out)
{
    LogMessage(LOG_LEVEL_INFO,
               FormatText(L"input.csRuleType==<%s>,input.csFileExt==<%s>,input.csFileName==<%s>,"
                          L"input.csFileMon=<%s>,input.csHips=<%s>,input.csNeglesuo=<%s>,"
                          L"input.csFilebackup=<%s>,input.csAddRule=<%s>",
                          input.csRuleType.c_str(), input.csFileExt.c_str(), input.csFileName.c_str(),
                          input.csFileMon.c_str(), input.csHips.c_str(), input.csNeglesuo.c_str(),
                          input.csFilebackup.c_str(), input.csAddRule.c_str()));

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
               FormatText(L"out.fileType==%d,out.fileExtCon==<%s>,out.path==<%s>,out.modType==%d,out.msgType==%d",
                          out.fileType, out.fileExtCon, out.path, out.modType, out.msgType));
    return true;
}
