#pragma once

// A forward iterator over the buffers of any set, by index: it names a set and a position,
// advances the position up to the set's size and loads the buffer at the position when
// dereferenced. The set is not owned and must outlive the iterator. A loop runs from the
// starting iterator until it compares equal to C_SetIterator(), the end iterator.

#include "Core/Common/WexbaseExport.h"

#include <memory>

namespace BufferApi
{
class I_Buffer;
}

namespace SetApi
{
class I_Set;

class WEXBASE_EXPORT C_SetIterator
{
public:
    //! The end iterator: no set, position 0.
    C_SetIterator() = default;
    //! An iterator on the set at the given index (0 is the first buffer); the end iterator
    //! when the set is empty. The set must not be null.
    C_SetIterator(I_Set* set, int index);

    C_SetIterator(const C_SetIterator&) = default;
    C_SetIterator& operator=(const C_SetIterator&) = default;

    //! Both the set and the position are equal; every end iterator equals every other.
    bool operator==(const C_SetIterator& other) const;
    bool operator!=(const C_SetIterator& other) const;

    //! All three advance by one and return the iterator after advancing (the postfix form
    //! too). Past the set's last index the iterator becomes the end iterator; the end
    //! iterator stays the end iterator.
    C_SetIterator operator++();
    C_SetIterator operator++(int);
    C_SetIterator Next();

    //! All three load the buffer at the position with the set's LoadBuffer, every call
    //! anew; an empty pointer on the end iterator. Errors of LoadBuffer pass through.
    std::unique_ptr<BufferApi::I_Buffer> operator()() const;
    std::unique_ptr<BufferApi::I_Buffer> operator->() const;
    std::unique_ptr<BufferApi::I_Buffer> operator*() const;

    I_Set* GetSet() const { return m_set; }
    int GetPosition() const { return m_position; }

private:
    void advance();
    std::unique_ptr<BufferApi::I_Buffer> load() const;

    I_Set* m_set = nullptr;
    int m_position = 0;
};
} // namespace SetApi
