#pragma once
// The stand-in engine's journal: one line per ExecCmd call, in UTF-8, so a
// person can read it and a test or tool can read it back exactly.
//
//   cmd=9 data=0x0061fe20 thread=36 fileType=1 modType=5 msgType=0
//     path="D:\\Tools" pathTerminated=1 pathZeroTail=1
//     fileExtCon="exe" extTerminated=1 extZeroTail=1
//
// (one line in the file). Texts are quoted; a backslash, a quote, a control
// character or a UTF-16 unit that is no character on its own is written as
// \\, \" or \uXXXX, so every UTF-16 text survives. A field without a NUL in
// its 260 units is written whole with its Terminated flag 0.
#include <cstdint>
#include <string>
#include <vector>

#include "service/AVService.h"

namespace engine {

inline constexpr wchar_t JOURNAL_FILE_NAME[] = L"SvrSDK.journal";
// Beside the journal: one line per process that loaded the library.
inline constexpr wchar_t ATTACH_FILE_NAME[] = L"SvrSDK.attached";

struct JournalEntry {
    int cmd = 0;
    bool nullBlock = false;  // ExecCmd was handed no command block at all
    uint32_t data = 0;       // pData as received
    uint32_t threadId = 0;   // the calling thread
    bool hasRecord = false;  // a rule command with a record: the fields below are read
    std::wstring path;
    std::wstring fileExtCon;
    int fileType = 0;
    int modType = 0;
    int msgType = 0;
    bool pathTerminated = false; // a NUL within the field's 260 units
    bool extTerminated = false;
    bool pathZeroTail = false;   // every unit after the first NUL is zero too
    bool extZeroTail = false;
};

// The journal line (with its line end) for one call.
std::string FormatJournalLine(const AV_SERVICE_CMD* cmd, uint32_t threadId);

// Throws std::runtime_error for a line that FormatJournalLine did not write.
JournalEntry ParseJournalLine(const std::string& line);

// Every entry of a journal file, in order; none when the file is missing.
// Throws std::runtime_error when the file cannot be read or holds a bad line.
std::vector<JournalEntry> ReadJournal(const std::wstring& file);

// Appends text to the file, made when missing, whole even when other
// processes append at the same time. The file is opened for this append
// alone and shared fully, so a reader may read, truncate or delete it at any
// time. A failure is ignored: the caller is the engine.
void AppendToFile(const std::wstring& file, const std::string& text) noexcept;

// UTF-16 to the journal's quoted form and back.
std::string QuoteText(const wchar_t* text, size_t length);
std::wstring UnquoteText(const std::string& quoted);

} // namespace engine
