#pragma once
// How much a rule file and a received policy may hold. The readers refuse
// what goes beyond, so that no file and no host can make the module spend
// unbounded time, memory or stack on the host's thread; the received policy
// is held to the same bounds, so that whatever the module stores it can
// read again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "policy/IgnoreRule.h"

// Rules of one policy and items of one file: far above any real policy, and
// what a 32-bit host can hold several times over during a pass.
inline constexpr size_t kMaxRules = 100000;

// Bytes of one rule file. A policy at the rule bound with long paths and
// remarks fits; reading it costs a small multiple of this in memory.
inline constexpr uint32_t kMaxRuleFileBytes = 64u * 1024u * 1024u;

// Bytes of one value as stored, its escapes included: more than the longest
// path Windows knows (32767 UTF-16 units) in the widest encoding.
inline constexpr uint32_t kMaxValueBytes = 1024u * 1024u;

// Element levels below the document. The layout needs two; the parser
// recurses once per level on the caller's stack.
inline constexpr int kMaxNesting = 16;

// Attributes of one element: the layout has nine. The parser compares each
// new attribute with every earlier one of its element.
inline constexpr int kMaxAttributesPerElement = 64;

// Elements, texts, comments and attributes of one document, each a node in
// memory: an item with its nine attributes is ten.
inline constexpr int kMaxNodes = 1500000;

// Bytes a value takes in the file at most: UTF-8 with every character that
// the printer escapes at its longest escape.
size_t StoredValueBytes(const std::wstring& value) noexcept;

// Bytes a rule's line takes in the file at most, markup included.
size_t StoredRuleBytes(const IgnoreRuleItem& rule) noexcept;

// The declaration, the root's tags and line ends around the items.
inline constexpr size_t kRuleFileFrameBytes = 128;
