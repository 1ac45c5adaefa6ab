/*
 * Holds the planes of one named component as shared handles and edits that list. A component is
 * either built together with its planes from a frame's size, possibly over memory the caller
 * supplies, or starts empty and is filled through AddPlane. Inserting and replacing check index
 * and pointer before they touch the list, while the range removals clip their arguments instead.
 * Since GetSharedPlane hands out the same handles, a plane taken out of the list lives on as long
 * as someone else holds it.
 */
#include "Core/Buffer/Component.h"

#include "Core/Buffer/Frame.h"
#include "Core/Buffer/IndexError.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneFactory.h"
#include "Core/Common/Exception.h"

#include <algorithm>

namespace BufferApi
{
namespace
{
const char* const componentFile = "C_Component";
const char* const planeIndexText = "Plane index was out of bounds.";

void checkPlane(const I_PlaneBase* plane)
{
    if (plane == nullptr)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("The plane must not be NULL."));
}
} // namespace

I_Component::~I_Component() = default;

C_Component::C_Component(const std::string& name, E_DataType type, I_Frame* frame, bool createPlanes,
                         const std::vector<void*>& planeMemory)
    : m_type(type), m_scale(1.0, 0.0, QStringLiteral("counts"), QString()), m_name(name)
{
    // This test precedes the early return, so the bare prefix is refused even when no planes are
    // wanted.
    if (name == "TS:")
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Empty scalar field names (\"TS:\") are not allowed."));
    if (frame == nullptr || !createPlanes)
        return;
    unsigned int sizeX = 0;
    unsigned int sizeY = 0;
    unsigned int sizeZ = 0;
    frame->GetSize(sizeX, sizeY, sizeZ);
    if (!planeMemory.empty() && planeMemory.size() != sizeZ)
        RTE_THROW(RTE::Exception, QStringLiteral("Not enough plane data memory defined for required number of planes"));
    // A component that cannot be made leaves all the given memory with the caller: the
    // planes made so far let go of it before they are destroyed.
    const auto giveUp = [&] {
        // The destructor does not run for a constructor that throws, so the planes have to be
        // detached from the caller's memory here.
        if (!planeMemory.empty())
            for (const auto& plane : m_planes)
                plane->ReleaseDataPointer();
        RemoveAllPlanes();
    };
    try
    {
        // With the room reserved, the push_back below cannot reallocate and so cannot throw once
        // `shared` owns the plane.
        m_planes.reserve(sizeZ);
        for (unsigned int z = 0; z < sizeZ; ++z)
        {
            const C_PlaneBaseParam param(sizeX, sizeY, planeMemory.empty() ? nullptr : planeMemory[z]);
            std::unique_ptr<I_PlaneBase> plane(C_PlaneFactory::GetInstance()->CreatePlane(type, param));
            if (plane == nullptr)
                RTE_THROW(RTE::Exception, QStringLiteral("Plane of of memory."));
            std::shared_ptr<I_PlaneBase> shared;
            try
            {
                // The shared_ptr allocates its control block here. If that fails, `plane` still
                // owns the object, which is not in m_planes yet and so is out of giveUp's reach;
                // the handler detaches its memory itself.
                shared = std::shared_ptr<I_PlaneBase>(std::move(plane));
            }
            catch (...)
            {
                if (!planeMemory.empty())
                    plane->ReleaseDataPointer();
                throw;
            }
            m_planes.push_back(std::move(shared));
        }
    }
    catch (...)
    {
        giveUp();
        throw;
    }
}

C_Component::C_Component(const std::string& name, E_DataType type)
    : m_type(type), m_scale(1.0, 0.0, QString(), QString()), m_name(name)
{
}

C_Component::C_Component(const C_Component& other)
    : I_Component(), m_type(other.m_type), m_scale(other.m_scale), m_name(other.m_name)
{
    CopyFrom(other);
}

C_Component& C_Component::operator=(const C_Component& other)
{
    // Without this test a self-assignment would append copies of the component's own planes and
    // double the list.
    if (this != &other)
    {
        m_type = other.m_type;
        m_name = other.m_name;
        m_scale = other.m_scale;
        CopyFrom(other);
    }
    return *this;
}

C_Component::~C_Component()
{
    RemoveAllPlanes();
}

void C_Component::CopyFrom(const C_Component& other)
{
    // Copies are made first, so that a failed copy leaves the component as it was.
    std::vector<std::shared_ptr<I_PlaneBase>> copies;
    copies.reserve(other.m_planes.size());
    for (const auto& plane : other.m_planes)
        copies.emplace_back(plane->CopyPlane(true));
    m_planes.insert(m_planes.end(), copies.begin(), copies.end());
}

