#include "Core/Sets/VectorBufferMemorySet.h"

#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferToBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"

#include <QFileInfo>
#include <QUuid>

namespace SetApi
{
VectorBufferMemorySet::VectorBufferMemorySet() : m_typeIdentifier(SET_TYPE_ID_VECTOR)
{
    CreateUniqueName();
}

VectorBufferMemorySet::~VectorBufferMemorySet() = default;

void VectorBufferMemorySet::CreateUniqueName()
{
    m_name = QUuid::createUuid().toString(QUuid::WithBraces);
}

void VectorBufferMemorySet::setName(const QString& name)
{
    m_name = name;
}

void VectorBufferMemorySet::setBuffer(Element buffer, unsigned int index)
{
    if (index >= m_elements.size())
        m_elements.resize(std::size_t(index) + 1);
    m_elements[index] = std::move(buffer);
}

QString VectorBufferMemorySet::GetTypeIdentifier() const
{
    return m_typeIdentifier;
}

QString VectorBufferMemorySet::GetPath() const
{
    return m_name;
}

QString VectorBufferMemorySet::GetTitle() const
{
    return QFileInfo(m_name).fileName();
}

bool VectorBufferMemorySet::IsOpen() const
{
    return true;
}

void VectorBufferMemorySet::StoreBuffer(const BufferApi::I_Buffer*, unsigned int)
{
    RTE_THROW(RTE::Exception, QStringLiteral("not implemented"));
}

void VectorBufferMemorySet::AppendBuffer(const BufferApi::I_Buffer*)
{
    RTE_THROW(RTE::Exception, QStringLiteral("not implemented"));
}

void VectorBufferMemorySet::removeItem(unsigned int)
{
    RTE_THROW(RTE::Exception, QStringLiteral("not implemented"));
}

bool VectorBufferMemorySet::supportsRemoveItem() const
{
    return false;
}

const DataObjects::VectorBuffer& VectorBufferMemorySet::element(unsigned int index) const
{
    if (index >= m_elements.size())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid set index"));
    if (!m_elements[index])
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Set index %1 holds no buffer").arg(index));
    return *m_elements[index];
}

std::unique_ptr<BufferApi::I_Buffer> VectorBufferMemorySet::LoadBuffer(unsigned int index) const
{
    return DataObjects::CreateBufferFromVectorBuffer(element(index), true);
}

std::unique_ptr<DataObjects::Variant> VectorBufferMemorySet::load(unsigned int index) const
{
    return std::make_unique<DataObjects::VectorBuffer>(element(index));
}

DataObjects::BufferStructureInformation VectorBufferMemorySet::GetBufferStructureInformation(unsigned int index) const
{
    const DataObjects::VectorBuffer& buffer = element(index);
    if (buffer.getFrameCount() == 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Set index %1 holds a buffer without frames").arg(index));
    const DataObjects::VectorVolume& frame = buffer.getFrame(0);
    DataObjects::BufferStructureInformation info;
    info.frameCount = buffer.getFrameCount();
    info.width = frame.GetWidth();
    info.height = frame.GetHeight();
    info.depth = frame.GetDepth();
    info.dataType = BufferApi::DT_FLOAT;
    info.isImage = false;
    info.isVector = true;
    info.is3Component = frame.HasVz();
    info.hasMask = true;
    return info;
}

DataObjects::GlobalAndFrameAttributes VectorBufferMemorySet::GetAttributes(unsigned int index) const
{
    // Per frame a copy of its attributes and its four scales; the global attributes copied.
    return element(index).getAllAttributes();
}

bool VectorBufferMemorySet::isEmpty() const
{
    return m_elements.empty();
}

unsigned int VectorBufferMemorySet::getSize() const
{
    return static_cast<unsigned int>(m_elements.size());
}

void VectorBufferMemorySet::GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const
{
    count = getSize();
    first = 0;
    last = count == 0 ? 0 : count - 1;
}

I_Set::E_SetType VectorBufferMemorySet::GetSetType() const
{
    return SET_TYPE_VECTOR;
}

void VectorBufferMemorySet::Close()
{
    m_elements.clear();
}
} // namespace SetApi
