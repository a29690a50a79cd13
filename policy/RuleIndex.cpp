#include "policy/RuleIndex.h"

#include <algorithm>
#include <cstring>

static_assert(sizeof(wchar_t) == sizeof(uint16_t), "keys hold the UTF-16 units of the texts");

namespace {

// A key is its length in units (two units), then per field its length (two
// units) and its folded characters. Lengths make the encoding unambiguous,
// so two keys are equal exactly when their units are.
uint16_t* PutLength(uint16_t* to, size_t length) noexcept
{
    *to++ = static_cast<uint16_t>(length & 0xFFFF);
    *to++ = static_cast<uint16_t>(length >> 16);
    return to;
}

uint32_t KeyLength(const uint16_t* key) noexcept
{
    return key[0] | (static_cast<uint32_t>(key[1]) << 16);
}

uint16_t* PutField(uint16_t* to, const std::wstring& text) noexcept
{
    to = PutLength(to, text.size());
    for (wchar_t c : text)
        *to++ = static_cast<uint16_t>(FoldAscii(c));
    return to;
}

// Units of the key of `rule` after its own length.
size_t KeyUnits(const IgnoreRuleItem& rule, RuleKey key) noexcept
{
    if (key == RuleKey::FileName)
        return 2 + rule.fileName.size();
    size_t length = 0;
    for (const IgnoreRuleField& field : kIgnoreRuleFields)
        length += 2 + (rule.*field.member).size();
    return length;
}

// Appends the key of `rule` and answers its offset.
size_t AppendKey(std::vector<uint16_t>& out, const IgnoreRuleItem& rule, RuleKey key)
{
    const size_t length = KeyUnits(rule, key);
    const size_t at = out.size();
    out.resize(at + 2 + length);
    uint16_t* to = PutLength(out.data() + at, length);
    if (key == RuleKey::FileName) {
        PutField(to, rule.fileName);
    } else {
        for (const IgnoreRuleField& field : kIgnoreRuleFields)
            to = PutField(to, rule.*field.member);
    }
    return at;
}

inline uint32_t Rotl(uint32_t x, int r) noexcept
{
    return (x << r) | (x >> (32 - r));
}

inline uint32_t MixWord(uint32_t k) noexcept
{
    k *= 0xcc9e2d51;
    k = Rotl(k, 15);
    return k * 0x1b873593;
}

inline uint32_t Step(uint32_t h, uint32_t k) noexcept
{
    h ^= MixWord(k);
    h = Rotl(h, 13);
    return h * 5 + 0xe6546b64;
}

inline uint32_t Word(const uint16_t* units) noexcept
{
    return units[0] | (static_cast<uint32_t>(units[1]) << 16);
}

// MurmurHash3's mixing over the key taken two units at a time, in two
// independent lanes so that the multiplications of one do not wait on the
// other's.
uint32_t HashKey(const uint16_t* key) noexcept
{
    const uint32_t length = KeyLength(key);
    const uint16_t* units = key + 2;
    uint32_t a = 0x9747b28c;
    uint32_t b = 0x5bd1e995;
    uint32_t i = 0;
    for (; i + 3 < length; i += 4) {
        a = Step(a, Word(units + i));
        b = Step(b, Word(units + i + 2));
    }
    for (; i < length; ++i)
        a = Step(a, units[i]);
    uint32_t h = a ^ Rotl(b, 16) ^ length;
    h ^= h >> 16;
    h *= 0x85ebca6b;
    h ^= h >> 13;
    h *= 0xc2b2ae35;
    h ^= h >> 16;
    return h;
}

bool SameKey(const uint16_t* a, const uint16_t* b) noexcept
{
    const uint32_t length = KeyLength(a);
    return length == KeyLength(b) && std::memcmp(a + 2, b + 2, length * sizeof(uint16_t)) == 0;
}

// A lookup goes in three steps, each waiting on memory the step before
// asked for: hash the probe and fetch its slot, read the slot and fetch the
// stored key, compare. Probes move through the steps kAhead apart, so that
// every fetch has the work of kAhead other probes to hide behind.
constexpr size_t kAhead = 8;
constexpr size_t kInFlight = 4 * kAhead; // a power of two above 2 * kAhead

// The build's baseline processor has no prefetch instruction, so the
// compiler drops __builtin_prefetch; the hint itself is safe on every x86
// that can run the host.
inline void Prefetch(const void* address) noexcept
{
#if defined(__i386__) || defined(__x86_64__)
    __asm__ volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address);
#endif
}

} // namespace

