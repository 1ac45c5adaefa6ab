/*
 * Holds vector volumes, one per frame, together with global attributes, and carries copying,
 * assignment and arithmetic through to the volumes frame by frame. The volumes sit behind shared
 * pointers: building a buffer from a list of volumes shares them with the caller, while copying a
 * buffer duplicates them. A buffer with a volume that does not own its data is a view, and
 * assigning to it writes into the existing volumes instead of replacing them. Arithmetic with
 * another buffer or an image checks the frames concerned before it changes the first one.
 */
#include "Core/DataObjects/VectorBuffer.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/ScalarFields.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace DataObjects
{
namespace
{
void ThrowEmpty()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Size of VectorBuffer must be > 0"));
}

bool SameSize(const Math::Size3T<unsigned int>& a, const Math::Size3T<unsigned int>& b)
{
    return a.width == b.width && a.height == b.height && a.depth == b.depth;
}

QStringList SortedLastPlaneFieldNames(const VectorVolume& volume)
{
    // The last plane stands for the whole volume, which must have at least one plane. Sorting
    // makes the order in which fields were added irrelevant: "a", "b" agrees with "b", "a".
    QStringList names = volume.getPlane(volume.GetDepth() - 1).GetScalarFields().GetNames();
    names.sort(Qt::CaseSensitive);
    return names;
}

//! The agreement of the volumes of one buffer; the first difference in this order wins.
void ThrowExceptionIfNotConsistent(const VectorBuffer::Volumes& volumes)
{
    // Must come first, because the first volume is the reference for the comparisons below.
    if (volumes.empty())
        ThrowEmpty();
    const VectorVolume& first = *volumes.front();
    const QStringList firstNames = SortedLastPlaneFieldNames(first);
    // Comparing each volume with the first is enough for all of them to agree with one another. A
    // single volume has nothing to compare and passes.
    for (std::size_t i = 1; i < volumes.size(); ++i)
    {
        const VectorVolume& volume = *volumes[i];
        if (!SameSize(volume.GetSize(), first.GetSize()))
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("volumes have different sizes."));
        if (volume.GetGridX() != first.GetGridX())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("planes have different grids in x."));
        if (volume.GetGridY() != first.GetGridY())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("planes have different grids in y."));
        if (volume.GetGridZ() != first.GetGridZ())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("planes have different grids in z."));
        if (volume.GetChoicesCount() != first.GetChoicesCount())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("planes have different choices counts."));
        if (volume.HasVz() != first.HasVz())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("planes must have same HasVz-state."));
        if (SortedLastPlaneFieldNames(volume) != firstNames)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("scalar field names are different."));
    }
}

void RegisterMetaTypeOnce()
{
    // The static local runs the registration once, on the first call, even when several threads
    // build buffers at the same time.
    static const int registered = qRegisterMetaType<VectorBuffer::ConstSPtr>();
    (void)registered;
}

// Replaces a missing store by an empty one, because the attribute methods dereference
// m_globalAttributes without a null check.
std::unique_ptr<Attributes> StoreOrNew(std::unique_ptr<Attributes> store)
{
    if (!store)
        return std::make_unique<AttributesContainer>();
    return store;
}

// Wraps each field in a volume of its own, so three fields become three frames and not one volume
// of three planes.
VectorBuffer::Volumes OneVolumePerField(const VectorBuffer::Fields& fields)
{
    VectorBuffer::Volumes volumes;
    volumes.reserve(fields.size());
    for (const auto& field : fields)
        volumes.push_back(std::make_shared<VectorVolume>(field));
    return volumes;
}

} // namespace

// The constructors that take existing volumes or fields end here. Only the pointers are copied, so
// later changes to a volume show both in the buffer and with the caller. An empty list is refused
// with or without the consistency check.
VectorBuffer::VectorBuffer(const Volumes& volumes, std::unique_ptr<Attributes> globalAttributes, bool checked)
    : m_volumes(volumes), m_globalAttributes(StoreOrNew(std::move(globalAttributes)))
{
    RegisterMetaTypeOnce();
    if (checked)
        ThrowExceptionIfNotConsistent(m_volumes);
    else if (m_volumes.empty())
        ThrowEmpty();
}

VectorBuffer::VectorBuffer(const Volumes& volumes, std::unique_ptr<Attributes> globalAttributes)
    : VectorBuffer(volumes, std::move(globalAttributes), true)
{
}

VectorBuffer::VectorBuffer(const Volumes& volumes, const AttributesContainer& globalAttributes)
    : VectorBuffer(volumes, std::make_unique<AttributesContainer>(globalAttributes), true)
{
}

