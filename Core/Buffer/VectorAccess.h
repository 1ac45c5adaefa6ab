#pragma once

#include "Core/Buffer/VectorSlice.h"
#include "Core/Common/WexbaseExport.h"

#include <vector>

namespace BufferApi
{
class I_Buffer;
class I_Component;
class I_FrameVector;

//! Checked point access to a whole vector frame (any slice) with the selection codes of
//! E_VectorActive, and the frame's mask, peak ratio ("TS:Peak ratio") and grid spacing.
//! The components are found once, at construction; the frame must outlive the helper.
class WEXBASE_EXPORT C_VectorHelper
{
public:
    //! Throws RTE::Exception "The vector frame must not be NULL." for a null frame.
    explicit C_VectorHelper(I_FrameVector* frame);
    virtual ~C_VectorHelper();

    unsigned int GetGrid() const;
    //! Sets the grid spacing X, Y and Z.
    void SetGrid(unsigned int grid);
    //! True without a mask; false outside the mask.
    bool GetMask(unsigned int x, unsigned int y, unsigned int z) const;
    void SetMask(unsigned int x, unsigned int y, unsigned int z, bool valid);
    //! 0.0 without a peak ratio.
    double GetPeakRatio(unsigned int x, unsigned int y, unsigned int z) const;
    void SetPeakRatio(unsigned int x, unsigned int y, unsigned int z, double ratio);
    //! The selected vector and its state code (0: nothing read, zero vector).
    int GetVector(unsigned int x, unsigned int y, unsigned int z, double& u, double& v, double& w,
                  E_VectorActive select) const;
    //! The point's state code: 0 when disabled, else the stored active choice + 1.
    int GetVectorActive(unsigned int x, unsigned int y, unsigned int z) const;
    //! Writes choice 0 and makes it active.
    void SetVector(unsigned int x, unsigned int y, unsigned int z, double u, double v, double w);
    void SetVector(unsigned int x, unsigned int y, unsigned int z, double u, double v, double w, E_VectorActive select);
    //! 0 disables the point (active choice 0); any other code stores code − 1 as active choice.
    void SetVectorActive(unsigned int x, unsigned int y, unsigned int z, E_VectorActive select);

private:
    bool Contains(unsigned int x, unsigned int y, unsigned int z) const;

    I_FrameVector* m_frame;
    I_Component* m_activeChoice = nullptr;
    I_Component* m_mask = nullptr;
    I_Component* m_peakRatio = nullptr;
    unsigned int m_choices;
    //! The U, V and (three-component frames) W components of every choice.
    std::vector<I_Component*> m_vectors[3];
};

//! Fast access to one z slice of a float vector frame of at most four choices through
//! raw addresses into its planes: vectors per choice, the raw active choice, the enabled
//! flag and the peak ratio. The file codecs run their per-point loops through it, so the
//! per-point operations touch plane memory only (the class is final, so calls on it are
//! not dispatched at run time). Points outside the slice and choices the frame does not
//! have read zeros and take nothing. Valid only while the frame keeps its planes.
class WEXBASE_EXPORT C_VectorPlaneAccess final
{
public:
    //! Frame frameIndex of the buffer, which must be a vector frame.
    C_VectorPlaneAccess(const I_Buffer* buffer, unsigned int frameIndex, unsigned int z);
    C_VectorPlaneAccess(const I_FrameVector* frame, unsigned int z);
    C_VectorPlaneAccess(const C_VectorPlaneAccess&) = default;
    C_VectorPlaneAccess& operator=(const C_VectorPlaneAccess&) = default;
    virtual ~C_VectorPlaneAccess();

    //! (Re)binds slice z. Throws RTE::Exception for frames it cannot serve: more than four
    //! choices, vector components or peak ratio not float, no "ENABLED", missing planes.
    void Init(const I_FrameVector* frame, unsigned int z);

    //! Whether the frame has W components (three-component frames).
    bool HasW() const { return m_slice.hasW; }
    int GetChoices() const { return m_slice.choices; }
    bool HasActiveChoice() const { return m_slice.active != nullptr; }
    bool HasPeakRatio() const { return m_slice.peakRatio != nullptr; }

    //! u and v, and w when the frame has W (else w is left as it is).
    virtual void GetVector(unsigned int x, unsigned int y, float& u, float& v, float& w, int choice)
    {
        const Detail::VectorSlice::ChoiceTables tables = m_slice.TablesOf(choice);
        if (!m_slice.ContainsWithChoice(x, y, choice))
        {
            u = v = 0.0f;
            if (m_slice.hasW)
                w = 0.0f;
            return;
        }
        const std::size_t i = m_slice.Index(x, y);
        u = tables.u[i];
        v = tables.v[i];
        if (tables.w != nullptr)
            w = tables.w[i];
    }

    //! Stores u and v, and w when the frame has W.
    virtual void SetVector(unsigned int x, unsigned int y, float u, float v, float w, int choice)
    {
        const Detail::VectorSlice::ChoiceTables tables = m_slice.TablesOf(choice);
        if (!m_slice.ContainsWithChoice(x, y, choice))
            return;
        const std::size_t i = m_slice.Index(x, y);
        tables.u[i] = u;
        tables.v[i] = v;
        if (tables.w != nullptr)
            tables.w[i] = w;
    }

    //! 0.0 without peak ratio.
    virtual double GetPeakRatio(unsigned int x, unsigned int y)
    {
        return m_slice.peakRatio != nullptr && m_slice.Contains(x, y) ? m_slice.peakRatio[m_slice.Index(x, y)] : 0.0;
    }

    virtual void SetPeakRatio(unsigned int x, unsigned int y, float ratio)
    {
        if (m_slice.peakRatio != nullptr && m_slice.Contains(x, y))
            m_slice.peakRatio[m_slice.Index(x, y)] = ratio;
    }

    //! The stored "ACTIVE_CHOICE" value itself; 0 without that component.
    virtual int GetVectorActive(unsigned int x, unsigned int y)
    {
        return m_slice.active != nullptr && m_slice.Contains(x, y) ? m_slice.active[m_slice.Index(x, y)] : 0;
    }

    virtual void SetVectorActive(unsigned int x, unsigned int y, int value)
    {
        if (m_slice.active != nullptr && m_slice.Contains(x, y)) [[likely]]
            m_slice.active[m_slice.Index(x, y)] = value;
    }

    virtual bool IsEnabled(unsigned int x, unsigned int y)
    {
        return m_slice.Contains(x, y) && m_slice.IsEnabled(m_slice.Index(x, y));
    }

    virtual void SetEnabled(unsigned int x, unsigned int y, bool enabled)
    {
        if (m_slice.Contains(x, y)) [[likely]]
            m_slice.SetEnabled(m_slice.Index(x, y), enabled);
    }

private:
    Detail::VectorSlice m_slice;
};
} // namespace BufferApi
