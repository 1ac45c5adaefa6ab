#include "Core/Sets/ImageBufferMemorySet.h"

#include "Core/Sets/ExtractPlaneFromBuffer.h"

#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferToBuffer.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageToBuffer.h"
#include "Core/DataObjects/ImageVolume.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"

#include <QFileInfo>
#include <QUuid>

namespace SetApi
{
ImageBufferMemorySet::ImageBufferMemorySet() : m_typeIdentifier(SET_TYPE_ID_IMAGE)
{
    CreateUniqueName();
}

ImageBufferMemorySet::~ImageBufferMemorySet() = default;

void ImageBufferMemorySet::CreateUniqueName()
{
    m_name = QUuid::createUuid().toString(QUuid::WithBraces);
}

void ImageBufferMemorySet::setName(const QString& name)
{
    m_name = name;
}

void ImageBufferMemorySet::setBuffer(Element buffer, unsigned int index)
{
    if (index >= m_elements.size())
        m_elements.resize(std::size_t(index) + 1);
    m_elements[index] = std::move(buffer);
}

QString ImageBufferMemorySet::GetTypeIdentifier() const
{
    return m_typeIdentifier;
}

QString ImageBufferMemorySet::GetPath() const
{
    return m_name;
}

QString ImageBufferMemorySet::GetTitle() const
{
    return QFileInfo(m_name).fileName();
}

bool ImageBufferMemorySet::IsOpen() const
{
    return true;
}

void ImageBufferMemorySet::StoreBuffer(const BufferApi::I_Buffer*, unsigned int)
{
    RTE_THROW(RTE::Exception, QStringLiteral("not implemented"));
}

void ImageBufferMemorySet::AppendBuffer(const BufferApi::I_Buffer*)
{
    RTE_THROW(RTE::Exception, QStringLiteral("not implemented"));
}

void ImageBufferMemorySet::removeItem(unsigned int)
{
    RTE_THROW(RTE::Exception, QStringLiteral("not implemented"));
}

bool ImageBufferMemorySet::supportsRemoveItem() const
{
    return false;
}

const DataObjects::ImageBufferVariant& ImageBufferMemorySet::element(unsigned int index) const
{
    if (index >= m_elements.size())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid set index"));
    if (!m_elements[index])
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Set index %1 holds no buffer").arg(index));
    return *m_elements[index];
}

std::unique_ptr<BufferApi::I_Buffer> ImageBufferMemorySet::LoadBuffer(unsigned int index) const
{
    return DataObjects::CreateBufferFromImageBuffer(element(index), true);
}

std::unique_ptr<DataObjects::Variant> ImageBufferMemorySet::load(unsigned int index) const
{
    return element(index).CreateCopy();
}

std::unique_ptr<DataObjects::ImageVariant> ImageBufferMemorySet::loadPlane(unsigned int index, unsigned int frame,
                                                                           unsigned int plane) const
{
    const DataObjects::ImageBufferVariant& buffer = element(index);
    if (frame >= buffer.getFrameCount())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame %1 does not exist (the buffer has %2 frames)")
                                               .arg(frame)
                                               .arg(buffer.getFrameCount()));
    if (plane >= buffer.getFrame(frame).GetDepth())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("z-plane does not exist"));
    return ExtractPlaneFromImageBufferVariant(buffer, frame, plane);
}

DataObjects::BufferStructureInformation ImageBufferMemorySet::GetBufferStructureInformation(unsigned int index) const
{
    const DataObjects::ImageBufferVariant& buffer = element(index);
    if (buffer.getFrameCount() == 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Set index %1 holds a buffer without frames").arg(index));
    const DataObjects::ImageVolumeVariant& frame = buffer.getFrame(0);
    DataObjects::BufferStructureInformation info;
    info.frameCount = buffer.getFrameCount();
    info.width = frame.GetWidth();
    info.height = frame.GetHeight();
    info.depth = frame.GetDepth();
    if (frame.GetDepth() > 0)
        info.dataType = DataObjects::GetImageDataType(frame.getPlane(0));
    info.isImage = true;
    info.isVector = false;
    info.is3Component = false;
    info.hasMask = true;
    return info;
}

DataObjects::GlobalAndFrameAttributes ImageBufferMemorySet::GetAttributes(unsigned int index) const
{
    // Per frame a copy of its attributes and its four scales; the global attributes copied.
    return element(index).getAllAttributes();
}

bool ImageBufferMemorySet::isEmpty() const
{
    return m_elements.empty();
}

unsigned int ImageBufferMemorySet::getSize() const
{
    return static_cast<unsigned int>(m_elements.size());
}

void ImageBufferMemorySet::GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const
{
    count = getSize();
    first = 0;
    last = count == 0 ? 0 : count - 1;
}

I_Set::E_SetType ImageBufferMemorySet::GetSetType() const
{
    return SET_TYPE_IMAGE;
}

void ImageBufferMemorySet::Close()
{
    m_elements.clear();
}
} // namespace SetApi
