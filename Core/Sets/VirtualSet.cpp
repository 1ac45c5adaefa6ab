/*
 * Reads single buffers picked from other sets as if they formed one set. The constructor admits
 * only the identifiers in a small table, and AppendSetAndIndex admits only members of a fitting
 * type, so the reading methods need no type checks of their own. Each read turns the virtual index
 * into a member set and an index there through element, lets the member do the work and then adds
 * attributes telling where the data came from. Members are not written to; settings and buffers
 * cannot be stored here.
 */
#include "Core/Sets/VirtualSet.h"

#include "Core/Sets/SetFileDesc.h"
#include "Core/Sets/SetTypeIdentifierTools.h"
#include "Core/Sets/SourceSetTools.h"
#include "Core/Sets/Tools.h"

#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/Variant.h"

#include "Core/Buffer/Buffer.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SettingsDocument.h"

#include <QFileInfo>

#include <array>
#include <utility>

namespace SetApi
{
namespace
{
// Ties an accepted identifier to the set type reported for it. A new kind of virtual set needs an
// entry in the table below.
struct TypeOfIdentifier
{
    // Holds the address of the constant, not a copy of its text, so filling the table does not
    // depend on the constant being constructed already.
    const QString* identifier;
    I_Set::E_SetType type;
};

// Recording virtual sets carry the recording flag alone, not the value native recordings
// are created with.
const std::array<TypeOfIdentifier, 4> virtualSetTypes = {{
    {&SET_TYPE_ID_RECORDING, I_Set::SET_TYPE_RECORDING_FLAG},
    {&SET_TYPE_ID_IMAGE, I_Set::SET_TYPE_IMAGE},
    {&SET_TYPE_ID_VECTOR, I_Set::SET_TYPE_VECTOR},
    {&SET_TYPE_ID_PLOT, I_Set::SET_TYPE_PLOT},
}};

//! The global attributes of an image, vector or RGB image buffer; null for other objects.
DataObjects::Attributes* globalAttributesOf(DataObjects::Variant& object)
{
    // The three buffer classes are tried one by one because each has its own GetGlobalAttributes.
    if (auto* images = dynamic_cast<DataObjects::ImageBufferVariant*>(&object))
        return &images->GetGlobalAttributes();
    if (auto* vectors = dynamic_cast<DataObjects::VectorBuffer*>(&object))
        return &vectors->GetGlobalAttributes();
    if (auto* rgb = dynamic_cast<DataObjects::RGBImageBuffer*>(&object))
        return &rgb->GetGlobalAttributes();
    // Not an error: load then returns the object without added attributes.
    return nullptr;
}

// Returns a pointer into the static table, which stays valid, or null if the text does not match
// exactly. The constructor uses null to reject an identifier.
const TypeOfIdentifier* findType(const QString& identifier)
{
    for (const TypeOfIdentifier& entry : virtualSetTypes)
        if (*entry.identifier == identifier)
            return &entry;
    return nullptr;
}
} // namespace

C_VirtualSet::C_VirtualSet(const QString& typeIdentifier, const QString& path)
    : m_typeIdentifier(typeIdentifier), m_path(path)
{
    // GetSetType relies on this check, as it dereferences the result of findType without a test.
    if (findType(typeIdentifier) == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Unsupported set type identifier!"));
}

C_VirtualSet::~C_VirtualSet() = default;

void C_VirtualSet::AppendSetAndIndex(std::shared_ptr<I_Set> set, unsigned int index)
{
    // Has to precede the type check, which already calls the set.
    RTE_NOT_NULL(set);
    if (!isValidSetType(set->GetTypeIdentifier()))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Wrong set type!"));
    // Reached only after both checks, so a refused set leaves the list untouched. The same pair
    // may be added again and then gets a virtual index of its own.
    m_elements.push_back(Private::S_VirtualSetElement{std::move(set), index});
}

bool C_VirtualSet::isValidSetType(const QString& identifier) const
{
    // Image and recording sets mix freely in both directions; a vector or plot set falls through
    // to the exact comparison, so a vector set refuses image members.
    if (isImageLikeSetType(m_typeIdentifier))
        return isImageLikeSetType(identifier);
    return identifier == m_typeIdentifier;
}

// There is no way back to false, and buffers loaded earlier are not changed.
void C_VirtualSet::createMultiSetAsSingleSetAttributes()
{
    m_multiSetAsSingleSet = true;
}

bool C_VirtualSet::isIndexValid(unsigned int index) const
{
    // Checks the position in this list only. With three elements 2 is valid and 3 is not, whatever
    // the size of the member sets.
    return index < static_cast<unsigned int>(m_elements.size());
}

// Every indexed read passes through here, which keeps the range check in one place. The reference
// is good only until the next append, which may move the elements.
const Private::S_VirtualSetElement& C_VirtualSet::element(unsigned int index) const
{
    if (!isIndexValid(index))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid index!"));
    return m_elements[index];
}

QString C_VirtualSet::GetTypeIdentifier() const
{
    return m_typeIdentifier;
}

QString C_VirtualSet::GetPath() const
{
    return m_path;
}

QString C_VirtualSet::GetTitle() const
{
    // The extension stays: "data/Run1.set" gives "Run1.set". A path that ends in a slash gives an
    // empty title.
    return QFileInfo(m_path).fileName();
}

bool C_VirtualSet::IsOpen() const
{
    return true;
}

void C_VirtualSet::StoreBuffer(const BufferApi::I_Buffer*, unsigned int)
{
    RTE_THROW(RTE::Exception, QStringLiteral("Virtual sets can not be stored!"));
}

void C_VirtualSet::AppendBuffer(const BufferApi::I_Buffer*)
{
    RTE_THROW(RTE::Exception, QStringLiteral("A buffer can not be appended to a virtual set!"));
}

// Two indices are at work. If element 2 is buffer 7 of set B, LoadBuffer(2) reads B at 7, then
// records this path with 2 as the current set and B's path with 7 as the source.
std::unique_ptr<BufferApi::I_Buffer> C_VirtualSet::LoadBuffer(unsigned int index) const
{
    const Private::S_VirtualSetElement& source = element(index);
    std::unique_ptr<BufferApi::I_Buffer> buffer = source.set->LoadBuffer(source.index);
    if (!buffer)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Unable to load buffer!"));
    // Takes the virtual index, not source.index, so that the recorded path and index together lead
    // back to this set.
    AssignCurrentSetAttributes(*buffer, m_path, index, GetTypeIdentifier());
    const SetFileDesc sourceFile(source.set->GetPath(), source.index);
    AssignSourceSetAttributes(*buffer, sourceFile);
    if (m_multiSetAsSingleSet)
        AssignMultiSetAsSingleSetAttributes(*buffer, sourceFile);
    return buffer;
}

// Follows the same steps as LoadBuffer, but on data objects; a change to the recorded attributes
// has to be made in both, and in loadPlane and GetAttributes.
std::unique_ptr<DataObjects::Variant> C_VirtualSet::load(unsigned int index) const
{
    // The member reads its own data object: converting the loaded buffer would lose what
    // the buffer model does not carry into data objects (array attributes, for one).
    const Private::S_VirtualSetElement& source = element(index);
    std::unique_ptr<DataObjects::Variant> object = source.set->load(source.index);
    if (!object)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Unable to load buffer!"));
    if (DataObjects::Attributes* attributes = globalAttributesOf(*object))
    {
        AssignCurrentSetAttributes(*attributes, m_path, index, GetTypeIdentifier());
        AssignSourceSetAttributes(*attributes, SetFileDesc(source.set->GetPath(), source.index));
    }
    return object;
}

// Only the buffer index is translated; frame and plane go to the member as given, and it is the
// member that judges their range.
std::unique_ptr<DataObjects::ImageVariant> C_VirtualSet::loadPlane(unsigned int index, unsigned int frame,
                                                                   unsigned int plane) const
{
    const Private::S_VirtualSetElement& source = element(index);
    std::unique_ptr<DataObjects::ImageVariant> image = source.set->loadPlane(source.index, frame, plane);
    if (!image)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Unable to load buffer!"));
    AssignCurrentSetAttributes(image->GetAttributes(), m_path, index, GetTypeIdentifier());
    AssignSourceSetAttributes(image->GetAttributes(), SetFileDesc(source.set->GetPath(), source.index));
    return image;
}

DataObjects::BufferStructureInformation C_VirtualSet::GetBufferStructureInformation(unsigned int index) const
{
    const Private::S_VirtualSetElement& source = element(index);
    return source.set->GetBufferStructureInformation(source.index);
}

DataObjects::GlobalAndFrameAttributes C_VirtualSet::GetAttributes(unsigned int index) const
{
    const Private::S_VirtualSetElement& source = element(index);
    // A local copy is extended, and only its global part; the frame attributes are passed on as
    // the member gave them.
    DataObjects::GlobalAndFrameAttributes attributes = source.set->GetAttributes(source.index);
    AssignCurrentSetAttributes(attributes.globalAttributes, m_path, index, GetTypeIdentifier());
    AssignSourceSetAttributes(attributes.globalAttributes, SetFileDesc(source.set->GetPath(), source.index));
    return attributes;
}

bool C_VirtualSet::isEmpty() const
{
    // Counts elements, not their content: one appended pair makes the set non-empty even if its
    // member has no buffers.
    return m_elements.empty();
}

unsigned int C_VirtualSet::getSize() const
{
    return static_cast<unsigned int>(m_elements.size());
}

void C_VirtualSet::GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const
{
    count = getSize();
    first = 0;
    last = count - 1u;
}

I_Set::E_SetType C_VirtualSet::GetSetType() const
{
    // Needs no null test, because the constructor let only identifiers from the table through and
    // m_typeIdentifier is not changed afterwards.
    return findType(m_typeIdentifier)->type;
}

bool C_VirtualSet::IsVirtualDataSet() const
{
    return true;
}

void C_VirtualSet::writeSettings(E_SettingsType, const Storage::Settings&, const QString&, bool) {}

std::unique_ptr<Storage::SettingsDocument> C_VirtualSet::readSettings(E_SettingsType, const QString&) const
{
    RTE_THROW(RTE::Exception, QStringLiteral("It is not possible to read settings from the set."));
}

// Matches readSettings, which throws for every kind and context; asking here first avoids the
// exception.
bool C_VirtualSet::hasSettings(E_SettingsType, const QString&) const
{
    return false;
}

// Reading still works afterwards, since the elements are kept and IsOpen stays true.
void C_VirtualSet::Close() {}
} // namespace SetApi
