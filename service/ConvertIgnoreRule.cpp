#include <climits>
#include <cstdlib>
#include <cwchar>

#include "base/Log.h"
#include "base/OutsideText.h"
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
    // Each rule sent logs two lines, joined rather than formatted: msvcrt's
    // wide printf costs more than the rest of the send.
    LogJoined(LOG_LEVEL_INFO,
              {L"input.csRuleType==<", OutsideText(input.ruleType), L">,input.csFileExt==<",
               OutsideText(input.fileExt), L">,input.csFileName==<", OutsideText(input.fileName),
               L">,input.csFileMon=<", OutsideText(input.fileMon), L">,input.csHips=<", OutsideText(input.hips),
               L">,input.csNeglesuo=<", OutsideText(input.neglesuo), L">,input.csFilebackup=<",
               OutsideText(input.filebackup), L">,input.csAddRule=<", OutsideText(input.addRule), L">"});

    const int32_t fileType = RuleNumber(input.ruleType);
    const bool usesExt = UsesExtension(input);

    if (const wchar_t* overlong = OverlongRuleField(input)) {
        LogMessage(LOG_LEVEL_ERROR,
                   FormatText(L"Rule left out, %s longer than %u characters: csRuleType==<%s>,csFileName begins <%s>",
                              overlong, static_cast<unsigned>(AV_RULE_TEXT_UNITS - 1),
                              OutsideText(input.ruleType).c_str(),
                              OutsideText(input.fileName.substr(0, 64)).c_str()));
        return false;
    }

    out.fileType = fileType;
    if (usesExt)
        CopyText(input.fileExt, out.fileExtCon);
    CopyText(input.fileName, out.path);
    out.modType = 0;
    if (IsModuleOn(input.fileMon))
        out.modType |= MOD_FILE_MON;
    if (IsModuleOn(input.hips))
        out.modType |= MOD_HIPS;
    if (IsModuleOn(input.neglesuo))
        out.modType |= MOD_NEGLESUO;
    if (IsModuleOn(input.filebackup))
        out.modType |= MOD_FILE_BACKUP;
    out.msgType = RuleNumber(input.addRule);

    LogJoined(LOG_LEVEL_INFO, {L"out.fileType==", DecimalText(out.fileType), L",out.fileExtCon==<",
                               OutsideText(usesExt ? out.fileExtCon : L""), L">,out.path==<", OutsideText(out.path),
                               L">,out.modType==", DecimalText(out.modType), L",out.msgType==",
                               DecimalText(out.msgType)});
    return true;
}
