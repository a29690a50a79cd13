#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/BusCallback.h"
#include "base/Log.h"
#include "service/ApplyRules.h"
#include "service/SvrSdkLoader.h"
#include "standins/engine/InstallFolder.h"
#include "standins/engine/RegistryVersion.h"
#include "standins/host/FakeParam.h"
#include "standins/host/RecordingBus.h"

using engine::EngineBuild;
using engine::InstallFolder;
using testhost::RecordingBus;

namespace {

using Messages = std::vector<std::pair<uint32_t, std::wstring>>;

std::wstring ModulePath(HMODULE module)
{
    wchar_t path[1024] = {};
    const DWORD length = ::GetModuleFileNameW(module, path, 1024);
    return std::wstring(path, length);
}

bool IsLoaded(const std::wstring& libraryPath)
{
    return ::GetModuleHandleW(libraryPath.c_str()) != nullptr;
}

Messages LoadFailure(const std::wstring& libraryPath, DWORD error)
{
    return {{LOG_LEVEL_ERROR, FormatText(L"Load %s failure, errcode=%u", libraryPath.c_str(), error)}};
}

// Each test gets its own install folder and starts without the engine's
// registry value; the library is released before the folder goes.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMainBusCallback(RecordingBus::Callback());
        RecordingBus::Reset();
    }

    int Load() { return LoadSvrSDK(install.Dir(), module, service); }

    void ExpectLoadedFrom(const std::wstring& libraryPath)
    {
        EXPECT_NE(service, nullptr);
        ASSERT_TRUE(module);
        EXPECT_EQ(ModulePath(module.get()), libraryPath);
        EXPECT_TRUE(RecordingBus::Messages().empty()) << "success writes no log line";
    }

    void ExpectNothingHeld()
    {
        EXPECT_FALSE(module);
        EXPECT_EQ(service, nullptr);
    }

    engine::RegistryVersion registry;
    InstallFolder install;
    win::UniqueModule module;
    IAVService* service = nullptr;
};

} // namespace

TEST_F(LoaderTest, VersionFileWinsWhenItsFolderExists)
{
    install.WriteVersionIni(L"1.0");
    const std::wstring fromFile = install.AddEngine(L"1.0");
    registry.Set(L"2.0");
    install.AddEngine(L"2.0");

    ASSERT_EQ(Load(), 1);
    ExpectLoadedFrom(fromFile);
    EXPECT_FALSE(InstallFolder::WasAttached(install.VersionDir(L"2.0")));
}

TEST_F(LoaderTest, RegistryGivesTheVersionWhenTheFileGivesNoUsableOne)
{
    for (const bool fileNamesAMissingFolder : {false, true}) {
        SCOPED_TRACE(fileNamesAMissingFolder ? "file names a missing folder" : "no version file");
        module.reset();
        if (fileNamesAMissingFolder)
            install.WriteVersionIni(L"1.0");
        registry.Set(L"2.0");
        const std::wstring fromRegistry = install.AddEngine(L"2.0");

        ASSERT_EQ(Load(), 1);
        ExpectLoadedFrom(fromRegistry);
    }
}

TEST_F(LoaderTest, RegistryVersionIsUsedWithoutTestingItsFolder)
{
    registry.Set(L"3.0");

    EXPECT_EQ(Load(), 0);
    ExpectNothingHeld();
    EXPECT_EQ(RecordingBus::Messages(), LoadFailure(install.EngineDir() + L"3.0\\SvrSDK.dll", 126));
}

TEST_F(LoaderTest, FileVersionStaysWhenTheRegistryHasNone)
{
    for (const bool keyOnly : {false, true}) {
        SCOPED_TRACE(keyOnly ? "key without the value" : "no key");
        RecordingBus::Reset();
        if (keyOnly)
            registry.MakeKeyOnly();
        install.WriteVersionIni(L"1.0");

        EXPECT_EQ(Load(), 0);
        ExpectNothingHeld();
        EXPECT_EQ(RecordingBus::Messages(), LoadFailure(install.EngineDir() + L"1.0\\SvrSDK.dll", 126));
    }
}