VectorBuffer::VectorBuffer(const Volumes& volumes) : VectorBuffer(volumes, std::unique_ptr<Attributes>(), true) {}

VectorBuffer::VectorBuffer(std::shared_ptr<VectorVolume> volume) : VectorBuffer(Volumes{std::move(volume)}) {}

VectorBuffer::VectorBuffer(VectorVolume&& volume) : VectorBuffer(std::make_shared<VectorVolume>(std::move(volume))) {}

VectorBuffer::VectorBuffer(const Fields& fields) : VectorBuffer(OneVolumePerField(fields)) {}

VectorBuffer::VectorBuffer(std::shared_ptr<VectorField> field)
    : VectorBuffer(std::make_shared<VectorVolume>(std::move(field)))
{
}

// The volumes are all built from the same arguments and therefore agree, so the consistency check
// is not needed; only a frame count of zero has to be refused.
VectorBuffer::VectorBuffer(const Math::Size3T<unsigned int>& size, unsigned int frameCount, unsigned int gridX,
                           unsigned int gridY, unsigned int gridZ, bool hasVz, unsigned int choices)
    : m_globalAttributes(std::make_unique<AttributesContainer>())
{
    if (frameCount == 0)
        ThrowEmpty();
    m_volumes.reserve(frameCount);
    for (unsigned int i = 0; i < frameCount; ++i)
        m_volumes.push_back(std::make_shared<VectorVolume>(size, gridX, gridY, gridZ, hasVz, choices));
}

VectorBuffer::VectorBuffer(unsigned int width, unsigned int height, unsigned int depth, unsigned int frameCount,
                           unsigned int gridX, unsigned int gridY, unsigned int gridZ, bool hasVz, unsigned int choices)
    : VectorBuffer(Math::Size3T<unsigned int>(width, height, depth), frameCount, gridX, gridY, gridZ, hasVz, choices)
{
}

VectorBuffer VectorBuffer::CreateWithDifferentVolumeSizes(const Volumes& volumes,
                                                          std::unique_ptr<Attributes> globalAttributes)
{
    // Passing false drops the whole comparison, not just that of the sizes: grids, choice counts,
    // Vz state and scalar field names may differ between the frames as well.
    return VectorBuffer(volumes, std::move(globalAttributes), false);
}

// Duplicates each volume, so the copy shares no volume object with the source. The destruction
// callback is not taken over and stays with the source alone.
VectorBuffer::VectorBuffer(const VectorBuffer& other)
    : Variant(other), m_globalAttributes(std::make_unique<AttributesContainer>(other.GetGlobalAttributes()))
{
    m_volumes.reserve(other.m_volumes.size());
    for (const auto& volume : other.m_volumes)
        m_volumes.push_back(std::make_shared<VectorVolume>(*volume));
}

// The exchange leaves the source without volumes and without callback, so the callback runs once,
// for the new owner. The source also loses its attribute store; after that it can be destroyed or
// be the target of a move assignment, but its attributes must not be accessed.
VectorBuffer::VectorBuffer(VectorBuffer&& other) noexcept
    : Variant(other), m_volumes(std::exchange(other.m_volumes, Volumes())),
      m_globalAttributes(std::move(other.m_globalAttributes)),
      m_destructionCallback(std::exchange(other.m_destructionCallback, DestructionCallback()))
{
}

VectorBuffer::~VectorBuffer()
{
    // The members are destroyed after this body, so the callback still sees the volumes and
    // attributes. It must not throw, because an exception leaving a destructor ends the program.
    if (m_destructionCallback)
        m_destructionCallback(*this);
}

VectorBuffer& VectorBuffer::operator=(const VectorBuffer& other)
{
    if (&other == this)
        return *this;
    // An owning buffer may take any number of frames: with two frames of its own and five in the
    // source it ends with five. Its volume pointers are replaced, so others who hold the old
    // volumes keep the old data.
    if (HasOwnerShip())
    {
        // The new volumes are complete before the old ones are let go.
        Volumes copies;
        copies.reserve(other.m_volumes.size());
        for (const auto& volume : other.m_volumes)
            copies.push_back(std::make_shared<VectorVolume>(*volume));
        SetGlobalAttributes(other.GetGlobalAttributes());
        m_volumes.swap(copies);
        return *this;
    }
    // A view keeps its volumes; every one is checked before the first is written.
    if (m_volumes.size() != other.m_volumes.size())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Buffers have different number of frames"));
    for (std::size_t i = 0; i < m_volumes.size(); ++i)
        m_volumes[i]->CheckAssignmentFrom(*other.m_volumes[i]);
    // Assigns through the pointers, so whoever shares these volumes sees the new values.
    for (std::size_t i = 0; i < m_volumes.size(); ++i)
        *m_volumes[i] = *other.m_volumes[i];
    SetGlobalAttributes(other.GetGlobalAttributes());
    return *this;
}

