#include "tests/fuzz/ToolTargets.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "standins/engine/Journal.h"
#include "tests/store/TestFolder.h"
#include "tools/rulehost/AnchorFile.h"

namespace fuzz {
namespace {

size_t LinesOf(const std::string& input)
{
    return static_cast<size_t>(std::count(input.begin(), input.end(), '\n')) + 1;
}

} // namespace

// Every anchor taken is one the input spells out, reads again as itself,
// and no line gives more than one.
std::string RunAnchors(const std::string& input, const Work& work)
{
    const std::wstring path = work.dir + L"anchors.txt";
    storetest::WriteBytes(path, input);
    std::vector<history::Anchor> anchors;
    std::vector<std::string> texts;
    std::wstring error;
    const bool read = rulehost::ReadAnchorFile(path, anchors, texts, error);
    ::DeleteFileW(path.c_str());
    if (!read)
        return "a file of " + std::to_string(input.size()) + " bytes was not read";
    if (anchors.size() != texts.size())
        return "anchors and their texts differ in number";
    if (anchors.size() > LinesOf(input))
        return "more anchors than lines";
    for (size_t i = 0; i < anchors.size(); ++i) {
        history::Anchor again;
        if (!history::ParseAnchor(texts[i], again) || again.seq != anchors[i].seq || again.hash != anchors[i].hash)
            return "anchor " + std::to_string(i) + " does not read again as itself";
        if (input.find(texts[i]) == std::string::npos)
            return "anchor " + std::to_string(i) + " is not in the input";
    }
    return {};
}

std::vector<std::string> AnchorSeeds()
{
    return {"12:0123456789abcdef0123456789abcdef\n",
            "2027-01-02 info Policy pass summary: end=completed, history=7:00ff00ff00ff00ff00ff00ff00ff00ff\r\n"
            "noise\n3:abcdef01\n",
            std::string("history=\0:\r\n\n\n", 14)};
}

// The journal is read whole or refused with a reason; nothing else escapes.
std::string RunJournal(const std::string& input, const Work& work)
{
    const std::wstring path = work.dir + engine::JOURNAL_FILE_NAME;
    storetest::WriteBytes(path, input);
    std::string failure;
    try {
        const std::vector<engine::JournalEntry> entries = engine::ReadJournal(path);
        if (entries.size() > LinesOf(input))
            failure = "more entries than lines";
    } catch (const std::runtime_error&) {
    }
    ::DeleteFileW(path.c_str());
    return failure;
}

std::vector<std::string> JournalSeeds()
{
    return {"cmd=9 data=0x0061fe20 thread=36 fileType=1 modType=5 msgType=0 path=\"D:\\\\Tools\" pathTerminated=1 "
            "pathZeroTail=1 fileExtCon=\"exe\" extTerminated=1 extZeroTail=1\n",
            "cmd=1 data=0x00000000 thread=1\r\ncmd=9 data=0x1 thread=2 path=\"\\u0000\\\"\"\n"};
}

} // namespace fuzz
