#pragma once

#include "Core/Buffer/VectorSlice.h"
#include "Core/Common/WexbaseExport.h"

namespace BufferApi
{
class I_Buffer;
class I_FrameVector;

//! Direct access to one z slice of a float vector frame: the vector of a chosen or of the
//! active choice at a grid point, its enabled flag and its mask. It holds addresses inside
//! the frame's planes and stays valid only while the frame keeps them (no resizing,
//! no deleting). The per-point operations touch plane memory only (the class is final,
//! so calls on it are not dispatched at run time); points outside the slice read nothing
//! and take nothing.
class WEXBASE_EXPORT C_CompatibleVectorPlaneAccess final
{
public:
    //! Frame frameIndex of the buffer, which must not be null.
    C_CompatibleVectorPlaneAccess(const I_Buffer* buffer, unsigned int frameIndex, unsigned int z);
    C_CompatibleVectorPlaneAccess(const I_FrameVector* frame, unsigned int z);
    C_CompatibleVectorPlaneAccess(const C_CompatibleVectorPlaneAccess&) = default;
    C_CompatibleVectorPlaneAccess& operator=(const C_CompatibleVectorPlaneAccess&) = default;
    virtual ~C_CompatibleVectorPlaneAccess();

    //! Binds slice z. Throws RTE::Exception "C_CompatibleVectorPlaneAccess requires float
    //! vector frames!" for a null or non-float frame, and for frames the access cannot serve
    //! (more than four choices, missing vector or "ENABLED" components, missing planes).
    void Init(const I_FrameVector* frame, unsigned int z);

    //! The selected vector (w 0 on two-component frames) and the code that describes it:
    //! the stored active choice + 1 for `active` 0, else min(active, 4); 0 when nothing is read.
    virtual int GetVector3D(unsigned int x, unsigned int y, float& u, float& v, float& w, E_VectorActive active)
    {
        u = v = w = 0.0f;
        if (!m_slice.ContainsInOneTest(x, y)) [[unlikely]]
            return 0;
        const std::size_t i = m_slice.Index(x, y);
        const int stored = m_slice.active != nullptr ? m_slice.active[i] : 0;
        const Detail::VectorRead read =
            Detail::SelectForReading(active, m_slice.IsEnabled(i), stored, m_slice.BoundChoices());
        if (read.slot < 0) [[unlikely]]
            return 0;
        u = m_slice.u[read.slot][i];
        v = m_slice.v[read.slot][i];
        if (m_slice.hasW)
            w = m_slice.w[read.slot][i];
        return read.code;
    }

    //! Writes a vector, its choice and its flag as `active` says (0 only disables the point).
    virtual void SetVector3D(unsigned int x, unsigned int y, float u, float v, float w, E_VectorActive active)
    {
        const Detail::VectorWrite write = Detail::SelectForWriting(active, m_slice.choices);
        const Detail::VectorSlice::ChoiceTables tables = m_slice.TablesOf(write.slot);
        int* const activeChoice = m_slice.active;
        if (!m_slice.Contains(x, y))
            return;
        const std::size_t i = m_slice.Index(x, y);
        m_slice.SetEnabled(i, write.enabled);
        if (write.slot < 0)
            return;
        tables.u[i] = u;
        tables.v[i] = v;
        if (tables.w != nullptr)
            tables.w[i] = w;
        if (activeChoice != nullptr)
            activeChoice[i] = write.active;
    }

    //! True without a mask; false outside the slice.
    virtual bool Mask_GetPixel(int x, int y)
    {
        if (m_slice.mask == nullptr)
            return true;
        if (x < 0 || y < 0 || !m_slice.Contains(unsigned(x), unsigned(y)))
            return false;
        return m_slice.mask[m_slice.Index(unsigned(x), unsigned(y))] != 0;
    }

    //! Nothing without a mask or outside the slice.
    virtual void Mask_SetPixel(int x, int y, bool value)
    {
        if (m_slice.mask == nullptr || x < 0 || y < 0 || !m_slice.Contains(unsigned(x), unsigned(y)))
            return;
        m_slice.mask[m_slice.Index(unsigned(x), unsigned(y))] = value ? 1 : 0;
    }

private:
    Detail::VectorSlice m_slice;
};
} // namespace BufferApi
