/*
 * Implements a two-dimensional array of validity flags that either owns its memory or borrows it,
 * and the strategies that provide such a mask at once or on first use. Assignment depends on
 * ownership: an owning target of a move takes over the source's memory, while a borrowing one is
 * written through as long as the sizes agree. The strategies share a mask pointer and a held flag,
 * both set by Publish, which lets the lazy one create its mask once even when several threads ask
 * for it.
 */
#include "Core/DataObjects/Mask.h"

#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/MemoryPages.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace DataObjects
{
namespace
{
//! Uninitialised flags; large masks ask for huge pages like pixel arrays do, because a
//! fresh mask of a camera frame otherwise costs one page fault per 4 KiB on first write.
bool* AllocateFlags(const Mask::Size& size)
{
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits but gives 4294967296
    // here.
    const std::uint64_t count = std::uint64_t(size.width) * size.height;
    bool* flags = new bool[count];
    RTE::MemoryPages::AdviseHugePages(flags, count);
    return flags;
}

bool SameSize(const Mask::Size& a, const Mask::Size& b)
{
    return a.width == b.width && a.height == b.height;
}

//! Applies the operation to every byte pair; the bytes are read as flags (non-zero valid).
template <typename Operation>
void Combine(bool* target, const bool* source, std::uint64_t count, Operation operation)
{
    // Reading the bytes as numbers and testing for non-zero treats 2 and 1 both as valid, so their
    // exclusive or is 0, where a bitwise one would give 3.
    auto* __restrict out = reinterpret_cast<unsigned char*>(target);
    const auto* __restrict in = reinterpret_cast<const unsigned char*>(source);
    // __restrict promises that the two pointers do not alias, which is untrue when a mask is
    // combined with itself. This branch therefore reads and writes through one pointer only.
    if (out == in)
    {
        for (std::uint64_t i = 0; i < count; ++i)
            out[i] = operation(out[i] != 0, out[i] != 0);
        return;
    }
    for (std::uint64_t i = 0; i < count; ++i)
        out[i] = operation(out[i] != 0, in[i] != 0);
}
} // namespace

Mask::Mask(unsigned int width, unsigned int height) : Mask(Size(width, height)) {}

Mask::Mask(const Size& size) : m_owner(true), m_size(size), m_data(AllocateFlags(size)) {}

Mask::Mask(unsigned int width, unsigned int height, bool value) : Mask(Size(width, height), value) {}

Mask::Mask(const Size& size, bool value) : Mask(size)
{
    Fill(value);
}

Mask::Mask(bool* data, unsigned int width, unsigned int height, bool owner) : Mask(data, Size(width, height), owner) {}

// With owner set, the destructor frees the memory with delete[], so it must come from new bool[].
// Otherwise the caller keeps it alive for as long as the mask uses it.
Mask::Mask(bool* data, const Size& size, bool owner) : m_owner(owner), m_size(size), m_data(data)
{
    if (data == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("data-pointer is null"));
}

Mask::Mask(const Mask& other) : Mask(other.m_size)
{
    if (GetRawSize() != 0)
        std::memcpy(m_data, other.m_data, GetRawSize());
}

// Ownership moves along with the pointer, so a borrowing source yields a borrowing mask. The
// source is left empty with a null pointer, which its destructor can delete without effect.
Mask::Mask(Mask&& other) noexcept
    : m_owner(std::exchange(other.m_owner, true)), m_size(std::exchange(other.m_size, Size())),
      m_data(std::exchange(other.m_data, nullptr))
{
}

Mask::~Mask()
{
    if (m_owner)
        delete[] m_data;
}

// Copies the flags into the existing memory and never reallocates, so a borrowing mask changes the
// memory it borrows. memmove allows for two masks over overlapping memory.
Mask& Mask::operator=(const Mask& other)
{
    if (this == &other)
        return *this;
    if (!SameSize(m_size, other.m_size))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Source and destination have different sizes."));
    if (GetRawSize() != 0)
        std::memmove(m_data, other.m_data, GetRawSize());
    return *this;
}

// The caller becomes responsible for delete[]. A borrowing mask returns null, since it has no
// memory to give away.
bool* Mask::ReleaseRawPointer()
{
    if (!m_owner)
        return nullptr;
    return std::exchange(m_data, nullptr);
}

// An owner frees its flags and takes over pointer, size and ownership. A borrower copies instead
// and leaves the source as it was, so that with equal sizes the values arrive in the borrowed
// memory.
Mask& Mask::operator=(Mask&& other)
{
    if (this == &other)
        return *this;
    if (m_owner)
    {
        delete[] m_data;
        m_owner = std::exchange(other.m_owner, true);
        m_size = std::exchange(other.m_size, Size());
        m_data = std::exchange(other.m_data, nullptr);
        return *this;
    }
    if (!SameSize(m_size, other.m_size))
    {
        // The borrowed flags keep their values and are no longer referenced.
        m_data = AllocateFlags(other.m_size);
        // Size and ownership change only after the allocation has succeeded; if it throws, the
        // mask still refers to the borrowed flags.
        m_size = other.m_size;
        m_owner = true;
    }
    if (GetRawSize() != 0)
        std::memmove(m_data, other.m_data, GetRawSize());
    return *this;
}

void Mask::CheckSizeForCombination(const Mask& other) const
{
    if (!SameSize(m_size, other.m_size))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Other mask has wrong size."));
}

Mask& Mask::operator^=(const Mask& other)
{
    CheckSizeForCombination(other);
    Combine(m_data, other.m_data, GetRawSize(), [](bool a, bool b) -> unsigned char { return a != b; });
    return *this;
}

Mask& Mask::operator|=(const Mask& other)
{
    CheckSizeForCombination(other);
    Combine(m_data, other.m_data, GetRawSize(), [](bool a, bool b) -> unsigned char { return a || b; });
    return *this;
}

Mask& Mask::operator&=(const Mask& other)
{
    CheckSizeForCombination(other);
    Combine(m_data, other.m_data, GetRawSize(), [](bool a, bool b) -> unsigned char { return a && b; });
    return *this;
}

void Mask::Fill(bool value)
{
    if (GetRawSize() != 0)
        std::memset(m_data, value ? 1 : 0, GetRawSize());
}

MaskStrategy::MaskStrategy(std::shared_ptr<Mask> mask)
{
    if (mask)
        Publish(std::move(mask));
}

MaskStrategy::~MaskStrategy() = default;

// The pointer is stored before the flag, and the release order makes it visible to a thread that
// sees the flag through an acquiring read. Swapping the two lines could expose an unset pointer.
void MaskStrategy::Publish(std::shared_ptr<Mask> mask) const
{
    m_mask = std::move(mask);
    m_held.store(true, std::memory_order_release);
}

// With valid false the flags are left uninitialised, so they have to be written before they are
// read.
InstantMask::InstantMask(unsigned int width, unsigned int height, bool valid)
    : MaskStrategy(valid ? std::make_shared<Mask>(width, height, true) : std::make_shared<Mask>(width, height))
{
}

InstantMask::InstantMask(std::shared_ptr<Mask> mask) : MaskStrategy(std::move(mask))
{
    // Tests the member, because the parameter was emptied by the move into the base class.
    if (!m_mask)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Mask is null"));
}

InstantMask::InstantMask(Mask&& mask) : MaskStrategy(std::make_shared<Mask>(std::move(mask))) {}

InstantMask::~InstantMask() = default;

LazyMask::LazyMask(unsigned int width, unsigned int height, bool allValid)
    : MaskStrategy(nullptr), m_width(width), m_height(height), m_allValid(allValid)
{
}

LazyMask::~LazyMask() = default;

// The first test avoids the lock once the mask exists. The second is needed because two threads
// can both pass the first; without it the later one would replace a mask to which references were
// already given out. If the allocation throws, nothing is published and the next call tries again.
void LazyMask::SpawnMaskIfNotYetDone() const
{
    if (Held())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Held())
        return;
    auto mask =
        m_allValid ? std::make_shared<Mask>(m_width, m_height, true) : std::make_shared<Mask>(m_width, m_height);
    Publish(std::move(mask));
}

std::shared_ptr<Mask> LazyMask::sptr_internal() const
{
    SpawnMaskIfNotYetDone();
    return m_mask;
}

Mask& LazyMask::ref_internal()
{
    SpawnMaskIfNotYetDone();
    return *m_mask;
}

const Mask& LazyMask::ref_internal() const
{
    SpawnMaskIfNotYetDone();
    return *m_mask;
}
} // namespace DataObjects
