#pragma once

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/BufferStructureInformation.h"
#include "Core/DataObjects/CustomImageTag.h"

#include "Core/Common/DeviceData.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QMetaType>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace BufferApi
{
class I_Buffer;
}

namespace DataObjects
{
enum class AttributeScope : int
{
    None = 0,
    Global = 1,
    Frame = 2,
    //! The device-data entries kept in the global attributes.
    DeviceData = 3,
    //! The custom image tags kept in the global attributes.
    CustomImageTag = 4,
};

//! The metadata of a data object in one value: its global attributes, one container
//! per frame (or per element of a list object) and, for image and vector buffers, the
//! X, Y, Z and intensity scale of every frame (empty lists for other objects).
struct WEXBASE_EXPORT GlobalAndFrameAttributes
{
    AttributesContainer globalAttributes;
    std::vector<AttributesContainer> frameAttributes;
    std::vector<Hn::LinearScale> frameScalesX;
    std::vector<Hn::LinearScale> frameScalesY;
    std::vector<Hn::LinearScale> frameScalesZ;
    std::vector<Hn::LinearScale> frameScalesI;

    // Names are compared as Latin-1 bytes: a character beyond Latin-1 matches only "?".
    std::optional<Attribute> getGlobalAttribute(const QString& name) const;
    //! One element per frame, empty where the frame lacks the name.
    std::vector<std::optional<Attribute>> getFrameAttributes(const QString& name) const;
    //! The first device-data entry named by the text before the first " - " of the name.
    std::optional<RTE::DeviceDataT<double>> getDeviceData(const QString& name) const;
    std::optional<CustomImageTag> getCustomImageTag(const QString& name) const;
    bool contains(const QString& name, AttributeScope scope) const;
    bool contains(const std::string& name, AttributeScope scope) const;
};

WEXBASE_EXPORT std::vector<CustomImageTag> getCustomImageTags(const GlobalAndFrameAttributes& attributes);

//! Copies of the buffer's attributes and of each frame's attributes and scales, as a
//! view on the buffer reads them (numeric, scale and volume attributes of the buffer
//! model are left out, and so are typed scalars).
WEXBASE_EXPORT GlobalAndFrameAttributes GetBufferAttributes(const BufferApi::I_Buffer& buffer);

//! The frame count and the shape and kind of the first frame; a buffer without frames
//! gives frame count 0 and defaults otherwise.
WEXBASE_EXPORT BufferStructureInformation GetBufferStructureInformationForBuffer(const BufferApi::I_Buffer& buffer);
} // namespace DataObjects

Q_DECLARE_METATYPE(DataObjects::GlobalAndFrameAttributes)
