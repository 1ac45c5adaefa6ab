#include "Core/Sets/C_SetIterator.h"

#include "Core/Sets/I_Set.h"

#include "Core/Buffer/Buffer.h"

namespace SetApi
{
C_SetIterator::C_SetIterator(I_Set* set, int index) : m_set(set), m_position(index)
{
    if (m_set == nullptr || m_set->isEmpty())
    {
        m_set = nullptr;
        m_position = 0;
    }
}

bool C_SetIterator::operator==(const C_SetIterator& other) const
{
    return m_set == other.m_set && m_position == other.m_position;
}

bool C_SetIterator::operator!=(const C_SetIterator& other) const
{
    return !(*this == other);
}

void C_SetIterator::advance()
{
    // The end iterator has no set to ask for its size: it stays the end iterator.
    if (m_set == nullptr)
        return;
    // The size is compared as a signed 32-bit number; the step itself may not overflow.
    const long long next = static_cast<long long>(m_position) + 1;
    if (next < static_cast<int>(m_set->getSize()))
    {
        m_position = static_cast<int>(next);
        return;
    }
    m_set = nullptr;
    m_position = 0;
}

C_SetIterator C_SetIterator::operator++()
{
    advance();
    return *this;
}

C_SetIterator C_SetIterator::operator++(int)
{
    advance();
    return *this;
}

C_SetIterator C_SetIterator::Next()
{
    advance();
    return *this;
}

std::unique_ptr<BufferApi::I_Buffer> C_SetIterator::load() const
{
    if (m_set == nullptr)
        return nullptr;
    return m_set->LoadBuffer(static_cast<unsigned int>(m_position));
}

std::unique_ptr<BufferApi::I_Buffer> C_SetIterator::operator()() const
{
    return load();
}

std::unique_ptr<BufferApi::I_Buffer> C_SetIterator::operator->() const
{
    return load();
}

std::unique_ptr<BufferApi::I_Buffer> C_SetIterator::operator*() const
{
    return load();
}
} // namespace SetApi
