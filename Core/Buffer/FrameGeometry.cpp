// Geometry and comparison of frames: copying rectangles and planes, extracting boxes,
// resizing, changing a component's type and equality.

#include "Core/Buffer/AttributeFactory.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameFactory.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneAccess.h"
#include "Core/Buffer/PlaneFactory.h"
#include "Core/Common/Exception.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>

namespace BufferApi
{
namespace
{
[[noreturn]] void throwReversedBounds()
{
    RTE_THROW(RTE::Exception, QStringLiteral("One of the lower end of the boundaries is larger than the upper end."));
}

[[noreturn]] void throwNoPlanes()
{
    RTE_THROW(RTE::Exception, QStringLiteral("There are no planes in this frame."));
}

//! The scale moved so that new coordinate 0 is old coordinate `start`.
Hn::LinearScale shifted(const Hn::LinearScale& scale, unsigned int start)
{
    // Only the offset moves: with factor 0.5 and offset 10, start 4 gives offset 12, the value old
    // coordinate 4 had.
    return Hn::LinearScale(scale.getFactor(), scale.getOffset() + scale.getFactor() * start, scale.getUnit(),
                           scale.getDescription());
}

//! A new plane of the component's kind, owned by the caller: like its first plane, or
//! from the factory.
I_PlaneBase* newPlaneFor(const C_Component& component, unsigned int sizeX, unsigned int sizeY)
{
    // Following plane 0 keeps the new plane consistent with its neighbours; the component's data
    // type decides only when there is no plane to follow.
    if (const I_PlaneBase* model = component.GetPlane(0))
        return Detail::CreatePlaneLike(*model, sizeX, sizeY);
    I_PlaneBase* plane =
        C_PlaneFactory::GetInstance()->CreatePlane(component.GetDataType(), C_PlaneBaseParam(sizeX, sizeY));
    if (plane == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Plane of of memory."));
    return plane;
}

//! Copies the box starting at (x0, y0) of slices zLow.. of the source component into the
//! planes of the target; box pixels outside the source read 0.
void copyBox(const C_Component& source, unsigned int x0, unsigned int y0, unsigned int zLow, C_Component& target)
{
    for (unsigned int k = 0; k < target.GetPlaneCount(); ++k)
    {
        // The sum is taken in 64 bits so that a large zLow cannot wrap back to a valid slice. With
        // zLow 3, a source of 5 planes and a target of 4, slices 3 and 4 are copied and the last
        // two target planes stay untouched, so the target must start out zero-filled.
        const I_PlaneBase* from =
            zLow + std::uint64_t(k) < source.GetPlaneCount() ? source.GetPlane(zLow + k) : nullptr;
        if (from != nullptr)
            Detail::CopyBoxChecked(*from, x0, y0, *target.GetPlane(k));
    }
}
} // namespace

// Copies a rectangle of one source slice into slice dstZ, component by component, pairing them by
// name. The corners are inclusive and may come in either order. A source rectangle that reaches
// outside the source is refused as a whole without an error, while one that is too large for this
// frame is cut at its right and lower edges.
void C_Frame::CopyRect(unsigned int dstX, unsigned int dstY, unsigned int dstZ, I_Frame* source, unsigned int x0,
                       unsigned int y0, unsigned int x1, unsigned int y1, unsigned int sourceZ)
{
    if (source == nullptr || dstX >= m_sizeX || dstY >= m_sizeY || dstZ >= m_sizeZ)
        return;
    const unsigned int xLow = std::min(x0, x1);
    const unsigned int xHigh = std::max(x0, x1);
    const unsigned int yLow = std::min(y0, y1);
    const unsigned int yHigh = std::max(y0, y1);
    if (xHigh >= source->GetSizeX() || yHigh >= source->GetSizeY() || sourceZ >= source->GetSizeZ())
        return;
    // In a frame 100 wide, dstX 90 leaves 10 columns; x0 = 20 and x1 = 5 span 16, so 10 are
    // copied. The checks above keep both the subtraction and the + 1 from wrapping.
    const unsigned int columns = std::min(m_sizeX - dstX, xHigh - xLow + 1);
    const unsigned int rows = std::min(m_sizeY - dstY, yHigh - yLow + 1);
    for (int i = 0; i < source->GetComponentCount(); ++i)
    {
        // Components that this frame lacks, or that have no plane at either slice, are skipped;
        // the others are still copied.
        C_Component* target = GetComponentClass(source->GetComponentName(i));
        const I_PlaneBase* from = source->GetComponentPlane(i, sourceZ);
        I_PlaneBase* to = target != nullptr ? target->GetPlane(dstZ) : nullptr;
        if (from == nullptr || to == nullptr)
            continue;
        // Planes hold the frame's size; the clip against their own size keeps foreign
        // or inconsistent planes from being read or written outside.
        if (xLow >= from->GetSizeX() || yLow >= from->GetSizeY() || dstX >= to->GetSizeX() || dstY >= to->GetSizeY())
            continue;
        // The differences are unsigned and rely on the test just above, which ensures that each
        // start lies inside its plane.
        const unsigned int w = std::min({columns, from->GetSizeX() - xLow, to->GetSizeX() - dstX});
        const unsigned int h = std::min({rows, from->GetSizeY() - yLow, to->GetSizeY() - dstY});
        Detail::CopyRect(*from, xLow, yLow, *to, dstX, dstY, w, h);
    }
}

void C_Frame::CopyPlane(unsigned int dstZ, I_Frame* source, unsigned int sourceZ)
{
    // An empty source must be caught here, because size - 1 would wrap to the largest unsigned
    // value.
    if (source == nullptr || source->GetSizeX() == 0 || source->GetSizeY() == 0)
        return;
    CopyRect(0, 0, dstZ, source, 0, 0, source->GetSizeX() - 1, source->GetSizeY() - 1, sourceZ);
}

// Makes a new frame, owned by the caller, from an inclusive box whose bounds may come in either
// order. The factory builds a frame of the same type in the box's size, then base data,
// attributes, shifted scales and components are filled in. The box may reach beyond this frame.
// Null means that the box is too large or that no suitable frame could be made.
I_Frame* C_Frame::ExtractFrame(unsigned int x0, unsigned int x1, unsigned int y0, unsigned int y1, unsigned int z0,
                               unsigned int z1, bool)
{
    const unsigned int xLow = std::min(x0, x1);
    const unsigned int yLow = std::min(y0, y1);
    const unsigned int zLow = std::min(z0, z1);
    // Counted in 64 bits: bounds 10 and 4 give 7, while 0 and 4294967295 give 4294967296, which no
    // longer fits a size and is turned down below.
    const std::uint64_t nx = std::uint64_t(std::max(x0, x1)) - xLow + 1;
    const std::uint64_t ny = std::uint64_t(std::max(y0, y1)) - yLow + 1;
    const std::uint64_t nz = std::uint64_t(std::max(z0, z1)) - zLow + 1;
    const std::uint64_t limit = std::numeric_limits<unsigned int>::max();
    if (nx > limit || ny > limit || nz > limit)
        return nullptr;

    // The frame describes itself, so the record already has the right dynamic type and data type
    // for the factory; only the sizes are replaced.
    std::unique_ptr<C_FrameBaseParam> record(GetFrameBaseParam());
    record->sizeX = static_cast<unsigned int>(nx);
    record->sizeY = static_cast<unsigned int>(ny);
    record->sizeZ = static_cast<unsigned int>(nz);
    std::unique_ptr<I_Frame> created(C_FrameFactory::GetInstance()->CreateFrame(GetFrameType(), *record));
    auto* frame = dynamic_cast<C_Frame*>(created.get());
    if (frame == nullptr)
        return nullptr;

    CopyBaseData(frame);
    frame->CopyAttributes(GetAttributes());
    // Set after CopyBaseData(), so that the scales moved to the box's origin are the ones that
    // remain.
    frame->SetScaleX(shifted(m_scaleX, xLow));
    frame->SetScaleY(shifted(m_scaleY, yLow));
    frame->SetScaleZ(shifted(m_scaleZ, zLow));

    for (std::size_t i = 0; i < m_components.size(); ++i)
    {
        C_Component& component = *m_components[i];
        C_Component* target = nullptr;
        if (&component == m_mask)
        {
            // The factory makes frames without mask; the new frame gets one of its own.
            if (frame->CreateMask())
                target = frame->m_mask;
        }
        else if (IsDataComponent(&component))
        {
            // The same index is tried first, and the name decides when the component found there
            // is called something else.
            target = frame->GetComponentClass(static_cast<int>(i));
            if (target != nullptr && target->GetName() != component.GetName())
                target = frame->GetComponentClass(component.GetName());
        }
        if (target == nullptr)
        {
            // Optional components (and data components the new frame lacks) are built anew,
            // one plane per slice of the box.
            auto copy = std::make_unique<C_Component>(component.GetName(), component.GetDataType());
            for (std::uint64_t k = 0; k < nz; ++k)
                copy->AddPlane(newPlaneFor(component, record->sizeX, record->sizeY));
            // The pointer is taken before release() passes the component to the new frame, since
            // it is still needed for the scale and the pixels.
            target = copy.get();
            frame->AddComponent(copy.release());
        }
        target->SetScale(component.GetScale());
        copyBox(component, xLow, yLow, zLow, *target);
    }
    // Comes after the last AddComponent(), so that the frame's component pointers are looked up in
    // the complete list.
    frame->FillComponentVariables();
    return created.release();
}

void C_Frame::Resize(I_Frame* model)
{
    if (model == nullptr)
        return;
    unsigned int x = 0;
    unsigned int y = 0;
    unsigned int z = 0;
    model->GetSize(x, y, z);
    Resize(x, y, z);
}

void C_Frame::Resize(unsigned int x, unsigned int y, unsigned int z)
{
    // Stands before the checks, so asking for the current size does nothing and never throws, even
    // for an empty frame.
    if (x == m_sizeX && y == m_sizeY && z == m_sizeZ)
        return;
    // Everything that can be refused is refused before the frame changes.
    if (z == 0)
        throwNoPlanes();
    for (const auto& component : m_components)
        if (component->GetPlaneCount() == 0)
            throwNoPlanes();
    // A size of 0 would turn into the bounds 0 to -1 in ResizeComponents(), hence the error for
    // reversed bounds.
    if (x == 0 || y == 0)
        throwReversedBounds();
    // The planes take their last index as an int, so the limit applies to x - 1: 2147483648 still
    // passes, with 2147483647 as its last index.
    if (x - 1 > unsigned(INT_MAX) || y - 1 > unsigned(INT_MAX))
        RTE_THROW(RTE::Exception, QStringLiteral("Not enough free memory available."));
    m_sizeX = x;
    m_sizeY = y;
    m_sizeZ = z;
    ResizeComponents(x, y, z);
}

// Brings each component to z planes of x by y. It needs x, y and z above 0 and at least one plane
// in each component, which Resize() checks beforehand. Going from 3 to 5 slices resizes three
// planes and adds two; going from 5 to 3 resizes the first three.
void C_Frame::ResizeComponents(unsigned int x, unsigned int y, unsigned int z)
{
    for (const auto& component : m_components)
    {
        const unsigned int kept = std::min(z, component->GetPlaneCount());
        for (unsigned int k = 0; k < kept; ++k)
            component->GetPlane(k)->Resize(0, int(x - 1), 0, int(y - 1));
        // The argument is an int, so a larger z is capped instead of turning negative.
        component->RemovePlaneRange(int(std::min<unsigned int>(z, INT_MAX)));
        // Plane 0 survives because z is at least 1, and it can serve as the model for the added
        // planes.
        while (component->GetPlaneCount() < z)
            component->AddPlane(Detail::CreatePlaneLike(*component->GetPlane(0), x, y));
    }
}

// Resizes to inclusive bounds given in the old coordinates, which may be negative or lie past the
// old end. With 3 planes, z0 = -1 and z1 = 2 give 4 slices: a new one first, then old planes 0, 1
// and 2.
void C_Frame::Resize(int x0, int x1, int y0, int y1, int z0, int z1)
{
    if (m_sizeZ == 0)
        RTE_THROW(RTE::Exception, QStringLiteral("Resize was called while the frame has no planes."));
    if (x1 < x0 || y1 < y0 || z1 < z0)
        throwReversedBounds();
    // In 64 bits even INT_MIN to INT_MAX can be counted; its 4294967296 elements are then refused
    // by the limit.
    const std::int64_t nx = std::int64_t(x1) - x0 + 1;
    const std::int64_t ny = std::int64_t(y1) - y0 + 1;
    const std::int64_t nz = std::int64_t(z1) - z0 + 1;
    const std::int64_t limit = std::numeric_limits<unsigned int>::max();
    if (nx > limit || ny > limit || nz > limit)
        RTE_THROW(RTE::Exception, QStringLiteral("Not enough free memory available."));
    const auto sizeX = static_cast<unsigned int>(nx);
    const auto sizeY = static_cast<unsigned int>(ny);
    const auto sizeZ = static_cast<unsigned int>(nz);

    // New plane lists: old planes z0.. kept (resized below), missing slices made now, so
    // that a failure to make one leaves the frame as it was.
    std::vector<std::vector<std::shared_ptr<I_PlaneBase>>> lists(m_components.size());
    for (std::size_t c = 0; c < m_components.size(); ++c)
    {
        const C_Component& component = *m_components[c];
        lists[c].reserve(sizeZ);
        for (std::int64_t k = 0; k < nz; ++k)
        {
            const std::int64_t old = z0 + k;
            if (old >= 0 && old < std::int64_t(component.GetPlaneCount()))
                lists[c].push_back(component.GetSharedPlane(static_cast<unsigned int>(old)));
            else
                lists[c].emplace_back(newPlaneFor(component, sizeX, sizeY));
        }
    }
    // Only the old planes are resized here, since new ones were already made in the final size.
    // The test needs the components' old plane counts, so the lists may be installed only after
    // this loop.
    for (std::size_t c = 0; c < m_components.size(); ++c)
    {
        for (std::int64_t k = 0; k < nz; ++k)
        {
            const std::int64_t old = z0 + k;
            if (old >= 0 && old < std::int64_t(m_components[c]->GetPlaneCount()))
                lists[c][k]->Resize(x0, x1, y0, y1);
        }
    }
    for (std::size_t c = 0; c < m_components.size(); ++c)
        m_components[c]->SetPlanes(std::move(lists[c]));
    m_sizeX = sizeX;
    m_sizeY = sizeY;
    m_sizeZ = sizeZ;
}

// Builds a replacement component of the new type and puts it at the same index. Pointers to the
// old component must be fetched again afterwards, as C_FrameImage does for m_pixel.
void C_Frame::ChangeComponentsDataType(const std::string& name, E_DataType type, bool keepValues)
{
    const int index = GetComponentIndex(name);
    if (!IsValidComponentIndex(index))
        RTE_THROW(RTE::Exception, QStringLiteral("Component does not exist."));
    const C_Component& old = *m_components[index];
    std::unique_ptr<C_Component> replacement(CreateComponent(type, old.GetName(), {}));
    // The scale belongs to the kept values: without keepValues neither it nor the pixels are
    // carried over.
    if (keepValues)
    {
        replacement->SetScale(old.GetScale());
        for (unsigned int k = 0; k < replacement->GetPlaneCount() && k < old.GetPlaneCount(); ++k)
        {
            const I_PlaneBase& from = *old.GetPlane(k);
            I_PlaneBase& to = *replacement->GetPlane(k);
            Detail::CopyRect(from, 0, 0, to, 0, 0, std::min({m_sizeX, from.GetSizeX(), to.GetSizeX()}),
                             std::min({m_sizeY, from.GetSizeY(), to.GetSizeY()}));
        }
    }
    // Must come last, because old refers to the component that is being replaced.
    ReplaceComponent(index, std::move(replacement));
}

// Cheap comparisons come first and the components last. Components are compared pairwise by index,
// so their order matters. A frame that is not a C_Frame is never equal.
bool C_Frame::operator==(const I_Frame& other) const
{
    const auto* frame = dynamic_cast<const C_Frame*>(&other);
    if (frame == nullptr)
        return false;
    if (m_name != frame->m_name || m_sizeX != frame->m_sizeX || m_sizeY != frame->m_sizeY || m_sizeZ != frame->m_sizeZ)
        return false;
    if (!CompareAttributeMaps(GetAttributes(), frame->GetAttributes()))
        return false;
    if (m_scaleX != frame->m_scaleX || m_scaleY != frame->m_scaleY || m_scaleZ != frame->m_scaleZ)
        return false;
    if (m_components.size() != frame->m_components.size())
        return false;
    for (std::size_t i = 0; i < m_components.size(); ++i)
        if (*m_components[i] != *frame->m_components[i])
            return false;
    return true;
}

bool C_Frame::operator!=(const I_Frame& other) const
{
    return !(*this == other);
}
} // namespace BufferApi
