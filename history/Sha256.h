#pragma once
// SHA-256 through the system's own cryptography library, fed in pieces so
// that a file of any size is hashed without holding it whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "win/UniqueBCrypt.h"

namespace history {

class Sha256 {
public:
    // A hasher that cannot be made (no provider) answers false from Ok();
    // every later call then does nothing and Hex() answers the empty text.
    Sha256() noexcept;
    Sha256(Sha256&&) noexcept = default;
    Sha256& operator=(Sha256&&) noexcept = default;

    bool Ok() const noexcept { return m_ok; }
    void Add(const void* data, size_t size) noexcept;
    void Add(std::string_view text) noexcept { Add(text.data(), text.size()); }
    // The digest as 64 lower-case hex digits; the hasher is spent after it.
    std::string Hex() noexcept;

private:
    win::UniqueBCryptAlg m_alg;
    win::UniqueBCryptHash m_hash;
    bool m_ok = false;
};

// The digest of `text`, or the empty text when the system cannot hash.
std::string Sha256Hex(std::string_view text) noexcept;

// The digest of a file's bytes; false when it cannot be opened or read
// (`error` then holds the system's code; ERROR_FILE_NOT_FOUND for none).
bool Sha256OfFile(const std::wstring& path, std::string& hex, unsigned long& error) noexcept;

} // namespace history
