#include "tests/fuzz/Targets.h"
#include "tests/fuzz/HistoryTarget.h"
#include "tests/fuzz/ToolTargets.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <unordered_set>

#include "base/ModuleDir.h"
#include "policy/PolicyParam.h"
#include "policy/RuleBounds.h"
#include "review/Review.h"
#include "service/SvrSdkLoader.h"
#include "standins/host/FakeParam.h"
#include "standins/host/RuleDiff.h"
#include "store/StoredFile.h"
#include "store/InFlightRecord.h"
#include "store/Salvage.h"
#include "store/Utf8.h"
#include "tests/store/TestFolder.h"
#include "tools/rulehost/RuleFile.h"
#include "win/UniqueHandle.h"

namespace fuzz {
namespace {

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (const wchar_t c : text.substr(0, 120)) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escaped[12];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
            out += escaped;
        }
    }
    return out;
}

// TinyXML prints an ampersand that begins "&#x" as it is, so such a value
// reads back as the character it names; the module's layout has always
// done so.
bool PrintedAsItIs(const IgnoreRuleItem& rule)
{
    for (const IgnoreRuleField& field : kIgnoreRuleFields) {
        if ((rule.*field.member).find(L"&#x") != std::wstring::npos)
            return true;
    }
    return false;
}

std::string Differences(const IgnoreRuleVector& actual, const IgnoreRuleVector& expected, const char* what)
{
    // A rule printed as it is stands for what it reads back as.
    IgnoreRuleVector compared = actual;
    if (compared.size() == expected.size()) {
        for (size_t i = 0; i < expected.size(); ++i) {
            if (PrintedAsItIs(expected[i]))
                compared[i] = expected[i];
        }
    }
    const std::string difference = testhost::RuleDifference(compared, expected);
    return difference.empty() ? difference : std::string(what) + ": " + difference;
}

std::string WithinBounds(const IgnoreRuleVector& rules)
{
    if (rules.size() > kMaxRules)
        return std::to_string(rules.size()) + " rules accepted, beyond the bound";
    for (const IgnoreRuleItem& rule : rules) {
        for (const IgnoreRuleField& field : kIgnoreRuleFields) {
            if (store::ToUtf8(rule.*field.member).size() > kMaxValueBytes)
                return std::string("a value beyond the bound accepted in ") + field.nameA;
        }
    }
    return {};
}

// What was accepted, written and read again, is the same rules.
std::string RoundTrip(const IgnoreRuleVector& rules, const Work& work)
{
    const std::wstring copy = work.dir + L"roundtrip.xml";
    if (!store::WriteRuleFile(copy, rules))
        return "accepted rules could not be written";
    IgnoreRuleVector back;
    store::RuleFileError error;
    if (!store::LoadRuleFile(copy, back, &error))
        return "written rules do not read back: " + Narrow(error.message);
    return Differences(back, rules, "written and read again");
}

// The logging reader and the quiet one agree, the bounds hold, and what
// was read survives a write and a read.
std::string CheckedRuleFile(const std::wstring& path, const IgnoreRuleVector& logged, bool loggedOk, const Work& work)
{
    IgnoreRuleVector quiet;
    store::RuleFileError error;
    const bool ok = store::LoadRuleFile(path, quiet, &error);
    if (ok != loggedOk)
        return std::string("the readers disagree: ") + (ok ? "quiet read" : "quiet refused: " + Narrow(error.message));
    if (!ok)
        return logged.empty() ? std::string() : "an unreadable file gave rules";
    std::string failure = Differences(logged, quiet, "the readers' rules");
    if (failure.empty())
        failure = WithinBounds(quiet);
    if (failure.empty())
        failure = RoundTrip(quiet, work);
    return failure;
}

// Copies a damaged file leaves beside itself; one per input would fill the
// disk in a long campaign.
void RemoveKeptAside(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    const std::wstring pattern = path + L".damaged-*";
    const win::UniqueFind search(::FindFirstFileW(pattern.c_str(), &found));
    if (!search)
        return;
    const std::wstring folder = path.substr(0, path.find_last_of(L'\\') + 1);
    do {
        ::DeleteFileW((folder + found.cFileName).c_str());
    } while (::FindNextFileW(search.get(), &found));
}

