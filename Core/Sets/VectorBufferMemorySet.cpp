/*
 * Presents vector buffers held in memory as a set. Every read fetches its buffer through element()
 * and builds a new object from it, which the caller then owns; the structure query only describes
 * the buffer.
 */
#include "Core/Sets/VectorBufferMemorySet.h"

#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferToBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"

namespace SetApi
{
VectorBufferMemorySet::VectorBufferMemorySet() : BufferMemorySetBase(SET_TYPE_ID_VECTOR) {}

VectorBufferMemorySet::~VectorBufferMemorySet() = default;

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
    // Frame 0 is read below, so a buffer without frames has to be turned away first.
    if (buffer.getFrameCount() == 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Set index %1 holds a buffer without frames").arg(index));
    const DataObjects::VectorVolume& frame = buffer.getFrame(0);
    DataObjects::BufferStructureInformation info;
    info.frameCount = buffer.getFrameCount();
    // Size and component count come from frame 0 alone; later frames are not looked at.
    info.width = frame.GetWidth();
    info.height = frame.GetHeight();
    info.depth = frame.GetDepth();
    info.dataType = BufferApi::DT_FLOAT;
    info.isImage = false;
    info.isVector = true;
    info.is3Component = frame.HasVz();
    // Reported for every buffer without a look at its data, like the float type.
    info.hasMask = true;
    return info;
}

I_Set::E_SetType VectorBufferMemorySet::GetSetType() const
{
    return SET_TYPE_VECTOR;
}

} // namespace SetApi
