#pragma once

// Remembers the layout of the first image a buffer stream writer stores and refuses every
// image that does not fit it (and a first image whose frames disagree with each other),
// before any of that image's data is written.

#include "Core/Buffer/DataType.h"
#include "Core/Common/WexbaseExport.h"

#include <QList>
#include <QSize>
#include <QStringList>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace BufferApi
{
class I_Buffer;
}

namespace DataObjects
{
class ImageBufferVariant;
class RecordedImage;
} // namespace DataObjects

namespace SetApi::Private
{
//! A plain value: a caller may check against a copy and keep it only when the image is
//! accepted. Every refusal is RTE::VerificationFailed.
class WEXBASE_EXPORT CheckBufferConsistence
{
public:
    void Check(const BufferApi::I_Buffer* buffer);
    void Check(const DataObjects::ImageBufferVariant& buffer);
    void Check(const DataObjects::RecordedImage& image);

private:
    QList<QSize> m_recordedFrameSizes;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_frameSizes;
    BufferApi::E_DataType m_dataType = BufferApi::DT_UNKNOWN;
    bool m_hasMask = false;
    std::vector<std::string> m_typedScalarNames;
    QStringList m_scalarFieldNames;
    std::map<std::string, int> m_scalarTypes;
};
} // namespace SetApi::Private
