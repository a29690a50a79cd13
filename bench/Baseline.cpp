#include "bench/Baseline.h"

#include <windows.h>

#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "service/AVService.h"
#include "standins/engine/InstallFolder.h"
#include "store/Utf8.h"
#include "win/UniqueHandle.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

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

} // namespace

struct Baseline::State {
    engine::InstallFolder folder;
    win::UniqueModule engineModule;
    IAVService* service = nullptr;
    std::vector<uint32_t> lengths;
    std::wstring text;
    std::vector<AV_IGNORE_RULE_INFO> records;
    std::vector<std::string> attributes; // nine UTF-8 values per rule, in record order
    std::string xmlPath;
};

Baseline::Baseline(const IgnoreRuleVector& rules, std::vector<uint32_t> lengths) : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    engine::EngineSettings settings;
    settings.delayMs = 0;
    settings.journal = false;
    const std::wstring enginePath = s.folder.PlaceEngine(s.folder.Dir() + L"engine", engine::EngineBuild::Exported,
                                                         settings);
    s.engineModule.reset(::LoadLibraryW(enginePath.c_str()));
    if (!s.engineModule)
        throw std::runtime_error("cannot load the stand-in engine");
    const auto getService = reinterpret_cast<GetKtaServiceProc>(
        reinterpret_cast<void*>(::GetProcAddress(s.engineModule.get(), GET_KTA_SERVICE_NAME)));
    s.service = getService ? getService() : nullptr;
    if (!s.service)
        throw std::runtime_error("no engine service");

    s.lengths = std::move(lengths);
    const uint32_t longest = s.lengths.empty() ? 0 : *std::max_element(s.lengths.begin(), s.lengths.end());
    s.text.assign(longest + 1, L'x');

    s.records.resize(rules.size());
    s.attributes.reserve(rules.size() * 9);
    for (size_t i = 0; i < rules.size(); ++i) {
        AV_IGNORE_RULE_INFO& record = s.records[i];
        std::memset(&record, 0, sizeof(record));
        CopyText(rules[i].csFileName, record.path);
        CopyText(rules[i].csFileExt, record.fileExtCon);
        record.fileType = rules[i].csRuleType == L"1" ? 1 : 2;
        record.modType = MOD_FILE_MON | MOD_FILE_BACKUP;
        for (const IgnoreRuleField& field : kIgnoreRuleFields)
            s.attributes.push_back(store::ToUtf8(rules[i].*field.member));
    }
    s.xmlPath = store::ToUtf8(s.folder.Dir() + L"baseline.xml");
}

Baseline::~Baseline() = default;

BaselineTimes Baseline::Run()
{
    State& s = *m_state;
    BaselineTimes times;
    ::DeleteFileA(s.xmlPath.c_str());

    const Clock::time_point t0 = Clock::now();
    wchar_t* text = s.text.data();
    for (uint32_t length : s.lengths) {
        text[length] = L'\0';
        ::OutputDebugStringW(text);
        text[length] = L'x';
    }
    const Clock::time_point t1 = Clock::now();

    AV_SERVICE_CMD cmd = {};
    cmd.nCmd = AV_CMD_SET_IGNORE_RULE;
    for (AV_IGNORE_RULE_INFO& record : s.records) {
        cmd.pData = &record;
        s.service->ExecCmd(&cmd);
    }
    const Clock::time_point t2 = Clock::now();

    {
        TiXmlDocument document;
        document.InsertEndChild(TiXmlDeclaration("1.0", "UTF-8", "yes"));
        TiXmlNode* root = document.InsertEndChild(TiXmlElement("IgnoreRule"));
        for (size_t at = 0; at < s.attributes.size(); at += 9) {
            TiXmlElement item("item");
            for (size_t f = 0; f < 9; ++f)
                item.SetAttribute(kIgnoreRuleFields[f].nameA, s.attributes[at + f]);
            root->InsertEndChild(item);
        }
        if (!document.SaveFile(s.xmlPath.c_str()))
            throw std::runtime_error("baseline: cannot save the list");
    }
    {
        TiXmlDocument document;
        if (!document.LoadFile(s.xmlPath.c_str()))
            throw std::runtime_error("baseline: cannot load the list");
    }
    const Clock::time_point t3 = Clock::now();

    times.debugOutput = Ms(t0, t1);
    times.engine = Ms(t1, t2);
    times.xml = Ms(t2, t3);
    times.total = Ms(t0, t3);
    return times;
}

} // namespace bench
