#include "bench/Baseline.h"

#include <windows.h>

#include <intrin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <io.h>
#include <stdexcept>

#include "policy/RuleLists.h"
#include "service/AVService.h"
#include "standins/engine/InstallFolder.h"
#include "standins/host/HostCodes.h"
#include "standins/host/LeanParam.h"
#include "store/StoredFile.h"
#include "win/UniqueHandle.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr wchar_t kVersion[] = L"5.0.1";
constexpr uint32_t kFirstBufferChars = 10240;

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void CopyText(const std::wstring& text, wchar_t (&field)[AV_RULE_TEXT_UNITS])
{
    const size_t count = std::min(text.size(), AV_RULE_TEXT_UNITS - 1);
    std::wmemcpy(field, text.data(), count);
    field[count] = L'\0';
}

// The module's debug-output calls in the module's order, texts of the
// calibrated lengths, each with its bus query: one per rule read and two per
// rule sent where the module makes them, the others before. The time inside
// OutputDebugStringW is summed apart, as the road's meter sums the module's:
// what a call costs beside, in caches and the like, stays in the work it
// interrupts on both sides.
class DebugOutput {
public:
    DebugOutput(std::wstring& text, const std::vector<uint32_t>& lengths, MainBusProc bus)
        : m_text(text), m_lengths(lengths), m_bus(bus)
    {
        ::QueryPerformanceFrequency(&m_frequency);
    }

    void Next(size_t count = 1)
    {
        for (; count && m_next < m_lengths.size(); --count) {
            const uint32_t length = m_lengths[m_next++];
            m_text[length] = L'\0';
            LARGE_INTEGER start;
            LARGE_INTEGER end;
            ::QueryPerformanceCounter(&start);
            ::OutputDebugStringW(m_text.c_str());
            ::QueryPerformanceCounter(&end);
            m_ticks += end.QuadPart - start.QuadPart;
            m_bus(testhost::kBusLogEnabled, testhost::kPolicyPluginId, testhost::kLevelInfo);
            m_text[length] = L'x';
        }
    }
    size_t Left() const noexcept { return m_lengths.size() - m_next; }
    double Ms() const noexcept { return static_cast<double>(m_ticks) * 1000.0 / static_cast<double>(m_frequency.QuadPart); }

private:
    std::wstring& m_text;
    const std::vector<uint32_t>& m_lengths;
    MainBusProc m_bus;
    size_t m_next = 0;
    long long m_ticks = 0;
    LARGE_INTEGER m_frequency;
};

IgnoreRuleVector ReadRules(IFunParam& param, DebugOutput& output)
{
    IgnoreRuleVector rules;
    for (IFunParamElement* element = param.GetFirstParamElement(1); element;
         element = element->GetNextParamElement()) {
        IgnoreRuleItem rule;
        for (const IgnoreRuleField& field : kIgnoreRuleFields) {
            // The fastest fill there is: msvcrt's memset takes five times
            // as long for this size under Wine.
            wchar_t buffer[kFirstBufferChars];
            __stosd(reinterpret_cast<unsigned long*>(buffer), 0, sizeof(buffer) / sizeof(unsigned long));
            uint32_t size = kFirstBufferChars;
            element->GetParamAttribute(field.name, buffer, &size);
            (rule.*field.member).assign(buffer);
        }
        rules.push_back(std::move(rule));
        output.Next();
    }
    return rules;
}

void SendRules(const std::wstring& moduleDir, const IgnoreRuleVector& removals, const IgnoreRuleVector& rules,
               DebugOutput& output)
{
    const std::wstring engineDir = moduleDir + L"AntiVirus\\";
    wchar_t version[MAX_PATH] = {};
    ::GetPrivateProfileStringW(L"version", L"softver", L"", version, MAX_PATH, (engineDir + L"version.ini").c_str());
    const win::UniqueModule library(::LoadLibraryExW((engineDir + version + L"\\SvrSDK.dll").c_str(), nullptr,
                                                     LOAD_WITH_ALTERED_SEARCH_PATH));
    const auto getService = library ? reinterpret_cast<GetKtaServiceProc>(reinterpret_cast<void*>(
                                          ::GetProcAddress(library.get(), GET_KTA_SERVICE_NAME)))
                                    : nullptr;
    IAVService* service = getService ? getService() : nullptr;
    if (!service)
        throw std::runtime_error("baseline: no engine service");
    AV_SERVICE_CMD cmd = {};
    cmd.nCmd = AV_CMD_SET_IGNORE_RULE;
    AV_IGNORE_RULE_INFO record;
    const auto send = [&](const IgnoreRuleItem& rule) {
        std::memset(&record, 0, sizeof(record));
        CopyText(rule.fileName, record.path);
        CopyText(rule.fileExt, record.fileExtCon);
        record.fileType = std::wcstol(rule.ruleType.c_str(), nullptr, 10);
        record.modType = (rule.fileMon == L"1" ? MOD_FILE_MON : 0) | (rule.hips == L"1" ? MOD_HIPS : 0) |
                         (rule.neglesuo == L"1" ? MOD_NEGLESUO : 0) |
                         (rule.filebackup == L"1" ? MOD_FILE_BACKUP : 0);
        record.msgType = rule.addRule == L"1" ? 1 : 0;
        output.Next();
        cmd.pData = &record;
        service->ExecCmd(&cmd);
        output.Next();
    };
    for (const IgnoreRuleItem& rule : removals)
        send(rule);
    for (const IgnoreRuleItem& rule : rules)
        send(rule);
}

