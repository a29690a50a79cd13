#pragma once
// A temporary install folder for tests: the plug-in module's folder with
// AntiVirus\version.ini and version folders holding the stand-in engine.
// Everything goes when the object does; libraries loaded from it must be
// released first.
//
//   Root()                      unique folder under %TEMP%
//   Dir()                       Root() + "inst\", the module's folder (or a
//                               deeper one, below)
//   EngineDir()                 Dir() + "AntiVirus\"
//   VersionDir(v)               EngineDir() + v + "\"
#include <string>
#include <vector>

#include "standins/engine/EngineSettings.h"
#include "standins/engine/Journal.h"
#include "standins/engine/WindowsPath.h"

namespace engine {

enum class EngineBuild {
    Exported, // GetKtaService exported
    NoExport, // the same library without the export
};

// The built stand-in engine library.
std::wstring BuiltEngine(EngineBuild build = EngineBuild::Exported);

class InstallFolder {
public:
    // Throws std::runtime_error when the folders cannot be made.
    InstallFolder();
    // An install folder whose Dir() is exactly dirUnits UTF-16 units long
    // (its backslash included), nested below Root() in folders named after
    // `segment` (2 to 60 units, so that every name fits the file system
    // of the machine running Wine).
    InstallFolder(size_t dirUnits, const std::wstring& segment);
    ~InstallFolder();
    InstallFolder(const InstallFolder&) = delete;
    InstallFolder& operator=(const InstallFolder&) = delete;

    const std::wstring& Root() const { return m_root; }
    const std::wstring& Dir() const { return m_dir; }
    std::wstring EngineDir() const { return m_dir + L"AntiVirus\\"; }
    std::wstring VersionDir(const std::wstring& version) const { return EngineDir() + version + L"\\"; }

    // AntiVirus\version.ini naming the version (UTF-16 with a byte order mark).
    void WriteVersionIni(const std::wstring& version) const;

    // The stand-in engine and its settings in the version folder; answers
    // the library's path.
    std::wstring AddEngine(const std::wstring& version, EngineBuild build = EngineBuild::Exported,
                           const EngineSettings& settings = {}) const;
    // The same in any folder (with or without its trailing backslash).
    std::wstring PlaceEngine(const std::wstring& folder, EngineBuild build = EngineBuild::Exported,
                             const EngineSettings& settings = {}) const;

    // Everything below throws std::runtime_error on failure.
    static void MakeFolders(const std::wstring& folder);
    static void CopyIn(const std::wstring& from, const std::wstring& to);
    static void WriteBytes(const std::wstring& file, const std::string& bytes);
    // The whole file, read while anyone may go on writing or deleting it.
    static std::string ReadBytes(const std::wstring& file);
    static void WriteEngineSettings(const std::wstring& folder, const EngineSettings& settings);

    // What the stand-in engine placed in folder has written there.
    static std::vector<JournalEntry> Journal(const std::wstring& folder);
    static bool WasAttached(const std::wstring& folder);

private:
    std::wstring m_root;
    std::wstring m_dir;
};

// Removes a folder with everything in it; false when something stayed.
bool RemoveTree(const std::wstring& folder) noexcept;

} // namespace engine
