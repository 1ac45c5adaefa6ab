// Registers the data objects that travel through Qt's meta-type system (queued signals,
// QVariant), once, when the library is loaded, in one fixed order. Each later kind of data
// object adds its rows here, in this order.

#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ProfileDataList.h"
#include "Core/DataObjects/RecordedImage.h"
#include "Core/DataObjects/Variant.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/XYPlotList.h"

#include <QMetaType>

#include <memory>

namespace DataObjects
{
namespace
{
bool RegisterMetaTypes()
{
    qRegisterMetaType<std::shared_ptr<Variant>>("std::shared_ptr<DataObjects::Variant>");
    qRegisterMetaType<std::shared_ptr<const Variant>>("std::shared_ptr<const DataObjects::Variant>");
    qRegisterMetaType<std::shared_ptr<const ImageBufferVariant>>(
        "std::shared_ptr<const DataObjects::ImageBufferVariant>");
    qRegisterMetaType<std::shared_ptr<ImageBufferVariant>>("std::shared_ptr<DataObjects::ImageBufferVariant>");
    qRegisterMetaType<std::shared_ptr<const ImageBufferVariant>>("DataObjects::ImageBufferVariant::ConstSPtr");
    qRegisterMetaType<std::shared_ptr<ImageVariant>>("DataObjects::ImageVariant::SPtr");
    qRegisterMetaType<std::shared_ptr<VectorField>>("DataObjects::VectorField::SPtr");
    qRegisterMetaType<std::shared_ptr<const VectorBuffer>>("DataObjects::VectorBuffer::ConstSPtr");
    qRegisterMetaType<std::shared_ptr<const VectorBuffer>>("std::shared_ptr<const DataObjects::VectorBuffer>");
    qRegisterMetaType<std::shared_ptr<RecordedImage>>("DataObjects::RecordedImage::SPtr");
    qRegisterMetaType<std::vector<std::shared_ptr<RecordedImage>>>("std::vector<DataObjects::RecordedImage::SPtr>");
    qRegisterMetaType<ProfileDataList>("DataObjects::ProfileDataList");
    // Under its own name only.
    qRegisterMetaType<std::shared_ptr<XYPlotList>>();
    qRegisterMetaType<GlobalAndFrameAttributes>("DataObjects::GlobalAndFrameAttributes");
    qRegisterMetaType<unsigned int>("uint32_t");
    return true;
}

[[maybe_unused]] const bool metaTypesRegistered = RegisterMetaTypes();
} // namespace
} // namespace DataObjects