// The stored layout, escaped as an XML printer must, a line at a time.
void AppendValue(std::string& line, const std::wstring& value, std::string& utf8)
{
    utf8.resize(value.size() * 3);
    const int bytes = value.empty() ? 0
                                    : ::WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()),
                                                            utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(static_cast<size_t>(bytes));
    line += '"';
    for (const char c : utf8) {
        switch (c) {
        case '&': line += "&amp;"; break;
        case '<': line += "&lt;"; break;
        case '>': line += "&gt;"; break;
        case '"': line += "&quot;"; break;
        case '\'': line += "&apos;"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char reference[8];
                std::snprintf(reference, sizeof(reference), "&#x%02X;", static_cast<unsigned>(c));
                line += reference;
            } else {
                line += c;
            }
        }
    }
    line += '"';
}

void StoreRules(const std::wstring& path, const IgnoreRuleVector& rules)
{
    const std::wstring temporary = path + L".tmp";
    FILE* file = ::_wfopen(temporary.c_str(), L"w");
    if (!file)
        throw std::runtime_error("baseline: cannot write the stored file");
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<IgnoreRule>\n", file);
    std::string utf8;
    std::string line;
    for (const IgnoreRuleItem& rule : rules) {
        line.assign("    <item");
        for (const IgnoreRuleField& field : kIgnoreRuleFields) {
            line += ' ';
            line += field.nameA;
            line += '=';
            AppendValue(line, rule.*field.member, utf8);
        }
        line += " />\n";
        std::fwrite(line.data(), 1, line.size(), file);
    }
    std::fputs("</IgnoreRule>\n", file);
    const bool written = std::fflush(file) == 0 &&
                         ::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file))));
    std::fclose(file);
    if (!written || !::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw std::runtime_error("baseline: cannot replace the stored file");
}

} // namespace

struct Baseline::State {
    engine::InstallFolder folder;
    std::unique_ptr<testhost::LeanParam> param;
    std::vector<uint32_t> lengths;
    std::wstring text;
    std::wstring storedPath;
    size_t rules = 0;
    const IgnoreRuleVector* stored = nullptr;
};

Baseline::Baseline(const IgnoreRuleVector& rules, std::vector<uint32_t> lengths, const IgnoreRuleVector* stored)
    : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    engine::EngineSettings settings;
    settings.delayMs = 0;
    settings.journal = false;
    s.folder.WriteVersionIni(kVersion);
    s.folder.AddEngine(kVersion, engine::EngineBuild::Exported, settings);
    s.param = std::make_unique<testhost::LeanParam>(testhost::kPolicy, rules);
    s.lengths = std::move(lengths);
    const uint32_t longest = s.lengths.empty() ? 0 : *std::max_element(s.lengths.begin(), s.lengths.end());
    s.text.assign(longest + 1, L'x');
    s.storedPath = s.folder.Dir() + L"IgnoreRuleFile.xml";
    s.rules = rules.size();
    s.stored = stored;
}

Baseline::~Baseline() = default;

BaselineTimes Baseline::Run(MainBusProc bus)
{
    State& s = *m_state;
    BaselineTimes times;

    // The policy the install holds, put back before the clock starts.
    if (s.stored && !store::WriteRuleFile(s.storedPath, *s.stored))
        throw std::runtime_error("baseline: cannot write the policy the install holds");

    DebugOutput output(s.text, s.lengths, bus);
    const size_t perRule = 3 * s.rules;
    const Clock::time_point t0 = Clock::now();
    // What the Parts do before the per-rule work: the stored file read when
    // the object is made, and, once the policy is read, compared with it.
    IgnoreRuleVector stored;
    if (s.stored && !store::LoadRuleFile(s.storedPath, stored, nullptr))
        throw std::runtime_error("baseline: cannot read the stored file");
    const Clock::time_point ts = Clock::now();
    output.Next(output.Left() > perRule ? output.Left() - perRule : 0);
    const double o1 = output.Ms();
    const Clock::time_point t1 = Clock::now();
    IgnoreRuleVector rules = ReadRules(*s.param, output);
    const double o2 = output.Ms();
    const Clock::time_point t2 = Clock::now();
    IgnoreRuleVector removals;
    bool changed = true;
    if (s.stored) {
        // Logs nothing: the floor's debug output is the calibrated calls.
        removals = DroppedStoredRules(stored, rules);
        for (IgnoreRuleItem& rule : removals)
            MarkForRemoval(rule);
        changed = IsPolicyChanged(rules, stored) != 0;
    }
    const Clock::time_point tc = Clock::now();
    SendRules(s.folder.Dir(), removals, rules, output);
    const double o3 = output.Ms();
    const Clock::time_point t3 = Clock::now();
    if (changed)
        StoreRules(s.storedPath, rules);
    output.Next(output.Left());
    const double o4 = output.Ms();
    const Clock::time_point t4 = Clock::now();
    IgnoreRuleVector().swap(rules);
    IgnoreRuleVector().swap(stored);
    const Clock::time_point t5 = Clock::now();

    times.debugOutput = output.Ms();
    times.calls = s.lengths.size();
    times.stored = Ms(t0, ts) + Ms(t2, tc);
    times.read = Ms(t1, t2) - (o2 - o1);
    times.engine = Ms(tc, t3) - (o3 - o2);
    times.file = Ms(t3, t4) - (o4 - o3);
    times.total = Ms(t0, t5);
    return times;
}

} // namespace bench
