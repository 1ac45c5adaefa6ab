/*
 * Keeps elements in numbered memory slots and serves them either as buffers or as data objects.
 * Storing or appending copies the caller's value into one form of a slot and drops the other;
 * getBuffer and getVariant make the missing form when it is first asked for and keep it, so even
 * const reads can change m_slots. LoadBuffer, load and loadPlane build on these two and hand out
 * copies, whereas getBuffer shares the slot's own buffer. The attributes that tell which set and
 * index an element came from are written into the loaded result and not into the slot.
 */
#include "Core/Sets/MemorySet.h"

#include "Core/Sets/SetFileDesc.h"
#include "Core/Sets/SourceSetTools.h"
#include "Core/Sets/Tools.h"

#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/DataObjectFromBuffer.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferToBuffer.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/RGBImage.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/RGBImageConversion.h"
#include "Core/DataObjects/Variant.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferToBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"

#include <QFileInfo>
#include <QUuid>

#include <algorithm>

namespace SetApi
{
namespace
{
const QString MinimalVersion = QStringLiteral("0.0");

//! An RGB image buffer whose frames are copies of the source's, not shared with it.
std::unique_ptr<DataObjects::RGBImageBuffer> independentCopy(const DataObjects::RGBImageBuffer& source)
{
    std::vector<DataObjects::RGBImage> frames;
    // Reserving first keeps the vector from moving frames already copied while it grows.
    frames.reserve(source.getFrameCount());
    for (unsigned int f = 0; f < source.getFrameCount(); ++f)
        frames.push_back(source.getFrame(f));
    return std::make_unique<DataObjects::RGBImageBuffer>(std::move(frames), source.GetGlobalAttributes());
}

//! A deep copy of a buffer owned by the caller; a null source is refused by the copy.
std::unique_ptr<BufferApi::I_Buffer> copyOf(const BufferApi::I_Buffer* source)
{
    std::unique_ptr<BufferApi::I_Buffer> copy(BufferApi::CreateBuffer());
    copy->CopyBuffer(source);
    return copy;
}

// Guards both directions: StoreBuffer and AppendBuffer call it before they touch the slots, and
// LoadBuffer calls it on what getBuffer returned, so loading an empty slot ends with this same
// message.
void requireBuffer(const BufferApi::I_Buffer* buffer)
{
    if (buffer == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Source buffer must not be NULL."));
}
} // namespace

const std::vector<QString> MemorySet::SupportedSetTypeIdentifiers = {
    SET_TYPE_ID_IMAGE,   SET_TYPE_ID_RECORDING,   SET_TYPE_ID_VECTOR, SET_TYPE_ID_PLOT,
    SET_TYPE_ID_XY_PLOT, SET_TYPE_ID_STRAIN_PLOT, SET_TYPE_ID_RGB,    SET_TYPE_ID_OBJECT3D,
};

MemorySet::MemorySet(const QString& typeIdentifier) : MemorySet({}, typeIdentifier) {}

MemorySet::MemorySet(std::vector<std::shared_ptr<BufferApi::I_Buffer>> buffers, const QString& typeIdentifier)
    : m_typeIdentifier(typeIdentifier)
{
    m_slots.reserve(buffers.size());
    // The vector was taken by value, so its pointers can be moved out. A null pointer in it
    // becomes an empty slot and still takes up an index.
    for (std::shared_ptr<BufferApi::I_Buffer>& buffer : buffers)
        m_slots.push_back(Data{std::move(buffer), nullptr});
    // The check can follow the filling: an exception here destroys the members built so far, which
    // releases the set's references to the buffers.
    if (!IsSetTypeIdentifierSupported(typeIdentifier))
        RTE_THROW(RTE::InvalidArgumentError, QString{});
    CreateUniqueName();
}

MemorySet::~MemorySet() = default;

void MemorySet::CreateUniqueName()
{
    // The braced form is text that isMemorySet(const QString&) parses back into a UUID. After
    // SetName with other text that overload answers false, while the overload taking a set still
    // answers true.
    m_name = QUuid::createUuid().toString(QUuid::WithBraces);
}

void MemorySet::SetName(const QString& name)
{
    m_name = name;
}

bool MemorySet::IsSetTypeIdentifierSupported(const QString& typeIdentifier) const
{
    // The comparison is exact, including upper and lower case.
    return std::find(SupportedSetTypeIdentifiers.begin(), SupportedSetTypeIdentifiers.end(), typeIdentifier) !=
           SupportedSetTypeIdentifiers.end();
}

QString MemorySet::GetTypeIdentifier() const
{
    return m_typeIdentifier;
}

QString MemorySet::GetPath() const
{
    return m_name;
}

QString MemorySet::GetTitle() const
{
    // Takes the part after the last slash. A generated name has none, so title and path are then
    // equal; a name set to "a/b" has the title "b".
    return QFileInfo(m_name).fileName();
}

bool MemorySet::IsOpen() const
{
    return true;
}

void MemorySet::checkIndex(unsigned int index) const
{
    // Reading, removing and clearing an element go through this check, and on a set without slots
    // it refuses any index. StoreBuffer and store don't call it, because they grow the list
    // instead.
    if (index >= m_slots.size())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid set index"));
}

void MemorySet::StoreBuffer(const BufferApi::I_Buffer* buffer, unsigned int index)
{
    requireBuffer(buffer);
    // Copying comes before the resize, so a copy that throws leaves the set as it was. It also
    // makes it harmless to pass the buffer that this slot already holds, since that one is
    // released only by the assignment below.
    std::shared_ptr<BufferApi::I_Buffer> copy = copyOf(buffer);
    // Storing at index 5 in a set of 2 slots makes the size 6 and leaves slots 2 to 4 empty. The
    // index is widened before 1 is added, so that the largest unsigned int doesn't wrap to a size
    // of 0.
    if (index >= m_slots.size())
        m_slots.resize(std::size_t(index) + 1);
    // Replacing the whole slot also drops a data object made from the former buffer, which
    // getVariant would otherwise go on serving.
    m_slots[index] = Data{std::move(copy), nullptr};
    notifyStoreBuffer(index);
}

void MemorySet::AppendBuffer(const BufferApi::I_Buffer* buffer)
{
    requireBuffer(buffer);
    m_slots.push_back(Data{copyOf(buffer), nullptr});
    notifyStoreBuffer(static_cast<unsigned int>(m_slots.size() - 1));
}

std::unique_ptr<BufferApi::I_Buffer> MemorySet::LoadBuffer(unsigned int index) const
{
    const std::shared_ptr<BufferApi::I_Buffer> slotBuffer = getBuffer(index);
    requireBuffer(slotBuffer.get());
    // The attributes below go into this copy, so the slot's buffer, which others may share, stays
    // unmarked.
    std::unique_ptr<BufferApi::I_Buffer> buffer = copyOf(slotBuffer.get());
    AssignCurrentSetAttributes(*buffer, GetPath(), index, GetTypeIdentifier());
    if (!m_deprecatedProfile)
        BufferApi::C_BufferAttributes(buffer.get()).SetString(Attr::headerMinimalVersion, MinimalVersion);
    return buffer;
}

void MemorySet::store(const DataObjects::Variant& object, unsigned int index)
{
    // Copied first for the same reason as in StoreBuffer: a failing copy must not leave a grown
    // list behind.
    std::shared_ptr<DataObjects::Variant> copy = createCopyOfVariant(object);
    if (index >= m_slots.size())
        m_slots.resize(std::size_t(index) + 1);
    m_slots[index] = Data{nullptr, std::move(copy)};
    notifyStoreBuffer(index);
}

void MemorySet::append(const DataObjects::Variant& object)
{
    m_slots.push_back(Data{nullptr, createCopyOfVariant(object)});
    notifyStoreBuffer(static_cast<unsigned int>(m_slots.size() - 1));
}

std::unique_ptr<DataObjects::Variant> MemorySet::load(unsigned int index) const
{
    std::unique_ptr<DataObjects::Variant> object = getVariant(index);
    // An empty slot gives null here, where LoadBuffer throws.
    if (!object)
        return nullptr;
    // Only these three kinds have their global attributes marked with the set and index; an object
    // of another kind is returned without them.
    DataObjects::Attributes* global = nullptr;
    if (auto* image = dynamic_cast<DataObjects::ImageBufferVariant*>(object.get()))
        global = &image->GetGlobalAttributes();
    else if (auto* vector = dynamic_cast<DataObjects::VectorBuffer*>(object.get()))
        global = &vector->GetGlobalAttributes();
    else if (auto* rgb = dynamic_cast<DataObjects::RGBImageBuffer*>(object.get()))
        global = &rgb->GetGlobalAttributes();
    if (global != nullptr)
        assignCurrentSetAttributes(*global, index);
    return object;
}

std::unique_ptr<DataObjects::ImageVariant> MemorySet::loadPlane(unsigned int index, unsigned int frame,
                                                                unsigned int plane) const
{
    // This is a temporary copy of the slot's object, and the image, volume and plane below are
    // reached through it. The plane therefore has to be copied out before the function returns and
    // the temporary is destroyed.
    const std::unique_ptr<DataObjects::Variant> object = getVariant(index);
    const auto* image = dynamic_cast<const DataObjects::ImageBufferVariant*>(object.get());
    // Null stands for an empty slot as well as for an object that is no image buffer; a frame or
    // plane out of range throws instead. With 3 frames, frame 2 is the last one accepted.
    if (image == nullptr)
        return nullptr;
    if (frame >= image->getFrameCount())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame %1 does not exist (the buffer has %2 frames)")
                                               .arg(frame)
                                               .arg(image->getFrameCount()));
    const DataObjects::ImageVolumeVariant& volume = image->getFrame(frame);
    if (plane >= volume.GetDepth())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("z-plane does not exist"));
    return volume.getPlane(plane).CreateCopy();
}