// The bare engine folder is no version folder: a library there is never
// loaded, and the line says where the version was looked for.
TEST_F(LoaderTest, NoVersionAnywhereLoadsNothingAndSaysWhereItLooked)
{
    install.PlaceEngine(install.EngineDir());
    const struct {
        const char* label;
        const char* file; // version.ini's bytes, or null for none
        bool keyOnly;     // the registry key without its value
    } cases[] = {
        {"no version file, no registry key", nullptr, false},
        {"a version file without the key", "[version]\r\nother=1\r\n", false},
        {"an empty version", "[version]\r\nsoftver=\r\n", true},
        {"blanks only", "[version]\r\nsoftver=   \r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingBus::Reset();
        ::DeleteFileW((install.EngineDir() + L"version.ini").c_str());
        if (c.file)
            InstallFolder::WriteBytes(install.EngineDir() + L"version.ini", c.file);
        if (c.keyOnly)
            registry.MakeKeyOnly();

        EXPECT_EQ(Load(), 0);
        ExpectNothingHeld();
        EXPECT_EQ(RecordingBus::Messages(),
                  (Messages{{LOG_LEVEL_ERROR, L"No engine version found: none in " + install.EngineDir() +
                                                  L"version.ini (section version, key softver), none in the registry "
                                                  L"(HKEY_LOCAL_MACHINE\\SoftWare\\KTA\\KTASd, value Version); "
                                                  L"SvrSDK.dll not loaded"}}));
        EXPECT_FALSE(InstallFolder::WasAttached(install.EngineDir()));
    }
}

TEST_F(LoaderTest, VersionFileTextIsUsedWholeUpTo259Characters)
{
    // No folder of that name can exist on the test machine's file system,
    // so the failure line shows which path was tried.
    const std::wstring longest(259, L'v');
    for (const std::wstring& written : {longest, longest + L"cut"}) {
        RecordingBus::Reset();
        install.WriteVersionIni(written);

        EXPECT_EQ(Load(), 0);
        const Messages messages = RecordingBus::Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].second.rfind(L"Load " + install.EngineDir() + longest + L"\\SvrSDK.dll failure, errcode=", 0),
                  0u)
            << ::testing::PrintToString(messages[0].second);
    }
}

TEST_F(LoaderTest, MissingLibraryIsLoggedWithItsPathAndErrorCode)
{
    install.WriteVersionIni(L"1.0");
    InstallFolder::MakeFolders(install.VersionDir(L"1.0"));

    EXPECT_EQ(Load(), 0);
    ExpectNothingHeld();
    EXPECT_EQ(RecordingBus::Messages(), LoadFailure(install.VersionDir(L"1.0") + L"SvrSDK.dll", 126));
}

TEST_F(LoaderTest, NoServiceObjectKeepsTheLibraryLoadedUntilReleased)
{
    engine::EngineSettings noService;
    noService.noService = true;
    const struct {
        const char* name;
        EngineBuild build;
        engine::EngineSettings settings;
    } cases[] = {
        {"without the export", EngineBuild::NoExport, {}},
        {"export answers null", EngineBuild::Exported, noService},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingBus::Reset();
        install.WriteVersionIni(L"1.0");
        const std::wstring library = install.AddEngine(L"1.0", c.build, c.settings);

        EXPECT_EQ(Load(), 0);
        EXPECT_EQ(service, nullptr);
        EXPECT_EQ(RecordingBus::Messages(), (Messages{{LOG_LEVEL_ERROR, L"Failure to get a QZ interface"}}));
        ASSERT_TRUE(module);
        EXPECT_EQ(::GetModuleHandleW(library.c_str()), module.get());
        module.reset();
        EXPECT_FALSE(IsLoaded(library));
    }
}