void C_Component::CheckPlaneIndex(unsigned int index, unsigned int line) const
{
    if (index >= m_planes.size())
        RTE_THROW(RTE::Exception, IndexErrorMessage(planeIndexText, index, GetPlaneCount() - 1u, line, componentFile));
}

I_PlaneBase* C_Component::GetPlane(unsigned int index) const
{
    return index < m_planes.size() ? m_planes[index].get() : nullptr;
}

std::shared_ptr<I_PlaneBase> C_Component::GetSharedPlane(unsigned int index) const
{
    return index < m_planes.size() ? m_planes[index] : nullptr;
}

void C_Component::ReplacePlane(unsigned int index, std::shared_ptr<I_PlaneBase> plane)
{
    CheckPlaneIndex(index, __LINE__);
    if (!plane)
        RTE_THROW(RTE::Exception, QStringLiteral("New plane is invalid."));
    const I_PlaneBase& old = *m_planes[index];
    if (plane->GetSizeX() != old.GetSizeX() || plane->GetSizeY() != old.GetSizeY())
        RTE_THROW(RTE::Exception, QStringLiteral("Plane size is different."));
    if (plane->GetDataType() != old.GetDataType())
        RTE_THROW(RTE::Exception, QStringLiteral("Plane type is different."));
    m_planes[index] = std::move(plane);
}

void C_Component::AddPlane(I_PlaneBase* plane)
{
    checkPlane(plane);
    m_planes.emplace_back(plane);
}

unsigned int C_Component::InsertPlane(unsigned int index, I_PlaneBase* plane)
{
    // An index equal to the plane count is refused too, so this cannot append; an empty component
    // needs AddPlane or SetPlanes for its first plane.
    CheckPlaneIndex(index, __LINE__);
    checkPlane(plane);
    m_planes.emplace(m_planes.begin() + index, plane);
    return index;
}

void C_Component::InsertPlaneRange(unsigned int index, unsigned int count, I_PlaneBase* plane)
{
    CheckPlaneIndex(index, __LINE__);
    checkPlane(plane);
    // The new planes are made before anything is inserted; the given plane is taken
    // only when all of them could be made.
    std::vector<std::shared_ptr<I_PlaneBase>> run;
    run.reserve(std::max(count, 1u));
    // Starts at 1 because the given plane is the first of the run: a count of 3 makes two new
    // planes. The reserve above leaves room for it, so putting it in front needs no reallocation.
    for (unsigned int i = 1; i < count; ++i)
        run.emplace_back(plane->CreateNewPlane());
    run.insert(run.begin(), std::shared_ptr<I_PlaneBase>(plane));
    m_planes.insert(m_planes.begin() + index, run.begin(), run.end());
}

void C_Component::RemovePlane(unsigned int index)
{
    CheckPlaneIndex(index, __LINE__);
    m_planes.erase(m_planes.begin() + index);
}

void C_Component::RemovePlaneRange(int first)
{
    const long long count = static_cast<long long>(m_planes.size());
    if (first >= count)
        return;
    m_planes.erase(m_planes.begin() + std::max(first, 0), m_planes.end());
}

void C_Component::RemovePlaneRange(int first, int count)
{
    const long long planeCount = static_cast<long long>(m_planes.size());
    if (first >= planeCount)
        return;
    // A negative `first` moves the start to 0 without shortening the count: of five planes, first
    // -2 with count 3 removes planes 0 to 2, and first 3 with count 10 removes the last two.
    const long long start = std::max(first, 0);
    const long long removed = std::min<long long>(planeCount - start, count);
    // A zero or negative count ends here and removes nothing.
    if (removed <= 0)
        return;
    m_planes.erase(m_planes.begin() + start, m_planes.begin() + start + removed);
}

void C_Component::RemoveAllPlanes()
{
    for (auto& plane : m_planes)
        plane.reset();
    m_planes.clear();
}

C_Component* C_Component::CopyComponent(bool full) const
{
    if (full)
        return new C_Component(*this);
    // The unique_ptr frees the half-made copy if CopyPlane throws; the caller becomes the owner
    // only at release(). The two-argument constructor sets the default scale, hence the SetScale
    // after the loop.
    auto copy = std::make_unique<C_Component>(m_name, m_type);
    for (const auto& plane : m_planes)
        copy->AddPlane(plane->CopyPlane(false));
    copy->SetScale(m_scale);
    return copy.release();
}

bool C_Component::operator==(const C_Component& other) const
{
    // Comparing the counts first keeps the index loop within both lists.
    if (m_type != other.m_type || m_name != other.m_name || m_planes.size() != other.m_planes.size())
        return false;
    for (std::size_t i = 0; i < m_planes.size(); ++i)
        if (!(*m_planes[i] == *other.m_planes[i]))
            return false;
    return true;
}
} // namespace BufferApi