DataObjects::BufferStructureInformation MemorySet::GetBufferStructureInformation(unsigned int index) const
{
    // For a slot that holds only a data object this converts it and keeps the buffer, so asking
    // for the structure can be as costly as a first LoadBuffer.
    const std::shared_ptr<BufferApi::I_Buffer> buffer = getBuffer(index);
    if (!buffer)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Set index %1 holds no buffer").arg(index));
    DataObjects::BufferStructureInformation info = DataObjects::GetBufferStructureInformationForBuffer(*buffer);
    info.planeAddressable = true;
    return info;
}

DataObjects::GlobalAndFrameAttributes MemorySet::GetAttributes(unsigned int index) const
{
    checkIndex(index);
    const Data& slot = m_slots[index];
    DataObjects::GlobalAndFrameAttributes attributes;
    // The data object is asked first and nothing is converted. An object that is neither an image
    // buffer nor a vector buffer contributes no attributes of its own, and the result then holds
    // just those added at the end.
    if (slot.variant)
    {
        if (dynamic_cast<const DataObjects::ImageBufferVariant*>(slot.variant.get()) != nullptr ||
            dynamic_cast<const DataObjects::VectorBuffer*>(slot.variant.get()) != nullptr)
            attributes = slot.variant->getAllAttributes();
    }
    else if (slot.buffer)
    {
        attributes = DataObjects::GetBufferAttributes(*slot.buffer);
    }
    else
    {
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Set index %1 holds no buffer").arg(index));
    }
    assignCurrentSetAttributes(attributes.globalAttributes, index);
    return attributes;
}

