#pragma once
// The hash a record of the second version names for the rules in effect
// after it: SHA-256 of each rule's text as a record composes it (its nine
// fields escaped and joined by ','), each followed by "\n", in folded path
// order (UTF-16 units of the ASCII-folded path compared as numbers). No
// rules hash as the empty text.
#include <string>

#include "history/Compose.h"
#include "history/Sha256.h"

namespace history {

// Collects the rules' text in blocks for the hasher: one system call a
// block, not one a rule.
class SetHasher {
public:
    SetHasher();
    void Add(const IgnoreRuleItem& rule);
    // 64 lower-case hex digits, or the empty text when the system cannot hash.
    std::string Hex();

    void Put(char c)
    {
        if (m_buffer.size() >= kBlock)
            Drain();
        m_buffer += c;
    }
    void Put(const char* data, size_t size)
    {
        if (m_buffer.size() >= kBlock)
            Drain();
        m_buffer.append(data, size);
    }

private:
    static constexpr size_t kBlock = 64 * 1024;
    void Drain();
    Sha256 m_hasher;
    std::string m_buffer;
};

// The hash of rules already in folded path order.
template <typename Rules>
std::string SetSha(const Rules& rules)
{
    SetHasher hasher;
    for (const auto& rule : rules)
        hasher.Add(rule);
    return hasher.Hex();
}

} // namespace history
