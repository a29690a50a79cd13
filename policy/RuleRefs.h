#pragma once
// Rules named in an order of their own while other lists own them: a pass
// sends and records the received rules without a copy of each. The owners
// must outlive the references and must not move their elements meanwhile
// (moving or swapping a whole std::vector keeps its elements in place).
#include <cstddef>
#include <iterator>
#include <vector>

#include "policy/IgnoreRule.h"

class RuleRefs {
public:
    class const_iterator {
    public:
        using value_type = IgnoreRuleItem;
        using difference_type = std::ptrdiff_t;
        using reference = const IgnoreRuleItem&;
        using pointer = const IgnoreRuleItem*;
        using iterator_category = std::forward_iterator_tag;

        const_iterator() = default;
        explicit const_iterator(const IgnoreRuleItem* const* at) : m_at(at) {}
        reference operator*() const { return **m_at; }
        pointer operator->() const { return *m_at; }
        const_iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++m_at;
            return was;
        }
        bool operator==(const const_iterator& other) const = default;

    private:
        const IgnoreRuleItem* const* m_at = nullptr;
    };

    size_t size() const noexcept { return m_rules.size(); }
    bool empty() const noexcept { return m_rules.empty(); }
    const IgnoreRuleItem& operator[](size_t i) const { return *m_rules[i]; }
    const_iterator begin() const { return const_iterator(m_rules.data()); }
    const_iterator end() const { return const_iterator(m_rules.data() + m_rules.size()); }

    void reserve(size_t count) { m_rules.reserve(count); }
    void push_back(const IgnoreRuleItem& rule) { m_rules.push_back(&rule); }
    void Append(const IgnoreRuleVector& rules)
    {
        for (const IgnoreRuleItem& rule : rules)
            m_rules.push_back(&rule);
    }

    // The rules themselves, for a list that must outlive their owners.
    IgnoreRuleVector Copy() const { return IgnoreRuleVector(begin(), end()); }

private:
    std::vector<const IgnoreRuleItem*> m_rules;
};
