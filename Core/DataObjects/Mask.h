#pragma once

// The validity mask of two-dimensional data objects: one byte per element, row-major,
// 1 (true) valid and 0 (false) invalid. A mask owns its flags (freed with delete[]) or
// borrows memory that somebody else keeps, for example the "MASK" plane of a frame.
//
// Images hold their mask through a strategy: InstantMask holds one from the start,
// LazyMask creates it on first access (thread-safe, exactly once).

#include "Core/Common/Point.h"
#include "Core/Common/Size.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/Precondition.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace DataObjects
{
class WEXBASE_EXPORT Mask
{
public:
    using Size = Math::Size2T<unsigned int>;

    //! Owned flags, not initialised.
    Mask(unsigned int width, unsigned int height);
    explicit Mask(const Size& size);
    //! Owned flags, every one set to the value.
    Mask(unsigned int width, unsigned int height, bool value);
    Mask(const Size& size, bool value);
    //! The given flags, not copied; with `owner` true they come from new bool[] and are
    //! freed here. Throws RTE::VerificationFailed "data-pointer is null" for null.
    Mask(bool* data, unsigned int width, unsigned int height, bool owner);
    Mask(bool* data, const Size& size, bool owner);
    //! An owned copy, also of a borrowing mask.
    Mask(const Mask& other);
    //! Takes memory, size and ownership over; the source is left 0 × 0, owning nothing.
    Mask(Mask&& other) noexcept;
    virtual ~Mask();

    //! Copies the flags into this mask's memory; throws RTE::VerificationFailed "Source
    //! and destination have different sizes." unless width and height are equal.
    Mask& operator=(const Mask& other);
    //! An owning mask takes the source's memory over (and may borrow afterwards); a
    //! borrowing mask copies the flags in, into new owned memory when the sizes differ.
    Mask& operator=(Mask&& other);

    //! Element-wise exclusive or, or, and; throw RTE::VerificationFailed "Other mask has
    //! wrong size." before anything changes unless width and height are equal.
    Mask& operator^=(const Mask& other);
    Mask& operator|=(const Mask& other);
    Mask& operator&=(const Mask& other);

    bool IsValid(unsigned int x, unsigned int y) const
    {
        WEX_EXPECTS("IsValid", x < m_size.width, "x < m_size.Width");
        WEX_EXPECTS("IsValid", y < m_size.height, "y < m_size.Height");
        return Bytes()[std::uint64_t(y) * m_size.width + x] != 0;
    }
    void SetValid(unsigned int x, unsigned int y, bool valid)
    {
        WEX_EXPECTS("SetValid", x < m_size.width, "x < m_size.Width");
        WEX_EXPECTS("SetValid", y < m_size.height, "y < m_size.Height");
        m_data[std::uint64_t(y) * m_size.width + x] = valid;
    }
    void SetValid(const Math::Point2T<unsigned int>& pos, bool valid)
    {
        WEX_EXPECTS("SetValid", pos.x < m_size.width, "pos.x < m_size.Width");
        WEX_EXPECTS("SetValid", pos.y < m_size.height, "pos.y < m_size.Height");
        m_data[std::uint64_t(pos.y) * m_size.width + pos.x] = valid;
    }

    const Size& GetSize() const { return m_size; }
    unsigned int GetWidth() const { return m_size.width; }
    unsigned int GetHeight() const { return m_size.height; }
    std::uint64_t GetRawSize() const { return std::uint64_t(m_size.width) * m_size.height; }
    bool HasOwnerShip() const { return m_owner; }
    bool* GetRawPointer() { return m_data; }
    const bool* GetRawPointer() const { return m_data; }

    //! Sets every flag to the value.
    void Fill(bool value);

    //! Owned flags: hands the array to the caller (who frees it with delete[]) and keeps
    //! size and owner flag over a null pointer. Otherwise null, and nothing changes.
    bool* ReleaseRawPointer();

private:
    //! The flags as bytes: memory lent by a frame may hold other values than 0 and 1,
    //! which read as valid.
    const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(m_data); }
    void CheckSizeForCombination(const Mask& other) const;

    bool m_owner = true;
    Size m_size;
    bool* m_data = nullptr;
};

//! How an image holds its mask.
class WEXBASE_EXPORT MaskStrategy
{
public:
    //! Takes the pointer over (the argument is left empty); a mask given here is held from
    //! the start.
    explicit MaskStrategy(std::shared_ptr<Mask> mask);
    MaskStrategy(const MaskStrategy&) = delete;
    MaskStrategy& operator=(const MaskStrategy&) = delete;
    virtual ~MaskStrategy();

    virtual bool IsMaskSpawned() const = 0;
    virtual std::shared_ptr<Mask> sptr_internal() const = 0;
    virtual Mask& ref_internal() = 0;
    virtual const Mask& ref_internal() const = 0;

    //! The held mask, creating a lazy one first. Once the mask is held these take neither a
    //! lock nor a virtual call.
    std::shared_ptr<Mask> sptr() const { return Held() ? m_mask : sptr_internal(); }
    Mask& ref() { return Held() ? *m_mask : ref_internal(); }
    const Mask& ref() const { return Held() ? *m_mask : ref_internal(); }

protected:
    //! True once m_mask is complete and stays so: read with acquire, so that the mask's
    //! pointer and contents written before the release store are seen.
    bool Held() const { return m_held.load(std::memory_order_acquire); }
    //! Stores the complete mask, then publishes it.
    void Publish(std::shared_ptr<Mask> mask) const;

    mutable std::shared_ptr<Mask> m_mask;

private:
    mutable std::atomic<bool> m_held{false};
};

//! A mask held from construction on.
class WEXBASE_EXPORT InstantMask : public MaskStrategy
{
public:
    //! A new owned mask; with `valid` every flag is valid, otherwise not initialised.
    InstantMask(unsigned int width, unsigned int height, bool valid);
    //! Shares the given mask, which must not be empty.
    explicit InstantMask(std::shared_ptr<Mask> mask);
    explicit InstantMask(Mask&& mask);
    ~InstantMask() override;

    bool IsMaskSpawned() const override { return true; }
    std::shared_ptr<Mask> sptr_internal() const override { return m_mask; }
    Mask& ref_internal() override { return *m_mask; }
    const Mask& ref_internal() const override { return *m_mask; }
};

//! A mask created on the first access, by exactly one of the threads that make it.
class WEXBASE_EXPORT LazyMask : public MaskStrategy
{
public:
    //! With `allValid` the mask is created with every flag valid, otherwise not initialised.
    LazyMask(unsigned int width, unsigned int height, bool allValid);
    ~LazyMask() override;

    bool IsMaskSpawned() const override { return Held(); }
    //! The size of the mask it holds or will create.
    Mask::Size GetSize() const { return Mask::Size(m_width, m_height); }
    //! Makes a mask created later all valid; a created one is not touched.
    void initializeLater() { m_allValid = true; }
    void SpawnMaskIfNotYetDone() const;

    std::shared_ptr<Mask> sptr_internal() const override;
    Mask& ref_internal() override;
    const Mask& ref_internal() const override;

private:
    unsigned int m_width;
    unsigned int m_height;
    bool m_allValid;
    mutable std::mutex m_mutex;
};
} // namespace DataObjects