struct RefusedCase {
    const char* name;
    std::function<std::wstring(const InstallFolder&)> text;
    // The library the text names; a stand-in engine is placed there.
    std::function<std::wstring(const InstallFolder&)> named;
    bool fromRegistry;
    // The unchecked path (engine folder + text + "\SvrSDK.dll") leads to it.
    bool pathLeadsThere;
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedVersionTest : public LoaderTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedVersionTest, NothingIsLoaded)
{
    const RefusedCase& c = GetParam();
    const std::wstring text = c.text(install);
    const std::wstring named = c.named(install);
    const std::wstring namedFolder = named.substr(0, named.rfind(L'\\') + 1);
    install.PlaceEngine(namedFolder);
    if (c.fromRegistry)
        registry.Set(text);
    else
        install.WriteVersionIni(text);

    EXPECT_EQ(Load(), 0);
    ExpectNothingHeld();
    EXPECT_EQ(RecordingBus::Messages(),
              (Messages{{LOG_LEVEL_ERROR, L"Version text <" + text + L"> is not a folder name, SvrSDK.dll not loaded"}}));
    EXPECT_FALSE(IsLoaded(named));
    EXPECT_FALSE(InstallFolder::WasAttached(namedFolder));

    if (c.pathLeadsThere) {
        const win::UniqueModule direct(::LoadLibraryExW((install.EngineDir() + text + L"\\SvrSDK.dll").c_str(),
                                                        nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
        ASSERT_TRUE(direct) << "the stand-in was not placed where the path leads";
        EXPECT_EQ(ModulePath(direct.get()), named);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedVersionTest,
    ::testing::Values(
        RefusedCase{"ParentFolders", [](const InstallFolder&) { return std::wstring(L"..\\..\\x"); },
                    [](const InstallFolder& i) { return i.Root() + L"x\\SvrSDK.dll"; }, false, true},
        RefusedCase{"ParentFoldersWithSlashes", [](const InstallFolder&) { return std::wstring(L"../../x"); },
                    [](const InstallFolder& i) { return i.Root() + L"x\\SvrSDK.dll"; }, true, true},
        RefusedCase{"DriveAbsolute", [](const InstallFolder& i) { return i.Root() + L"x"; },
                    [](const InstallFolder& i) { return i.Root() + L"x\\SvrSDK.dll"; }, false, false},
        RefusedCase{"DriveAbsoluteFromRegistry", [](const InstallFolder& i) { return i.Root() + L"x"; },
                    [](const InstallFolder& i) { return i.Root() + L"x\\SvrSDK.dll"; }, true, false},
        RefusedCase{"Dot", [](const InstallFolder&) { return std::wstring(L"."); },
                    [](const InstallFolder& i) { return i.EngineDir() + L"SvrSDK.dll"; }, false, true},
        RefusedCase{"DotDot", [](const InstallFolder&) { return std::wstring(L".."); },
                    [](const InstallFolder& i) { return i.Dir() + L"SvrSDK.dll"; }, false, true}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(LoaderTest, UnknownModuleFolderLoadsNothingFromTheSearchPath)
{
    // Relative to the current folder the engine would be found.
    registry.Set(L"1.0");
    const std::wstring library = install.AddEngine(L"1.0");
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(install.Dir().c_str()));

    EXPECT_EQ(LoadSvrSDK(L"", module, service), 0);
    ExpectNothingHeld();
    EXPECT_EQ(RecordingBus::Messages(), (Messages{{LOG_LEVEL_ERROR, L"Module folder unknown, SvrSDK.dll not loaded"}}));
    EXPECT_FALSE(InstallFolder::WasAttached(install.VersionDir(L"1.0")));
    {
        const win::UniqueModule direct(
            ::LoadLibraryExW(L"AntiVirus\\1.0\\SvrSDK.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
        EXPECT_TRUE(direct) << "the relative path would have found the stand-in";
    }
    ::SetCurrentDirectoryW(previous);
}

TEST_F(LoaderTest, RulesReachTheLoadedEngineWhole)
{
    install.WriteVersionIni(L"5.1");
    install.AddEngine(L"5.1");
    ASSERT_EQ(Load(), 1);

    const std::wstring longest = L"C:\\" + std::wstring(250, L'p') + L"\\中文\"\t";
    const IgnoreRuleVector rules = {
        testhost::MakeRule(L"1", longest, std::wstring(259, L'e'), L"1", L"1", L"1", L"1", L"1"),
        testhost::MakeRule(L"2", L"D:\\b", L"exe", L"0", L"1", L"0", L"0", L"0"),
        testhost::MakeRule(L"1", L"E:\\\U0001F600\xD800", L"\x7F"),
    };
    SetIgnoreRulePolicy(service, rules);

    const std::vector<engine::JournalEntry> journal = InstallFolder::Journal(install.VersionDir(L"5.1"));
    ASSERT_EQ(journal.size(), 3u);
    const struct {
        int fileType, modType, msgType;
        std::wstring fileExtCon;
    } expected[] = {{1, 15, 1, std::wstring(259, L'e')}, {2, 2, 0, L""}, {1, 0, 0, L"\x7F"}};
    for (size_t i = 0; i < journal.size(); ++i) {
        SCOPED_TRACE(i);
        const engine::JournalEntry& entry = journal[i];
        EXPECT_EQ(entry.cmd, AV_CMD_SET_IGNORE_RULE);
        ASSERT_TRUE(entry.hasRecord);
        EXPECT_TRUE(entry.pathTerminated && entry.extTerminated);
        EXPECT_TRUE(entry.pathZeroTail && entry.extZeroTail);
        EXPECT_EQ(entry.path, rules[i].fileName);
        EXPECT_EQ(entry.fileExtCon, expected[i].fileExtCon);
        EXPECT_EQ(entry.fileType, expected[i].fileType);
        EXPECT_EQ(entry.modType, expected[i].modType);
        EXPECT_EQ(entry.msgType, expected[i].msgType);
        EXPECT_EQ(entry.data, journal[0].data);
        EXPECT_EQ(entry.threadId, ::GetCurrentThreadId());
    }
}