bool MemorySet::isEmpty() const
{
    return m_slots.empty();
}

unsigned int MemorySet::getSize() const
{
    return static_cast<unsigned int>(m_slots.size());
}

void MemorySet::GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const
{
    // Four slots give 4, 0, 3. An empty set gives 0, 0, 0, whose first and last equal those of a
    // set with one slot, so callers must look at the count.
    count = getSize();
    first = 0;
    last = count == 0 ? 0 : count - 1;
}

void MemorySet::SetSourceName(const QString& sourceSetPath)
{
    m_sourceName = sourceSetPath;
}

QString MemorySet::GetSourceSet() const
{
    return m_sourceName;
}

I_Set::E_SetType MemorySet::GetSetType() const
{
    // Several identifiers share one set type, so the identifier can't be derived back from it.
    // SET_TYPE_ID_RGB and SET_TYPE_ID_OBJECT3D match no branch and end at SET_TYPE_NONE.
    if (m_typeIdentifier == SET_TYPE_ID_IMAGE || m_typeIdentifier == SET_TYPE_ID_RECORDING)
        return SET_TYPE_IMAGE;
    if (m_typeIdentifier == SET_TYPE_ID_VECTOR)
        return SET_TYPE_VECTOR;
    if (m_typeIdentifier == SET_TYPE_ID_PLOT || m_typeIdentifier == SET_TYPE_ID_STRAIN_PLOT)
        return SET_TYPE_PLOT;
    if (m_typeIdentifier == SET_TYPE_ID_XY_PLOT)
        return static_cast<E_SetType>(0x8000);
    return SET_TYPE_NONE;
}

bool MemorySet::supportsRemoveItem() const
{
    return true;
}

void MemorySet::removeItem(unsigned int index)
{
    checkIndex(index);
    // Later slots move down by one, so a caller removing several indices should go from the
    // highest to the lowest.
    m_slots.erase(m_slots.begin() + index);
    notifyDataOrSizeChanged();
}

void MemorySet::removeItemRange(unsigned int first, unsigned int last)
{
    if (m_slots.empty())
        return;
    // Relies on the return above: on an empty list the subtraction would wrap.
    const unsigned int lastIndex = static_cast<unsigned int>(m_slots.size() - 1);
    // With 4 slots, the range 2 to 9 becomes 2 to 3 and removes two slots; 7 to 9 becomes 3 to 3
    // and removes the last one; 3 to 1 stays reversed and throws.
    first = std::min(first, lastIndex);
    last = std::min(last, lastIndex);
    if (first > last)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid set index"));
    m_slots.erase(m_slots.begin() + first, m_slots.begin() + last + 1);
    notifyDataOrSizeChanged();
}

