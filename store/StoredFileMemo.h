#pragma once
// What this process learned of one version of the stored file, kept across
// policy objects: a management side sends the same policy again every few
// minutes, and a pass that finds the file it knows need not hash it, nor
// the rules read from it, nor review them again. A version is a file
// identity (store/FileIdentity.h): every write puts a new file in place.
#include <string>

#include "review/Review.h"
#include "store/FileIdentity.h"

namespace store {

struct StoredFileFacts {
    std::string fileSha;    // SHA-256 of its bytes as printed; empty: unknown
    // Of the rules read from it, whose reading is the same every time:
    std::string setSha;     // the hash the pass history names them by; empty: unknown
    review::ReviewMemo review;
};

// The facts of the file at `path` in version `id`; none (empty facts) when
// this process holds none of that version. Never throws: facts it cannot
// copy are none.
StoredFileFacts RecallStoredFile(const std::wstring& path, const FileIdentity& id) noexcept;

// Keeps them in place of any others; an identity that is not of a present
// file keeps nothing. Never throws: facts it cannot copy are not kept.
void KeepStoredFile(const std::wstring& path, const FileIdentity& id, const StoredFileFacts& facts) noexcept;

} // namespace store
