/*
 * Reads and writes the vectors of a frame point by point, in two ways. C_VectorHelper looks up the
 * frame's components once, then goes through their planes or the frame's own methods on each call;
 * GetVector and SetVector let SelectForReading and SelectForWriting turn a selection code into a
 * choice. C_VectorPlaneAccess only binds one slice here, through BindVectorSlice, and its
 * per-point methods then work on the raw addresses kept in m_slice. Both hold pointers into the
 * frame without owning it.
 */
#include "Core/Buffer/VectorAccess.h"

#include "Core/Buffer/Component.h"
#include "Core/Buffer/ComponentLookup.h"
#include "Core/Buffer/ComponentNames.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/VectorSliceBinding.h"
#include "Core/Common/Exception.h"

namespace BufferApi
{
namespace
{
// Folds an absent component and an absent plane into one null result, so that callers need a
// single test.
I_PlaneBase* planeOf(const I_Component* component, unsigned int z)
{
    return component != nullptr ? component->GetPlane(z) : nullptr;
}
} // namespace

C_VectorHelper::C_VectorHelper(I_FrameVector* frame) : m_frame(frame)
{
    // This test has to come before the lookups below, which dereference the frame.
    if (frame == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("The vector frame must not be NULL."));
    m_activeChoice = Detail::FindExactComponent(*frame, I_FrameVector::COMPONENT_ACTIVE_CHOICE);
    m_mask = Detail::FindExactComponent(*frame, I_Frame::COMPONENT_MASK);
    m_peakRatio = Detail::FindExactComponent(*frame, ComponentNames::PeakRatio);
    m_choices = frame->GetChoices();
    const bool hasW = dynamic_cast<I_FrameVector3C*>(frame) != nullptr;
    const std::string* names[] = {&I_FrameVector::COMPONENT_U, &I_FrameVector::COMPONENT_V,
                                  hasW ? &I_FrameVector::COMPONENT_W : nullptr};
    // A null lookup result is stored too, so that index k in each list stays choice k. Without W
    // the third list remains empty, and the size tests in GetVector and SetVector then skip that
    // axis.
    for (int axis = 0; axis < 3; ++axis)
        if (names[axis] != nullptr)
            for (unsigned int k = 0; k < m_choices; ++k)
                m_vectors[axis].push_back(frame->GetComponent(*names[axis], int(k)));
}

C_VectorHelper::~C_VectorHelper() = default;

bool C_VectorHelper::Contains(unsigned int x, unsigned int y, unsigned int z) const
{
    return x < m_frame->GetSizeX() && y < m_frame->GetSizeY() && z < m_frame->GetSizeZ();
}

unsigned int C_VectorHelper::GetGrid() const
{
    // X stands for all three axes, which matches what SetGrid stores.
    return m_frame->GetVectorGridX();
}

void C_VectorHelper::SetGrid(unsigned int grid)
{
    m_frame->SetVectorGridX(grid);
    m_frame->SetVectorGridY(grid);
    m_frame->SetVectorGridZ(grid);
}

bool C_VectorHelper::GetMask(unsigned int x, unsigned int y, unsigned int z) const
{
    // A frame without a mask counts as valid everywhere, whereas a mask that lacks plane z makes
    // its points invalid.
    if (m_mask == nullptr)
        return true;
    const I_PlaneBase* plane = planeOf(m_mask, z);
    return plane != nullptr && plane->GetPixelInt32(x, y) != 0;
}

void C_VectorHelper::SetMask(unsigned int x, unsigned int y, unsigned int z, bool valid)
{
    if (I_PlaneBase* plane = planeOf(m_mask, z))
        plane->SetPixelInt32(x, y, valid ? 1 : 0);
}

double C_VectorHelper::GetPeakRatio(unsigned int x, unsigned int y, unsigned int z) const
{
    const I_PlaneBase* plane = planeOf(m_peakRatio, z);
    return plane != nullptr ? plane->GetPixelDouble(x, y) : 0.0;
}

void C_VectorHelper::SetPeakRatio(unsigned int x, unsigned int y, unsigned int z, double ratio)
{
    if (I_PlaneBase* plane = planeOf(m_peakRatio, z))
        plane->SetPixelDouble(x, y, ratio);
}

int C_VectorHelper::GetVector(unsigned int x, unsigned int y, unsigned int z, double& u, double& v, double& w,
                              E_VectorActive select) const
{
    // Cleared first, so that each early return yields the zero vector and w stays 0 for
    // two-component frames.
    u = v = w = 0.0;
    if (!Contains(x, y, z))
        return 0;
    const bool needsState = select == VECTOR_ACTIVE;
    const int ix = int(x), iy = int(y), iz = int(z);
    // The flag and the stored choice are fetched for code 0 only, as the other codes ignore them.
    // With two choices, an enabled point that stores 4 reads slot 1 and answers code 5.
    const Detail::VectorRead read =
        Detail::SelectForReading(select, needsState && m_frame->IsVectorEnabled(ix, iy, iz),
                                 needsState ? m_frame->GetActiveChoice(ix, iy, iz) : 0, int(m_choices));
    if (read.slot < 0)
        return 0;
    double* const values[] = {&u, &v, &w};
    for (int axis = 0; axis < 3; ++axis)
        if (std::size_t(read.slot) < m_vectors[axis].size())
            if (const I_PlaneBase* plane = planeOf(m_vectors[axis][read.slot], z))
                *values[axis] = plane->GetPixelDouble(x, y);
    return read.code;
}

int C_VectorHelper::GetVectorActive(unsigned int x, unsigned int y, unsigned int z) const
{
    if (!Contains(x, y, z) || !m_frame->IsVectorEnabled(int(x), int(y), int(z)))
        return 0;
    const int active = m_frame->GetActiveChoice(int(x), int(y), int(z));
    // The stored choice is not limited to the choices the frame has. INT_MAX is returned as it is
    // because adding 1 would overflow.
    return active == INT_MAX ? INT_MAX : active + 1;
}

void C_VectorHelper::SetVector(unsigned int x, unsigned int y, unsigned int z, double u, double v, double w)
{
    SetVector(x, y, z, u, v, w, VECTOR_CHOICE_0);
}

void C_VectorHelper::SetVector(unsigned int x, unsigned int y, unsigned int z, double u, double v, double w,
                               E_VectorActive select)
{
    if (!Contains(x, y, z))
        return;
    const Detail::VectorWrite write = Detail::SelectForWriting(select, int(m_choices));
    // The flag is stored before the slot test because code 0 has no slot: it disables the point
    // and leaves its vector and stored choice as they were.
    m_frame->SetVectorEnabled(int(x), int(y), int(z), write.enabled);
    if (write.slot < 0)
        return;
    const double values[] = {u, v, w};
    for (int axis = 0; axis < 3; ++axis)
        if (std::size_t(write.slot) < m_vectors[axis].size())
            if (I_PlaneBase* plane = planeOf(m_vectors[axis][write.slot], z))
                plane->SetPixelDouble(x, y, values[axis]);
    // Stores the choice that goes with the slot just written. With two choices, code 4 writes slot
    // 1 and stores 1; with four, code 6 writes slot 3 and stores 5.
    if (I_PlaneBase* plane = planeOf(m_activeChoice, z))
        plane->SetPixelInt32(x, y, write.active);
}

void C_VectorHelper::SetVectorActive(unsigned int x, unsigned int y, unsigned int z, E_VectorActive select)
{
    const int ix = int(x), iy = int(y), iz = int(z);
    if (select == VECTOR_ACTIVE)
    {
        m_frame->SetVectorEnabled(ix, iy, iz, false);
        m_frame->SetActiveChoice(ix, iy, iz, 0);
        return;
    }
    // No clamping to the frame's choices happens here; GetVector does that when reading. On a
    // two-choice frame code 4 stores 3, which an enabled point later reads from slot 1.
    m_frame->SetActiveChoice(ix, iy, iz, int(select) - 1);
}

// Plane access.

namespace
{
const I_FrameVector* vectorFrameOf(const I_Buffer* buffer, unsigned int frameIndex)
{
    // The lookup answers null for a frame of another kind, which becomes an exception here; a null
    // buffer already throws inside it.
    const I_FrameVector* frame = Detail::VectorFrameOf(buffer, frameIndex);
    if (frame == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Frame %1 of the buffer is no vector frame.").arg(frameIndex));
    return frame;
}
} // namespace

C_VectorPlaneAccess::C_VectorPlaneAccess(const I_Buffer* buffer, unsigned int frameIndex, unsigned int z)
{
    Init(vectorFrameOf(buffer, frameIndex), z);
}

C_VectorPlaneAccess::C_VectorPlaneAccess(const I_FrameVector* frame, unsigned int z)
{
    Init(frame, z);
}

C_VectorPlaneAccess::~C_VectorPlaneAccess() = default;

void C_VectorPlaneAccess::Init(const I_FrameVector* frame, unsigned int z)
{
    // Passing true makes a peak ratio that is not float an error instead of leaving it out. If
    // binding throws, m_slice is left empty with sizes 0, so every point then counts as outside.
    Detail::BindVectorSlice(m_slice, frame, z, true);
}
} // namespace BufferApi
