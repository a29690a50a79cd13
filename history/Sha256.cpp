#include "history/Sha256.h"

#include <vector>

#include "base/LongPath.h"
#include "win/UniqueHandle.h"

namespace history {
namespace {

constexpr size_t kDigestBytes = 32;
constexpr ULONG kChunk = 1u << 20; // BCryptHashData takes a 32-bit length

} // namespace

Sha256::Sha256() noexcept
{
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return;
    m_alg.reset(alg);
    BCRYPT_HASH_HANDLE hash = nullptr;
    // The provider keeps the hash object's memory itself (Windows 7 and later).
    if (!BCRYPT_SUCCESS(::BCryptCreateHash(m_alg.get(), &hash, nullptr, 0, nullptr, 0, 0)))
        return;
    m_hash.reset(hash);
    m_ok = true;
}

void Sha256::Add(const void* data, size_t size) noexcept
{
    auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
    while (m_ok && size > 0) {
        const ULONG piece = size > kChunk ? kChunk : static_cast<ULONG>(size);
        m_ok = BCRYPT_SUCCESS(::BCryptHashData(m_hash.get(), bytes, piece, 0));
        bytes += piece;
        size -= piece;
    }
}

std::string Sha256::Hex() noexcept
{
    UCHAR digest[kDigestBytes];
    if (!m_ok || !BCRYPT_SUCCESS(::BCryptFinishHash(m_hash.get(), digest, sizeof(digest), 0))) {
        m_ok = false;
        return std::string();
    }
    m_ok = false;
    static const char kDigits[] = "0123456789abcdef";
    char text[2 * kDigestBytes];
    for (size_t i = 0; i < kDigestBytes; ++i) {
        text[2 * i] = kDigits[digest[i] >> 4];
        text[2 * i + 1] = kDigits[digest[i] & 15];
    }
    try {
        return std::string(text, sizeof(text));
    } catch (...) {
        return std::string();
    }
}

std::string Sha256Hex(std::string_view text) noexcept
{
    Sha256 hasher;
    hasher.Add(text);
    return hasher.Hex();
}

bool Sha256OfFile(const std::wstring& path, std::string& hex, unsigned long& error) noexcept
{
    win::UniqueFile file(::CreateFileW(LongPathName(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        error = ::GetLastError();
        return false;
    }
    Sha256 hasher;
    UCHAR buffer[16 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr)) {
            error = ::GetLastError();
            return false;
        }
        if (got == 0)
            break;
        hasher.Add(buffer, got);
    }
    hex = hasher.Hex();
    if (hex.empty()) {
        error = ERROR_INVALID_FUNCTION;
        return false;
    }
    error = ERROR_SUCCESS;
    return true;
}

} // namespace history