// The bytes as the units a reader walks: UTF-16 with a byte order mark or
// starting with '<' in either order, else UTF-8 bytes (after their mark).
std::vector<uint32_t> UnitsOf(const std::string& input, bool& wide)
{
    const auto byte = [&input](size_t i) { return static_cast<unsigned char>(input[i]); };
    size_t from = 0;
    int order = 0; // 0 UTF-8, 1 little-endian, 2 big-endian
    if (input.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
        order = 1;
        from = 2;
    } else if (input.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
        order = 2;
        from = 2;
    } else if (input.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        from = 3;
    } else if (input.size() >= 3 && byte(0) == '<' && byte(1) == 0) {
        order = 1;
    } else if (input.size() >= 3 && byte(0) == 0 && byte(1) == '<') {
        order = 2;
    }
    wide = order != 0;
    std::vector<uint32_t> units;
    for (size_t i = from; i < input.size(); i += wide ? 2 : 1) {
        if (!wide)
            units.push_back(byte(i));
        else if (i + 1 < input.size())
            units.push_back(order == 1 ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1));
    }
    return units;
}

bool IsBlankUnit(uint32_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool StartsName(uint32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool InName(uint32_t c)
{
    return StartsName(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The text a FileName value must be salvaged as, for the values whose text
// is plain: no reference, no line break, ASCII (or any UTF-16 unit but a
// surrogate); a NUL reads as U+FFFD. False for any other value.
bool PlainText(const std::vector<uint32_t>& value, bool wide, std::wstring& text)
{
    if (value.size() > store::kMaxSalvagedValueUnits)
        return false;
    text.clear();
    for (const uint32_t c : value) {
        if (c == '&' || c == '\r' || (!wide && c >= 0x80) || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        text += c == 0 ? static_cast<wchar_t>(0xFFFD) : static_cast<wchar_t>(c);
    }
    return true;
}

// Every FileName that stands whole in an element start of the bytes, outside
// comments: after "<name" and only well-formed attributes (a blank, a name,
// '=', a quoted value without '<'), whatever follows it.
std::vector<std::wstring> WholeFileNames(const std::string& input)
{
    bool wide = false;
    const std::vector<uint32_t> u = UnitsOf(input, wide);
    const size_t n = u.size();
    const auto at = [&u, n](size_t i) { return i < n ? u[i] : 0xFFFFFFFFu; };
    std::vector<std::wstring> names;
    for (size_t i = 0; i < n; ++i) {
        if (u[i] != '<')
            continue;
        if (at(i + 1) == '!' && at(i + 2) == '-' && at(i + 3) == '-') {
            size_t end = i + 4;
            while (end < n && !(u[end] == '-' && at(end + 1) == '-' && at(end + 2) == '>'))
                ++end;
            if (end >= n)
                break;
            i = end + 2;
            continue;
        }
        if (!StartsName(at(i + 1)))
            continue;
        size_t j = i + 1;
        while (j < n && InName(u[j]))
            ++j;
        for (;;) {
            if (j >= n || !IsBlankUnit(u[j]))
                break;
            while (j < n && IsBlankUnit(u[j]))
                ++j;
            if (j >= n || !StartsName(u[j]))
                break;
            const size_t nameStart = j;
            while (j < n && InName(u[j]))
                ++j;
            std::wstring name;
            for (size_t k = nameStart; k < j && name.size() < 9; ++k)
                name += static_cast<wchar_t>(u[k]);
            const bool isFileName = j - nameStart == 8 && EqualsAsciiNoCase(name, L"FileName");
            while (j < n && IsBlankUnit(u[j]))
                ++j;
            if (at(j) != '=')
                break;
            ++j;
            while (j < n && IsBlankUnit(u[j]))
                ++j;
            const uint32_t quote = at(j);
            if (quote != '"' && quote != '\'')
                break;
            const size_t valueStart = ++j;
            while (j < n && u[j] != quote && u[j] != '<')
                ++j;
            if (j >= n || u[j] != quote)
                break;
            std::wstring text;
            if (isFileName && PlainText(std::vector<uint32_t>(u.begin() + valueStart, u.begin() + j), wide, text))
                names.push_back(text);
            ++j;
        }
    }
    return names;
}

// A file that does not load is damaged, not empty: the reader goes on with
// exactly what can be salvaged of its bytes, and never drops the file; and
// every FileName that stands whole in its bytes is among the rules, unless a
// bound of the salvage (logged) kept it out.
std::string CheckedDamagedFile(const std::string& input, const std::wstring& path, const IgnoreRuleVector& rules,
                               store::RuleFileVerdict verdict)
{
    if (verdict != store::RuleFileVerdict::Damaged)
        return "a file that does not load is not taken as damaged";
    if (!storetest::Exists(path))
        return "a damaged file is gone";
    IgnoreRuleVector salvaged;
    const store::SalvageOutcome outcome = store::SalvageRulesFromBytes(input, salvaged);
    std::string failure = Differences(rules, salvaged, "the rules read of a damaged file, against its salvage");
    if (!failure.empty() || outcome.stoppedAtLimit || outcome.leftOutForSize > 0)
        return failure;
    std::unordered_set<std::wstring> read;
    for (const IgnoreRuleItem& rule : rules)
        read.insert(rule.fileName);
    for (const std::wstring& name : WholeFileNames(input)) {
        if (read.count(name) == 0)
            return "the FileName \"" + Narrow(name) + "\" stands whole in the bytes and was not salvaged";
    }
    return {};
}

std::string RunStored(const std::string& input, const Work& work)
{
    const std::wstring path = work.dir + L"IgnoreRuleFile.xml";
    storetest::WriteBytes(path, input);
    IgnoreRuleVector logged;
    const store::RuleFileVerdict verdict = store::ReadStoredFile(path, logged);
    IgnoreRuleVector quiet;
    const bool ok = store::LoadRuleFile(path, quiet, nullptr);
    std::string failure;
    if (ok != (verdict == store::RuleFileVerdict::Read))
        failure = ok ? "a file the quiet reader reads is not read" : "a file the quiet reader refuses is read";
    else
        failure = ok ? CheckedRuleFile(path, logged, ok, work) : CheckedDamagedFile(input, path, logged, verdict);
    RemoveKeptAside(path);
    return failure;
}

std::string RunRecord(const std::string& input, const Work& work)
{
    const std::wstring path = work.dir + store::kInFlightRecordName;
    storetest::WriteBytes(path, input);
    IgnoreRuleVector quiet;
    const bool readable = store::LoadRuleFile(path, quiet, nullptr);
    IgnoreRuleVector rules;
    const store::RuleFileVerdict verdict = store::ReadInFlightRecord(path, rules);
    std::string failure;
    if (readable)
        failure = verdict == store::RuleFileVerdict::Read ? CheckedRuleFile(path, rules, readable, work)
                                                           : "a readable record was not read";
    else
        failure = CheckedDamagedFile(input, path, rules, verdict);
    RemoveKeptAside(path);
    ::DeleteFileW(path.c_str());
    return failure;
}

std::string RunPolicyFile(const std::string& input, const Work& work)
{
    const std::wstring path = work.dir + L"policy.xml";
    storetest::WriteBytes(path, input);
    IgnoreRuleVector rules;
    const bool ok = rulehost::ReadRuleFile(L"policy.xml", path, rules);
    return CheckedRuleFile(path, rules, ok, work);
}

// Reads the input as decisions: a host's elements, each attribute with a
// behaviour, a size it reports and a value.
class Decisions {
public:
    explicit Decisions(const std::string& input) : m_input(input) {}
    unsigned Next()
    {
        return m_at < m_input.size() ? static_cast<unsigned char>(m_input[m_at++]) : 0u;
    }
    bool More() const { return m_at < m_input.size(); }
    // Long values are few, so that one input stays within a few megabytes.
    bool TakeLong() { return m_long++ < 2; }

private:
    unsigned m_long = 0;
    const std::string& m_input;
    size_t m_at = 0;
};

std::wstring Value(Decisions& decisions)
{
    static const size_t kLengths[] = {0, 1, 3, 8, 259, 260, 10239, 10240, 10241, 20000, 174762, 174763, 349526};
    static const wchar_t kOdd[] = {L'\0', 0xD800, 0xDC00, L'&', L'<', L'"', L'\'', 0x01, L'\r', L'\n', 0x4E2D,
                                   L'%', L'#', L'x', L';', L'\\', 0xFFFF, 0xFEFF};
    const unsigned pick = decisions.Next();
    size_t length = pick < 160 ? pick % 24 : kLengths[pick % (sizeof(kLengths) / sizeof(kLengths[0]))];
    if (length > 260 && !decisions.TakeLong())
        length = pick % 24;
    std::wstring value;
    value.reserve(length);
    const unsigned fill = decisions.Next();
    for (size_t i = 0; i < length; ++i) {
        const unsigned c = i < 32 ? decisions.Next() : fill + static_cast<unsigned>(i);
        value += c < 200 ? static_cast<wchar_t>(L'a' + c % 26) : kOdd[c % (sizeof(kOdd) / sizeof(kOdd[0]))];
    }
    return value;
}

std::string RunParam(const std::string& input, const Work& work)
{
    static const uint32_t kSizes[] = {0, 1, 10239, 10240, 10241, 65536, 16777216, 16777217, 0xFFFFFFFFu, 0x7FFFFFFFu};
    Decisions decisions(input);
    testhost::FakeParam param;
    param.code = 0x9010401;
    param.noElements = decisions.Next() == 0xFF;
    const size_t elements = decisions.Next() % 12;
    for (size_t e = 0; e < elements; ++e) {
        testhost::FakeElement& element = param.Add();
        for (const IgnoreRuleField& field : kIgnoreRuleFields) {
            const unsigned mode = decisions.Next();
            element.Set(field.name, Value(decisions));
            if (mode >= 200) {
                testhost::AttrBehaviour behaviour;
                behaviour.mode = static_cast<testhost::AttrMode>(mode % 6);
                behaviour.hostileSize = kSizes[decisions.Next() % (sizeof(kSizes) / sizeof(kSizes[0]))];
                element.SetBehaviour(field.name, behaviour);
            }
        }
    }
    IgnoreRuleVector rules = {IgnoreRuleItem{}};
    const int result = ReadPolicyParam(&param, rules);
    if (param.noElements || elements == 0)
        return result == 0 && rules.size() == 1 ? std::string() : "a parameter without elements changed the list";
    if (rules.size() > elements)
        return "more rules than elements";
    for (const IgnoreRuleItem& rule : rules) {
        for (const IgnoreRuleField& field : kIgnoreRuleFields) {
            if ((rule.*field.member).find(L'\0') != std::wstring::npos)
                return std::string("a NUL inside ") + field.nameA;
            if (StoredValueBytes(rule.*field.member) > kMaxValueBytes)
                return std::string("a value beyond the bound accepted in ") + field.nameA;
        }
    }
    return RoundTrip(rules, work);
}

std::wstring Wide(const std::string& input)
{
    std::wstring text;
    for (size_t i = 0; i + 1 < input.size(); i += 2)
        text += static_cast<wchar_t>(static_cast<unsigned char>(input[i]) | static_cast<unsigned char>(input[i + 1]) << 8);
    return text;
}

std::wstring FullPath(const std::wstring& path)
{
    wchar_t buffer[4096];
    const DWORD length = ::GetFullPathNameW(path.c_str(), 4096, buffer, nullptr);
    return length && length < 4096 ? std::wstring(buffer, length) : std::wstring();
}

// An accepted version names one folder right inside the engine's folder.
std::string CheckVersion(const std::wstring& version, const std::wstring& engineDir)
{
    const std::wstring text(version.c_str());
    if (text.empty() || !IsVersionFolderName(text))
        return {};
    const std::wstring library = FullPath(engineDir + text + L"\\SvrSDK.dll");
    const std::wstring inside = FullPath(engineDir);
    // A path the system cannot resolve is one the loader cannot load either.
    if (library.empty())
        return {};
    const size_t folderEnd = library.rfind(L'\\');
    const size_t parentEnd = folderEnd == std::wstring::npos || folderEnd == 0 ? std::wstring::npos
                                                                               : library.rfind(L'\\', folderEnd - 1);
    if (library.empty() || parentEnd == std::wstring::npos || library.compare(0, parentEnd + 1, inside) != 0 ||
        parentEnd + 1 != inside.size() || folderEnd == parentEnd + 1)
        return "version \"" + Narrow(text) + "\" accepted, the library would be " + Narrow(library);
    return {};
}

std::string RunVersion(const std::string& input, const Work& work)
{
    const std::wstring engineDir = work.dir + L"AntiVirus\\";
    std::string failure = CheckVersion(Wide(input), engineDir);
    if (!failure.empty())
        return failure;
    storetest::WriteBytes(engineDir + L"version.ini", "[version]\r\nsoftver=" + input + "\r\n");
    return CheckVersion(FindEngineVersion(engineDir), engineDir);
}

std::string RunModuleDir(const std::string& input, const Work&)
{
    const std::wstring path = Wide(input);
    const std::wstring dir = ModuleDirFromPath(path);
    const size_t last = path.rfind(L'\\');
    if (last == std::wstring::npos ? !dir.empty() : dir != path.substr(0, last + 1))
        return "folder \"" + Narrow(dir) + "\" of \"" + Narrow(path) + "\"";
    return {};
}

// The review of a rule: the first byte picks the kind, a NUL parts FileName
// from FileExt, each byte is one character. Whatever the text, the findings
// do not depend on its ASCII case, its kind of separator or blanks around it.
std::string RunReview(const std::string& input, const Work&)
{
    const std::string body = input.empty() ? std::string() : input.substr(1);
    const size_t split = body.find('\0');
    const std::wstring name(body.begin(), split == std::string::npos ? body.end() : body.begin() + split);
    const std::wstring ext(split == std::string::npos ? body.end() : body.begin() + split + 1, body.end());
    const wchar_t* type = !input.empty() && (input[0] & 1) ? L"1" : L"2";
    const auto review = [type](const std::wstring& fileName, const std::wstring& fileExt) {
        return review::CheckRule(testhost::MakeRule(type, fileName, fileExt, L"1", L"0", L"0", L"0", L"0", L""), {});
    };
    const uint32_t checks = review(name, ext);

    std::wstring upper = name, upperExt = ext, slashes = name;
    for (wchar_t& c : upper)
        c = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c;
    for (wchar_t& c : upperExt)
        c = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c;
    for (wchar_t& c : slashes)
        c = c == L'\\' ? L'/' : c;
    const std::pair<const char*, uint32_t> variants[] = {
        {"in upper case", review(upper, upperExt)},
        {"with '/' for '\\'", review(slashes, ext)},
        {"with blanks around", review(L"  " + name + L" ", ext)},
    };
    for (const auto& [what, other] : variants) {
        if (other != checks)
            return "the findings of FileName \"" + Narrow(name) + "\" change " + what + ": " + std::to_string(checks) +
                   " against " + std::to_string(other);
    }
    return {};
}

std::vector<std::string> ReviewSeeds()
{
    return {
        "\x02C:\\Windows\\System32\\spool",
        std::string("\x01" "D:\\Data\0*.exe;zip", 18),
        "\x02\"C:\\PROGRA~3\\MICROS~1\\WINDOW~1\\STARTM~1\"",
        "\x02\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\Users\\*\\AppData\\Local\\Temp",
        "\x02%APPDATA%\\..\\Local\\Temp\\*.exe",
        "\x02C:\\Documents and Settings\\a\\Local Settings\\Temp",
        "\x02System32\\*a*a?a*a*.exe",
        "\x02\\\\server\\c$\\Program Files\\WindowsPowerShell\\power*.exe",
    };
}

std::vector<std::string> XmlSeeds()
{
    return {
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<IgnoreRule>\r\n    <item RuleType=\"1\" "
        "FileName=\"D:\\Tools\" FileExt=\"exe\" FileMon=\"1\" Hips=\"1\" Neglesuo=\"0\" Filebackup=\"0\" AddRule=\"0\" "
        "Remark=\"R&amp;D tools\" />\r\n</IgnoreRule>\r\n",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<IgnoreRule />\r\n",
        "\xEF\xBB\xBF<A><i RuleType=\"1\"/></A><!-- c --><B><i ruletype='2' REMARK='a&quot;b&#x4E2D;&#20013;'/></B>",
        "<r>text<![CDATA[<x>]]><i Extra=\"x\" FileName=\"f\">inner<sub RuleType=\"9\"/></i><?pi x?><!DOCTYPE d></r>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><r><i Remark=\"\xE4\xB8\xAD\" FileExt=unquoted /></r>",
    };
}

std::vector<std::string> ParamSeeds()
{
    return {std::string("\x00\x03", 2) + std::string(200, 'a'), std::string(600, '\xC8'), "\x01\x0B" + std::string(400, '\xFA')};
}

std::vector<std::string> VersionSeeds()
{
    return {"5.0.1", "..", ".", "a\\b", "a/b", "C:", "x:y", " .. ", "...", ". .", "7.2.0 ", std::string("5\0.0", 4)};
}

std::vector<std::string> PathSeeds()
{
    return {std::string("C\0:\0\\\0a\0\\\0m\0.\0d\0l\0l\0", 20), std::string("m\0.\0d\0l\0l\0", 10),
            std::string("\\\0\\\0?\0\\\0C\0:\0\\\0", 14)};
}

} // namespace

const std::vector<Target>& Targets()
{
    static const std::vector<Target> targets = {
        {"stored", RunStored, XmlSeeds, true},   {"record", RunRecord, XmlSeeds, true},
        {"policyfile", RunPolicyFile, XmlSeeds, true}, {"param", RunParam, ParamSeeds, false},
        {"version", RunVersion, VersionSeeds, false},  {"moduledir", RunModuleDir, PathSeeds, false},
        {"history", RunHistory, HistorySeeds, false},
        {"review", RunReview, ReviewSeeds, false},
        {"anchors", RunAnchors, AnchorSeeds, false},   {"journal", RunJournal, JournalSeeds, false},
    };
    return targets;
}

const Target* FindTarget(const std::string& name)
{
    for (const Target& target : Targets()) {
        if (name == target.name)
            return &target;
    }
    return nullptr;
}

} // namespace fuzz
