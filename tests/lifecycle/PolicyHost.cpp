#include "tests/lifecycle/PolicyHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "standins/host/PassEnds.h"
#include "standins/host/RecordingBus.h"
#include "store/StoredFile.h"
#include "tests/store/TestFolder.h"

#ifndef AVIRP_MODULE
#error "the build names the module's file"
#endif

namespace lifecycle {

using testhost::RecordingBus;

PolicyHost::PolicyHost(const engine::EngineSettings& settings, bool withEngine)
{
    Prepare(settings, withEngine);
}

PolicyHost::PolicyHost(size_t dirUnits, const std::wstring& segment) : m_install(dirUnits, segment)
{
    Prepare({}, true);
}

void PolicyHost::Prepare(const engine::EngineSettings& settings, bool withEngine)
{
    RecordingBus::Reset();
    engine::InstallFolder::CopyIn(engine::WindowsPath(AVIRP_MODULE), ModulePath());
    m_install.WriteVersionIni(kVersion);
    if (withEngine)
        m_install.AddEngine(kVersion, engine::EngineBuild::Exported, settings);
    // The event outlives every test in the wineserver: start from "not ready".
    m_ready.reset(::CreateEventW(nullptr, TRUE, FALSE, L"av_anti_virus_exec_policy"));
    if (!m_ready)
        throw std::runtime_error("cannot make the readiness event");
    ::ResetEvent(m_ready.get());
}

PolicyHost::~PolicyHost()
{
    m_module.Unload();
    ::ResetEvent(m_ready.get());
}

void PolicyHost::LoadModule()
{
    DWORD error = 0;
    if (!m_module.Load(ModulePath(), &error))
        throw std::runtime_error("cannot load the module: error " + std::to_string(error));
    m_module.Create(testhost::kSetMainBusPluginId).SetMainBusCall(reinterpret_cast<void*>(RecordingBus::Callback()));
}

testhost::PluginObject PolicyHost::NewPolicyObject() const
{
    return m_module.Create(testhost::kPolicyPluginId);
}

int PolicyHost::Exec(const testhost::PluginObject& object, uint32_t code)
{
    testhost::FakeParam param(code, {});
    return object.ExecFunCode(&param);
}

int PolicyHost::SendPolicy(const testhost::PluginObject& object, const IgnoreRuleVector& rules)
{
    testhost::FakeParam param(kPolicy, rules);
    return object.ExecFunCode(&param);
}

std::vector<std::wstring> MessageTexts()
{
    std::vector<std::wstring> texts;
    for (auto& message : RecordingBus::Messages())
        texts.push_back(message.second);
    return texts;
}

int FindMessage(const std::vector<std::wstring>& texts, const std::wstring& text, size_t from)
{
    for (size_t i = from; i < texts.size(); ++i) {
        if (texts[i] == text)
            return static_cast<int>(i);
    }
    return -1;
}

int FindPrefix(const std::vector<std::wstring>& texts, const std::wstring& prefix)
{
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].rfind(prefix, 0) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

bool PolicyHost::WaitForMessage(const std::wstring& text, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    size_t next = 0;
    do {
        for (const auto& message : RecordingBus::MessagesFrom(next)) {
            if (message.second.compare(0, text.size(), text) == 0)
                return true;
        }
        ::Sleep(5);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

bool PolicyHost::WaitForCommands(size_t n, std::chrono::milliseconds timeout) const
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        if (Journal().size() >= n)
            return true;
        ::Sleep(5);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

namespace {

// The summary line's fields in order, as the log's catalog names them.
const wchar_t* const kSummaryFields[] = {
    L"end",  L"removals sent", L"rules sent", L"left out", L"overlong", L"no service", L"findings critical",
    L"high", L"medium",        L"stored file", L"record",  L"waited",   L"took",       L"history"};

// Every summary a test sees, split by the catalog's rule alone (fields at
// each ", ", name and value at the field's one "="), gives every field in
// order, and the host kit's reading gives the same values.
void ExpectCatalogSplit(const std::wstring& message)
{
    const std::wstring prefix = L"Policy pass summary: ";
    if (message.rfind(prefix, 0) != 0)
        return;
    const std::optional<testhost::PassSummaryLine> read = testhost::ParsePassSummary(message);
    EXPECT_TRUE(read) << testing::PrintToString(message);
    std::vector<std::pair<std::wstring, std::wstring>> fields;
    for (size_t start = prefix.size(); start <= message.size();) {
        const size_t end = std::min(message.find(L", ", start), message.size());
        const std::wstring piece = message.substr(start, end - start);
        const size_t equals = piece.find(L'=');
        EXPECT_TRUE(equals != std::wstring::npos && piece.find(L'=', equals + 1) == std::wstring::npos)
            << testing::PrintToString(piece) << " in " << testing::PrintToString(message);
        fields.emplace_back(piece.substr(0, equals), equals == std::wstring::npos ? L"" : piece.substr(equals + 1));
        start = end + 2;
    }
    ASSERT_EQ(fields.size(), std::size(kSummaryFields)) << testing::PrintToString(message);
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].first, kSummaryFields[i]) << testing::PrintToString(message);
        EXPECT_FALSE(fields[i].second.empty()) << testing::PrintToString(message);
        if (read) {
            EXPECT_EQ(read->fields.at(fields[i].first), fields[i].second);
        }
    }
}

} // namespace