void MemorySet::Close() {}

std::shared_ptr<BufferApi::I_Buffer> MemorySet::getBuffer(unsigned int index) const
{
    checkIndex(index);
    Data& slot = m_slots[index];
    // A kind without buffer form leaves the buffer null, so the conversion is tried again at the
    // next request.
    if (!slot.buffer && slot.variant)
        slot.buffer = createBufferFromVariant(*slot.variant);
    return slot.buffer;
}

std::unique_ptr<DataObjects::Variant> MemorySet::getVariant(unsigned int index) const
{
    checkIndex(index);
    Data& slot = m_slots[index];
    if (!slot.variant)
    {
        if (!slot.buffer)
            return nullptr;
        slot.variant = createVariantFromBuffer(*slot.buffer);
    }
    return createCopyOfVariant(*slot.variant);
}

std::unique_ptr<BufferApi::I_Buffer> MemorySet::createBufferFromVariant(const DataObjects::Variant& object) const
{
    // The identifier selects the conversion and the cast to a reference confirms it: an object
    // whose class doesn't match its identifier throws std::bad_cast.
    const QString type = object.getTypeIdentifier();
    if (type == DataObjects::TypeIdentifier::ImageBufferVariant)
        return DataObjects::CreateBufferFromImageBuffer(dynamic_cast<const DataObjects::ImageBufferVariant&>(object),
                                                        true);
    if (type == DataObjects::TypeIdentifier::RGBImageBuffer)
        return DataObjects::createRGB32BufferFromRGBImageBuffer(
            dynamic_cast<const DataObjects::RGBImageBuffer&>(object));
    if (type == DataObjects::TypeIdentifier::VectorBuffer)
        return DataObjects::CreateBufferFromVectorBuffer(dynamic_cast<const DataObjects::VectorBuffer&>(object), true);
    return nullptr;
}

std::unique_ptr<DataObjects::Variant> MemorySet::createVariantFromBuffer(const BufferApi::I_Buffer& buffer) const
{
    // The conversion takes ownership of the buffer it is given, so it gets a copy and the slot
    // keeps its own.
    return DataObjects::GetDataObjectFromBuffer(copyOf(&buffer));
}

std::unique_ptr<DataObjects::Variant> MemorySet::createCopyOfVariant(const DataObjects::Variant& object) const
{
    const QString type = object.getTypeIdentifier();
    if (type == DataObjects::TypeIdentifier::ImageBufferVariant)
        return dynamic_cast<const DataObjects::ImageBufferVariant&>(object).CreateCopy();
    if (type == DataObjects::TypeIdentifier::VectorBuffer)
        return std::make_unique<DataObjects::VectorBuffer>(dynamic_cast<const DataObjects::VectorBuffer&>(object));
    if (type == DataObjects::TypeIdentifier::RGBImageBuffer)
        return independentCopy(dynamic_cast<const DataObjects::RGBImageBuffer&>(object));
    // Every other kind copies itself.
    return object.createCopy();
}

void MemorySet::assignCurrentSetAttributes(DataObjects::Attributes& attributes, unsigned int index) const
{
    AssignCurrentSetAttributes(attributes, GetPath(), index, GetTypeIdentifier());
    if (!m_deprecatedProfile)
        attributes.setValue<QString>(Attr::headerMinimalVersion, MinimalVersion);
}

void MemorySet::setSourceSet(unsigned int index, const SetFileDesc& source)
{
    checkIndex(index);
    Data& slot = m_slots[index];
    // Both forms are marked when both are there, because getBuffer and getVariant serve what the
    // slot holds without comparing the two. An empty slot is left as it is, without an error.
    if (slot.buffer)
        AssignSourceSetAttributes(*slot.buffer, source);
    if (slot.variant)
        AssignSourceSetAttributes(*slot.variant, source);
}

void MemorySet::clearElement(unsigned int index)
{
    checkIndex(index);
    // The slot stays as an empty one, so the size and the other indices don't change, unlike after
    // removeItem. A buffer obtained earlier from getBuffer lives on with its holder.
    m_slots[index] = Data{};
}

void MemorySet::clear()
{
    m_slots.clear();
}

void MemorySet::supportDeprecatedProfileImageBuffer()
{
    // Affects later loads and GetAttributes calls, which then leave out the minimal version; no
    // method here switches it back.
    m_deprecatedProfile = true;
}

bool isMemorySet(const I_Set& set)
{
    return dynamic_cast<const MemorySet*>(&set) != nullptr;
}

bool isMemorySet(const QString& name)
{
    // Text that can't be parsed yields the null UUID. Only the form of the name is tested, not
    // whether a set of that name exists.
    const QUuid uuid = QUuid::fromString(name);
    return !uuid.isNull();
}
} // namespace SetApi