VectorBuffer& VectorBuffer::operator=(VectorBuffer&& other)
{
    if (&other == this)
        return *this;
    // Swapping would detach a view from the data it refers to, so the contents are copied instead
    // and the source keeps its own. The const cast selects the copy assignment; without it this
    // operator would call itself without end.
    if (!HasOwnerShip())
        return *this = std::as_const(other);
    // The callback writes the grids of its volumes back into the buffer they view, so it
    // goes where they go.
    m_volumes.swap(other.m_volumes);
    // The source receives the previous state of this buffer, so the old volumes and their callback
    // live until the source is destroyed or changed.
    std::swap(m_globalAttributes, other.m_globalAttributes);
    std::swap(m_destructionCallback, other.m_destructionCallback);
    return *this;
}

void VectorBuffer::SetDestructionCallback(const DestructionCallback& callback)
{
    m_destructionCallback = callback;
}

// One volume without ownership is enough to make the whole buffer a view. A buffer emptied by a
// move has no volumes and counts as owning, which lets a move assignment fill it again.
bool VectorBuffer::HasOwnerShip() const
{
    for (const auto& volume : m_volumes)
        if (!volume->HasOwnerShip())
            return false;
    return true;
}

void VectorBuffer::SetVectorField(unsigned int frame, unsigned int z, const VectorField& field)
{
    // The reference leads into the stored volume, so the copy below changes the frame in place.
    // The grids must match first, which keeps this plane in step with the rest of its buffer.
    VectorField& plane = GetVectorField(frame, z);
    if (field.GetGridX() != plane.GetGridX())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Grid sizes differ."));
    if (field.GetGridY() != plane.GetGridY())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Grid sizes differ."));
    plane.DeepCopyFrom(field);
}

// Worth asking for buffers made by CreateWithDifferentVolumeSizes, where the frames may differ in
// size. A single frame gives true.
bool VectorBuffer::AllFramesHaveSameSize() const
{
    for (std::size_t i = 1; i < m_volumes.size(); ++i)
        if (!SameSize(m_volumes[i]->GetSize(), m_volumes.front()->GetSize()))
            return false;
    return true;
}

void VectorBuffer::AddScalarField(const QString& name, BufferApi::E_DataType type)
{
    AddScalarField(name, type, Hn::LinearScale(1.0, 0.0, QString(), QString()));
}

void VectorBuffer::AddScalarField(const QString& name, BufferApi::E_DataType type, const Hn::LinearScale& scale)
{
    // A scalar field has one of the image pixel types; anything else is refused before any plane changes.
    Private::visitElementType(
        type, []<typename>() {}, [] { RTE_THROW(RTE::Exception, QStringLiteral("Unsupported scalar data type")); });
    // Each plane of each frame gets a field of its own, six for two frames of depth three. The
    // names thus stay equal across the frames, and the last plane remains representative for the
    // consistency check.
    for (const auto& volume : m_volumes)
        for (unsigned int z = 0; z < volume->GetDepth(); ++z)
            volume->getPlane(z).GetScalarFields().Add(type, name, nullptr)->SetScaleI(scale);
}

void VectorBuffer::SetGlobalAttributes(const Attributes& attributes)
{
    // Given its own store, the method would otherwise clear the attributes before copying them.
    if (&attributes == m_globalAttributes.get())
        return;
    m_globalAttributes->clear();
    m_globalAttributes->addAttributes(attributes, true);
}

GlobalAndFrameAttributes VectorBuffer::getAttributes() const
{
    GlobalAndFrameAttributes all;
    all.globalAttributes = AttributesContainer(GetGlobalAttributes());
    all.frameAttributes.reserve(m_volumes.size());
    for (const auto& volume : m_volumes)
        all.frameAttributes.emplace_back(volume->GetAttributes());
    return all;
}

GlobalAndFrameAttributes VectorBuffer::getAllAttributes() const
{
    // The scales are appended in frame order, so index i in each of the four lists belongs to the
    // same frame as frameAttributes[i].
    GlobalAndFrameAttributes all = getAttributes();
    for (const auto& volume : m_volumes)
    {
        all.frameScalesX.push_back(volume->GetScaleX());
        all.frameScalesY.push_back(volume->GetScaleY());
        all.frameScalesZ.push_back(volume->GetScaleZ());
        all.frameScalesI.push_back(volume->GetScaleI());
    }
    return all;
}