bool PolicyHost::WaitForPassEnd(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    size_t next = 0;
    do {
        for (const auto& message : RecordingBus::MessagesFrom(next)) {
            ExpectCatalogSplit(message.second);
            if (testhost::PassEndOf(message.second) != testhost::PassEnd::None)
                return true;
        }
        ::Sleep(2);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

testhost::PassEnd PolicyHost::FirstPassEnd()
{
    for (const std::wstring& message : MessageTexts()) {
        ExpectCatalogSplit(message);
        if (const testhost::PassEnd end = testhost::PassEndOf(message); end != testhost::PassEnd::None)
            return end;
    }
    return testhost::PassEnd::None;
}

bool PolicyHost::WaitUnloaded(const std::wstring& path, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (IsLoaded(path)) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        ::Sleep(20);
    }
    return true;
}

std::string PolicyHost::StoredBytes() const
{
    return storetest::Exists(StoredPath()) ? storetest::ReadBytes(StoredPath()) : std::string();
}

IgnoreRuleVector PolicyHost::StoredRules() const
{
    IgnoreRuleVector rules;
    store::ReadStoredFile(StoredPath(), rules);
    return rules;
}

bool ReadRules(const std::wstring& path, IgnoreRuleVector& rules)
{
    rules.clear();
    return store::LoadRuleFile(path, rules, nullptr);
}

std::vector<std::wstring> Sent(const std::vector<engine::JournalEntry>& journal, size_t from)
{
    std::vector<std::wstring> sent;
    for (size_t i = from; i < journal.size(); ++i)
        sent.push_back(std::to_wstring(journal[i].msgType) + L"|" + journal[i].path);
    return sent;
}

std::vector<std::wstring> Expect(const IgnoreRuleVector& rules, const wchar_t* msgType)
{
    std::vector<std::wstring> sent;
    for (const IgnoreRuleItem& rule : rules)
        sent.push_back(std::wstring(msgType) + L"|" + rule.fileName);
    return sent;
}

IgnoreRuleVector Rules(int n, const std::wstring& stem)
{
    IgnoreRuleVector rules;
    for (int i = 0; i < n; ++i) {
        rules.push_back(testhost::MakeRule(i % 2 ? L"1" : L"2", stem + std::to_wstring(i), i % 2 ? L"exe" : L"",
                                           L"1", i % 3 ? L"1" : L"0", L"0", L"1", L"0", L"remark " + std::to_wstring(i)));
    }
    return rules;
}

} // namespace lifecycle
