#pragma once
// Mutations of reader inputs: byte-level (flips, insertions, deletions,
// copies, long runs, tokens of XML and of odd encodings) and aware of the
// rule file's structure (tags and attributes duplicated, dropped, swapped
// and nested).
#include <cstdint>
#include <random>
#include <string>

namespace fuzz {

using Random = std::mt19937;

// The largest input a mutation makes: far beyond the value bound, well
// below the file bound, so that a campaign stays fast.
inline constexpr size_t kMaxInputBytes = 3u << 20;

// One to four mutations of `seed`; `other` is a second corpus input that
// splices may take pieces from.
std::string Mutate(const std::string& seed, const std::string& other, Random& random);

// A uniformly drawn number in [0, bound).
size_t Below(Random& random, size_t bound);

} // namespace fuzz
