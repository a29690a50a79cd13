#pragma once
// A rule's FileName as the file system would resolve it, for judging what
// the rule covers. Only ever a copy: the rule's own text is sent and stored
// as received.
#include <cstdint>
#include <string>
#include <string_view>

namespace review {

enum class PathRoot : uint8_t {
    None,          // no root and no segments: an empty path
    Drive,         // C:\...
    DriveRelative, // C:name, relative to that drive's current folder
    Rooted,        // \name, on whichever drive is current
    Unc,           // \\server\share\...
    Volume,        // \\?\Volume{...}\...
    Relative,      // name\...
};

struct NormalPath {
    PathRoot root = PathRoot::None;
    wchar_t drive = 0;      // folded letter, or a wildcard, for Drive and DriveRelative
    std::wstring tail;      // folded segments joined by '\', without a leading or trailing one
    uint32_t segments = 0;  // in tail
    uint32_t wildcards = 0; // '*' and '?' in the drive and the segments
    bool escapes = false;       // ".." climbed above the start of a relative path
    bool userVariable = false;  // names a variable of the user's environment
    bool adminShare = false;    // \\server\x$ read as drive x, \\server\admin$ as its Windows folder
    bool shortName = false;     // some segment is an 8.3 short name ("~1"), junctions aside
    bool quoted = false;        // came in double quotes, which were dropped
    bool matchAll = false;      // only wildcards and no folder: every name anywhere
};

// Folds A-Z, reads '/' as '\', drops surrounding double quotes, the \\?\,
// \\.\ and \??\ prefixes (\\?\UNC\ becomes \\, a device path such as
// \\?\GLOBALROOT\Device\HarddiskVolume2\ is that volume's root), repeated
// and trailing separators, "." and ".." segments, what follows a colon in a
// segment (a stream or attribute: "::$DATA", ":$I30:$INDEX_ALLOCATION",
// ":name") and trailing dots and blanks of each segment, and trailing
// segments that are only wildcards ("C:\*" is "C:\"). Leading well-known
// variables are expanded as text, the administrative shares read as the
// drives and folders they share, and the compatibility junctions of a
// volume ("Documents and Settings", "ProgramData\Application Data" and
// their kin), also through short names ("DOCUME~1"), as the folders they
// lead to.
NormalPath NormalisePath(std::wstring_view fileName);
// The same into `path`, whose tail keeps its buffer from one rule to the
// next; `work` holds the folded text meanwhile. A review of many rules
// would otherwise spend more on the heap than on the paths.
void NormalisePath(std::wstring_view fileName, NormalPath& path, std::wstring& work);

} // namespace review
