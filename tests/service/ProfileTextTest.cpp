// The module's profile reader against the system's, on the same files at a
// path the system's reader still takes, and then at lengths it does not.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "service/ProfileText.h"
#include "service/SvrSdkLoader.h"
#include "standins/engine/InstallFolder.h"
#include "standins/engine/RegistryVersion.h"

using engine::InstallFolder;

namespace {

std::string Utf16(const std::wstring& text, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const wchar_t c : text) {
        const char low = static_cast<char>(c & 0xFF);
        const char high = static_cast<char>(c >> 8);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

std::wstring SystemReads(const std::wstring& path, const wchar_t* section, const wchar_t* key)
{
    wchar_t buffer[260] = {};
    ::GetPrivateProfileStringW(section, key, L"", buffer, 260, path.c_str());
    return buffer;
}

} // namespace

TEST(ProfileTextTest, ReadsAsTheSystemReaderDoes)
{
    const std::string longValue(300, 'v');
    const char* const texts[] = {
        "[version]\r\nsoftver=5.0.1\r\n",
        "[version]\nsoftver=5.0.1",
        "[version]\rsoftver=5.0.1\r",
        "[VERSION]\r\nSOFTVER=5.0.1\r\n",
        "  [version]  \r\n\t softver \t=\t 5.0.1 \t\r\n",
        "[ version ]\r\nsoftver=5.0.1\r\n",
        "[version] trailing\r\nsoftver=5.0.1\r\n",
        "[version\r\nsoftver=5.0.1\r\n",
        "[version]]\r\nsoftver=5.0.1\r\n",
        "[version]\r\n;softver=commented\r\nsoftver=5.0.1\r\n",
        "[version]\r\n; softver=commented\r\n",
        "[version]\r\n#softver=hash\r\nsoftver=5.0.1\r\n",
        "[version]\r\nsoftver=5.0.1 ; not a comment\r\n",
        "[version]\r\nsoftver=\"5.0.1\"\r\n",
        "[version]\r\nsoftver='5.0.1'\r\n",
        "[version]\r\nsoftver=\"5.0.1'\r\n",
        "[version]\r\nsoftver=\"\r\n",
        "[version]\r\nsoftver=\"\"\r\n",
        "[version]\r\nsoftver= \" 5.0.1 \" \r\n",
        "[version]\r\nsoftver\r\n",
        "[version]\r\nsoftver=\r\n",
        "[version]\r\nsoftver==5\r\n",
        "[version]\r\nsoft ver=5\r\nsoftver=6\r\n",
        "[version]\r\nsoftver=1\r\nsoftver=2\r\n",
        "[version]\r\nother=1\r\n[version]\r\nsoftver=2\r\n",
        "[other]\r\nsoftver=1\r\n[version]\r\nsoftver=2\r\n[version]\r\nsoftver=3\r\n",
        "softver=0\r\n[version]\r\nsoftver=2\r\n",
        "[version]\r\n\r\n\r\n   \r\nsoftver=5.0.1",
        "[]\r\nsoftver=1\r\n",
        "[version]\r\nsoftver=\xE4\xB8\xAD\r\n",
        "\xEF\xBB\xBF[version]\r\nsoftver=\xE4\xB8\xAD\r\n",
        "[version]\r\nsoftver=\xC4\xD6\r\n",
        "",
        "[version]",
    };
    InstallFolder folder;
    const std::wstring path = folder.Dir() + L"version.ini";
    ASSERT_LT(path.size(), size_t(MAX_PATH));
    std::vector<std::string> files;
    for (const char* text : texts)
        files.push_back(text);
    files.push_back("[version]\r\nsoftver=" + longValue + "\r\n");
    files.push_back(std::string("[version]\r\nsoftver=5\0.1\r\n", 25));
    files.push_back(Utf16(L"[version]\r\nsoftver=\x4E2D\x6587 5.1\r\n", false));
    files.push_back(Utf16(L"[version]\r\nsoftver=\x4E2D\x6587 5.1\r\n", true));
    for (const std::string& file : files) {
        SCOPED_TRACE(testing::PrintToString(file));
        InstallFolder::WriteBytes(path, file);
        const std::wstring system = SystemReads(path, L"version", L"softver");
        EXPECT_EQ(ReadProfileText(path, L"version", L"softver", 260), system);
        EXPECT_EQ(ReadProfileText(path, L"other", L"softver", 260), SystemReads(path, L"other", L"softver"));
    }
    ::DeleteFileW(path.c_str());
    EXPECT_EQ(ReadProfileText(path, L"version", L"softver", 260), L"") << "no file";
}

// Past MAX_PATH the loader finds the version the file names, in ASCII and
// in other folder names.
TEST(ProfileTextTest, EngineVersionIsFoundAtAnyLength)
{
    engine::RegistryVersion registry;
    for (const wchar_t* segment : {L"deep-install-folder", L"\x6DF1\x5C42\x5B89\x88C5\x76EE\x5F55"}) {
        for (const size_t units : {200u, 250u, 300u, 600u}) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(segment)) + " " + std::to_string(units));
            InstallFolder folder(units, segment);
            ASSERT_EQ(folder.Dir().size(), units);
            folder.WriteVersionIni(L"5.0.1");
            InstallFolder::MakeFolders(folder.VersionDir(L"5.0.1"));
            EXPECT_EQ(FindEngineVersion(folder.EngineDir()), L"5.0.1");
        }
    }
}