void VectorBuffer::setAllAttributes(const GlobalAndFrameAttributes& all)
{
    SetGlobalAttributes(all.globalAttributes);
    // The shorter side decides: with five frames and three attribute sets, frames 0 to 2 are set
    // and frames 3 and 4 keep what they have.
    const std::size_t count = std::min(m_volumes.size(), all.frameAttributes.size());
    for (std::size_t i = 0; i < count; ++i)
        m_volumes[i]->SetAttributes(all.frameAttributes[i]);
}

QString VectorBuffer::getTypeIdentifier() const
{
    return TypeIdentifier::VectorBuffer;
}

std::unique_ptr<Variant> VectorBuffer::createCopy() const
{
    return std::make_unique<VectorBuffer>(*this);
}

void VectorBuffer::CheckArithmeticWith(const VectorBuffer& other) const
{
    // Buffers must have the same number of frames, unlike an image, whose surplus or lacking
    // frames are tolerated.
    if (m_volumes.size() != other.m_volumes.size())
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Arithmetic operations on VectorBuffer  don't allow different sizes."));
    for (std::size_t i = 0; i < m_volumes.size(); ++i)
        m_volumes[i]->CheckArithmeticWith(*other.m_volumes[i]);
}

void VectorBuffer::CheckArithmeticWith(const ImageBufferVariant& image) const
{
    // Must be the same count as in the operators taking an image, so that each frame they change
    // has been checked here.
    const unsigned int count = std::min(getFrameCount(), image.getFrameCount());
    for (unsigned int i = 0; i < count; ++i)
        m_volumes[i]->CheckArithmeticWith(image.getFrame(i));
}

VectorBuffer& VectorBuffer::operator+=(const VectorBuffer& other)
{
    // Checks all the frames before the first is changed, so a mismatch in the last frame does not
    // leave a half-added buffer.
    CheckArithmeticWith(other);
    for (std::size_t i = 0; i < m_volumes.size(); ++i)
        *m_volumes[i] += *other.m_volumes[i];
    return *this;
}

VectorBuffer& VectorBuffer::operator-=(const VectorBuffer& other)
{
    CheckArithmeticWith(other);
    for (std::size_t i = 0; i < m_volumes.size(); ++i)
        *m_volumes[i] -= *other.m_volumes[i];
    return *this;
}

VectorBuffer& VectorBuffer::operator*=(float factor)
{
    for (const auto& volume : m_volumes)
        *volume *= factor;
    return *this;
}

VectorBuffer& VectorBuffer::operator/=(float divisor)
{
    for (const auto& volume : m_volumes)
        *volume /= divisor;
    return *this;
}

VectorBuffer& VectorBuffer::operator*=(const ImageBufferVariant& image)
{
    CheckArithmeticWith(image);
    // Frames without a counterpart in the image stay as they are: four frames times an image of
    // one frame change frame 0 only.
    const unsigned int count = std::min(getFrameCount(), image.getFrameCount());
    for (unsigned int i = 0; i < count; ++i)
        *m_volumes[i] *= image.getFrame(i);
    return *this;
}

VectorBuffer& VectorBuffer::operator/=(const ImageBufferVariant& image)
{
    CheckArithmeticWith(image);
    const unsigned int count = std::min(getFrameCount(), image.getFrameCount());
    for (unsigned int i = 0; i < count; ++i)
        *m_volumes[i] /= image.getFrame(i);
    return *this;
}

VectorBuffer operator+(const VectorBuffer& left, const VectorBuffer& right)
{
    // Works on a full copy, so neither operand changes; an incompatible right side raises the
    // error of the compound operator.
    VectorBuffer result(left);
    result += right;
    return result;
}

VectorBuffer operator-(const VectorBuffer& left, const VectorBuffer& right)
{
    VectorBuffer result(left);
    result -= right;
    return result;
}

VectorBuffer operator*(const VectorBuffer& buffer, float factor)
{
    VectorBuffer result(buffer);
    result *= factor;
    return result;
}

VectorBuffer operator/(const VectorBuffer& buffer, float divisor)
{
    VectorBuffer result(buffer);
    result /= divisor;
    return result;
}

VectorBuffer operator*(const VectorBuffer& buffer, const ImageBufferVariant& image)
{
    // The result has the frame count of the buffer even when the image has fewer; the remaining
    // frames are plain copies.
    VectorBuffer result(buffer);
    result *= image;
    return result;
}

VectorBuffer operator/(const VectorBuffer& buffer, const ImageBufferVariant& image)
{
    VectorBuffer result(buffer);
    // Follows the same frame rule as the product: frames beyond the end of the image are returned
    // undivided.
    result /= image;
    return result;
}
} // namespace DataObjects
