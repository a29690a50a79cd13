#include "history/SetHash.h"

namespace history {

SetHasher::SetHasher()
{
    m_buffer.reserve(kBlock + 4096);
}

void SetHasher::Add(const IgnoreRuleItem& rule)
{
    compose::RuleText(*this, rule);
    Put('\n');
}

void SetHasher::Drain()
{
    m_hasher.Add(m_buffer);
    m_buffer.clear();
}

std::string SetHasher::Hex()
{
    Drain();
    return m_hasher.Hex();
}

} // namespace history
