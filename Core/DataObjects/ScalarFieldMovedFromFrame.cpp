/*
 * Turns the typed scalars of a frame that is being given up into scalar fields that take over the
 * plane memory. The work runs in two passes: CheckScalarFieldsToMove walks the components and
 * collects the names that pass its checks, then MoveScalarFieldFromFrame builds one field per name
 * and adds it to the collection. CheckedPlane serves both passes, so a field requested singly by
 * name meets the same lookup errors. The frame travels through the layers as an rvalue but stays a
 * live object, and its components are still read after their memory has been taken.
 */
#include "Core/DataObjects/ScalarFieldMovedFromFrame.h"

#include "Core/Buffer/Component.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/ImageDataFromBuffer.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/ScalarFieldsOnFrame.h"

#include <vector>

namespace DataObjects
{
namespace
{
// Marks a component as a typed scalar. Callers pass names without it, so the component "TS:Height"
// is addressed as "Height".
const std::string prefix = "TS:";

//! The plane `plane` of the typed scalar `name`, checked as far as taking it over needs:
//! the component, the plane index and the element type.
BufferApi::I_PlaneBase& CheckedPlane(const BufferApi::I_Frame& frame, const std::string& name, unsigned int plane)
{
    const BufferApi::I_Component* component = frame.GetComponent(prefix + name);
    if (component == nullptr)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("No scalar field of name '%1' found.").arg(QString::fromLatin1(name)));
    BufferApi::I_PlaneBase* planeObject = component->GetPlane(plane);
    if (planeObject == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid plane index %1").arg(plane));
    const BufferApi::E_DataType type = planeObject->GetDataType();
    // Used only for its choice of branch: a supported element type runs the empty lambda, while
    // any other type runs the second one, which throws.
    Private::visitElementType(
        type, []<typename>() {},
        [type] {
            if (type == BufferApi::DT_RGB)
                RTE_THROW(RTE::Exception, QStringLiteral("RGB scalar field is not supported."));
            RTE_THROW(RTE::Exception, QStringLiteral("Scalar field has unsupported data type"));
        });
    return *planeObject;
}
} // namespace

namespace Private
{
template <typename T>
ScalarFieldMovedFromFrame<T>::ScalarFieldMovedFromFrame(BufferApi::I_Frame&& frame, const std::string& name,
                                                        unsigned int plane)
{
    // std::move is only a cast that selects the overload taking the memory over; the frame object
    // itself can still be used on the next line.
    this->m_data = std::make_shared<ImageData<T>>(GetImageDataFromTypedScalarT<T>(std::move(frame), name, plane));
    // A new LinearScale is built from the component's scale, so later changes to the field's scale
    // do not reach the frame. The component has to exist here, which GetScalarFields makes sure of
    // before it constructs the field.
    this->m_scale = std::make_shared<Hn::LinearScale>(frame.GetComponent(prefix + name)->GetScale());
}

template <typename T>
ScalarFieldMovedFromFrame<T>::~ScalarFieldMovedFromFrame() = default;

std::unique_ptr<ScalarFieldVariant> GetScalarFields(BufferApi::I_Frame&& frame, const std::string& name,
                                                    unsigned int plane)
{
    // CheckedPlane finishes before the field is built, so a bad name, plane index or type throws
    // while the memory is still in the frame. It also leaves the last lambda without a case to
    // handle.
    return visitElementType(
        CheckedPlane(frame, name, plane).GetDataType(),
        [&]<typename T>() -> std::unique_ptr<ScalarFieldVariant> {
            return std::make_unique<ScalarFieldMovedFromFrame<T>>(std::move(frame), name, plane);
        },
        [] {});
}

std::vector<std::string> CheckScalarFieldsToMove(const ScalarFields& fields, const BufferApi::I_Frame& frame,
                                                 unsigned int plane)
{
    std::vector<std::string> names;
    const ScalarFields::Size size = fields.GetSizeOfScalarFields();
    // Null when the collection does not live on a frame; the comparison of element types further
    // down is then skipped.
    const auto* onFrame = dynamic_cast<const Private::ScalarFieldsOnFrame*>(&fields);
    for (int i = 0; i < frame.GetComponentCount(); ++i)
    {
        const std::string componentName = frame.GetComponent(i)->GetName();
        // A name shorter than the prefix compares unequal too, so a component called "TS" is
        // passed over and the substr below stays in range.
        if (componentName.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string name = componentName.substr(prefix.size());
        // A component named exactly "TS:" ends up here and refuses the whole move.
        if (name.empty())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Empty scalar field names are not allowed."));
        BufferApi::I_PlaneBase& planeObject = CheckedPlane(frame, name, plane);
        if (planeObject.GetSizeX() != size.width || planeObject.GetSizeY() != size.height)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Source scalar field has wrong size."));
        // A plane taken over before has nothing left to give.
        if (planeObject.GetDataPointer() == nullptr)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("data-pointer is null"));
        // A collection on a frame copies into a typed scalar it already has, of its type.
        const QString fieldName = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
        if (onFrame != nullptr && onFrame->Contains(fieldName) &&
            onFrame->Get(fieldName)->GetDataType() != planeObject.GetDataType())
            ThrowBadScalarFieldCast();
        names.push_back(name);
    }
    return names;
}
} // namespace Private

// The loop hands over the same frame again and again, and each round takes one plane's memory.
// With no typed scalar in the frame the list is empty and the collection stays unchanged.
void MoveScalarFieldFromFrame(ScalarFields& fields, BufferApi::I_Frame&& frame, unsigned int plane)
{
    // Every typed scalar is checked before the first plane gives its memory up.
    for (const std::string& name : Private::CheckScalarFieldsToMove(fields, frame, plane))
        fields.Add(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                   Private::GetScalarFields(std::move(frame), name, plane));
}

std::unique_ptr<ScalarFields> GetScalarFields(BufferApi::I_Frame&& frame, unsigned int plane)
{
    // The collection gets the frame's size, against which the planes are then checked. If the move
    // throws, the unique pointer releases the collection.
    auto fields = std::make_unique<ScalarFields>(frame.GetSizeX(), frame.GetSizeY());
    MoveScalarFieldFromFrame(*fields, std::move(frame), plane);
    return fields;
}

// The member definitions stand in this source file, so each element type needs an instantiation
// here to match the header's extern template line; a new type has to be added in both places.
#define WEX_INSTANTIATE_MOVED_FIELD(T) template class Private::ScalarFieldMovedFromFrame<T>;
WEX_INSTANTIATE_MOVED_FIELD(unsigned char)
WEX_INSTANTIATE_MOVED_FIELD(unsigned short)
WEX_INSTANTIATE_MOVED_FIELD(unsigned int)
WEX_INSTANTIATE_MOVED_FIELD(int)
WEX_INSTANTIATE_MOVED_FIELD(float)
WEX_INSTANTIATE_MOVED_FIELD(double)
#undef WEX_INSTANTIATE_MOVED_FIELD
} // namespace DataObjects