RuleIndex::RuleIndex(const IgnoreRuleVector& rules, RuleKey key, uint32_t hashMask) : m_key(key), m_hashMask(hashMask)
{
    // At most half full keeps probe runs short.
    size_t capacity = 8;
    while (capacity < rules.size() * 2)
        capacity *= 2;
    m_slots.resize(capacity);
    m_mask = static_cast<uint32_t>(capacity - 1);
    size_t units = 0;
    for (const IgnoreRuleItem& rule : rules)
        units += 2 + KeyUnits(rule, key);
    m_keys.reserve(units);

    // Keys are laid down kAhead rules before they are placed, so that the
    // slot each one needs has been fetched by then.
    size_t offsets[kInFlight];
    uint32_t hashes[kInFlight];
    const size_t count = rules.size();
    for (size_t step = 0; step < count + kAhead; ++step) {
        if (step < count) {
            offsets[step % kInFlight] = AppendKey(m_keys, rules[step], key);
            hashes[step % kInFlight] = Hash(m_keys.data() + offsets[step % kInFlight]);
            Prefetch(&m_slots[hashes[step % kInFlight] & m_mask]);
        }
        if (step >= kAhead) {
            const size_t i = (step - kAhead) % kInFlight;
            const uint32_t slot = FindSlot(m_keys.data() + offsets[i], hashes[i], hashes[i] & m_mask);
            // An equal key already placed answers for this rule too; leaving
            // the copy out keeps runs of duplicates from piling up in one
            // cluster.
            if (m_slots[slot].key == 0) {
                m_slots[slot] = Slot{hashes[i], static_cast<uint32_t>(offsets[i] + 1)};
                ++m_distinct;
            }
        }
    }
}

uint32_t RuleIndex::Hash(const uint16_t* key) const noexcept
{
    return HashKey(key) & m_hashMask;
}

// The slot holding `key`, or the free slot that ends its probe run.
uint32_t RuleIndex::FindSlot(const uint16_t* key, uint32_t hash, uint32_t from) const noexcept
{
    for (uint32_t at = from;; at = (at + 1) & m_mask) {
        const Slot& slot = m_slots[at];
        if (slot.key == 0 || (slot.hash == hash && SameKey(m_keys.data() + slot.key - 1, key)))
            return at;
    }
}

template <typename Visit>
void RuleIndex::Lookup(const IgnoreRuleVector& probes, Visit visit) const
{
    struct Probe {
        std::vector<uint16_t> key;
        uint32_t hash = 0;
        uint32_t slot = 0;
    };
    std::vector<Probe> inFlight(kInFlight);
    const size_t count = probes.size();
    for (size_t step = 0; step < count + 2 * kAhead; ++step) {
        if (step < count) {
            Probe& probe = inFlight[step % kInFlight];
            probe.key.clear();
            AppendKey(probe.key, probes[step], m_key);
            probe.hash = Hash(probe.key.data());
            Prefetch(&m_slots[probe.hash & m_mask]);
        }
        if (step >= kAhead && step - kAhead < count) {
            // The first slot of matching hash is nearly always the match.
            Probe& probe = inFlight[(step - kAhead) % kInFlight];
            uint32_t at = probe.hash & m_mask;
            while (m_slots[at].key != 0 && m_slots[at].hash != probe.hash)
                at = (at + 1) & m_mask;
            probe.slot = at;
            if (m_slots[at].key != 0) {
                // An equal key is as long as the probe's; a shorter one
                // may end the array.
                const size_t start = m_slots[at].key - 1;
                const size_t units = std::min(probe.key.size(), m_keys.size() - start);
                const char* stored = reinterpret_cast<const char*>(m_keys.data() + start);
                for (size_t line = 0; line < units * sizeof(uint16_t); line += 64)
                    Prefetch(stored + line);
            }
        }
        if (step >= 2 * kAhead) {
            const size_t i = step - 2 * kAhead;
            const Probe& probe = inFlight[i % kInFlight];
            const uint32_t at = FindSlot(probe.key.data(), probe.hash, probe.slot);
            if (!visit(i, m_slots[at].key != 0, at))
                return;
        }
    }
}

bool RuleIndex::ContainsAll(const IgnoreRuleVector& probes) const
{
    bool all = true;
    Lookup(probes, [&](size_t, bool found, uint32_t) {
        all = found;
        return found;
    });
    return all;
}

bool RuleIndex::HoldsExactly(const IgnoreRuleVector& probes) const
{
    std::vector<bool> matched(m_slots.size());
    size_t distinctMatched = 0;
    bool all = true;
    Lookup(probes, [&](size_t, bool found, uint32_t slot) {
        all = found;
        if (found && !matched[slot]) {
            matched[slot] = true;
            ++distinctMatched;
        }
        return found;
    });
    return all && distinctMatched == m_distinct;
}

std::vector<bool> RuleIndex::ContainsEach(const IgnoreRuleVector& probes) const
{
    std::vector<bool> found(probes.size());
    Lookup(probes, [&](size_t i, bool hit, uint32_t) {
        found[i] = hit;
        return true;
    });
    return found;
}
