#include "tools/rulehost/AnchorFile.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace rulehost {
namespace {

class Lines {
public:
    Lines(std::vector<history::Anchor>& anchors, std::vector<std::string>& texts) : m_anchors(anchors), m_texts(texts) {}

    // False when the file names too many anchors.
    bool Add(const char* data, size_t size)
    {
        for (size_t at = 0; at < size;) {
            const void* end = std::memchr(data + at, '\n', size - at);
            const size_t stop = end ? static_cast<size_t>(static_cast<const char*>(end) - data) : size;
            Keep(data + at, stop - at);
            at = stop;
            if (end) {
                if (!End())
                    return false;
                ++at;
            }
        }
        return true;
    }

    // The line after the last line end.
    bool End()
    {
        std::string line;
        line.swap(m_line);
        const size_t key = line.find("history=");
        if (key != std::string::npos)
            line.erase(0, key + 8);
        const size_t stop = line.find_first_of(" ,;\r\t");
        if (stop != std::string::npos)
            line.resize(stop);
        history::Anchor anchor;
        if (!history::ParseAnchor(line, anchor))
            return true;
        if (m_anchors.size() >= kMostAnchors)
            return false;
        m_anchors.push_back(anchor);
        m_texts.push_back(line);
        return true;
    }

private:
    void Keep(const char* data, size_t size)
    {
        const size_t room = kAnchorLineUnits - m_line.size();
        m_line.append(data, size < room ? size : room);
    }

    std::vector<history::Anchor>& m_anchors;
    std::vector<std::string>& m_texts;
    std::string m_line;
};

struct FileCloser {
    void operator()(FILE* file) const noexcept { std::fclose(file); }
};

} // namespace

bool ReadAnchorFile(const std::wstring& path, std::vector<history::Anchor>& anchors, std::vector<std::string>& texts,
                    std::wstring& error)
{
    anchors.clear();
    texts.clear();
    std::unique_ptr<FILE, FileCloser> file(_wfopen(path.c_str(), L"rb"));
    if (!file) {
        error = L"cannot be opened";
        return false;
    }
    Lines lines(anchors, texts);
    const std::wstring tooMany = L"names more than " + std::to_wstring(kMostAnchors) + L" anchors";
    char chunk[64 * 1024];
    for (size_t got; (got = std::fread(chunk, 1, sizeof(chunk), file.get())) > 0;) {
        if (!lines.Add(chunk, got)) {
            error = tooMany;
            return false;
        }
    }
    if (std::ferror(file.get())) {
        error = L"cannot be read";
        return false;
    }
    if (!lines.End()) {
        error = tooMany;
        return false;
    }
    return true;
}

} // namespace rulehost
