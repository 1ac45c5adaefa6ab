#pragma once

// A read-only set in memory over shared image buffers, presented as an image set. The elements are
// handed in through setBuffer and never changed by the set: every read returns a new
// object. The set writes no file, adds no attribute to what it returns and is not known to
// the set factory; its name is a braced UUID. Reads may run beside each other; setBuffer,
// setName and Close must not run beside any other use.

#include "Core/Sets/BufferMemorySetBase.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>
#include <vector>

namespace DataObjects
{
class ImageBufferVariant;
}

namespace SetApi
{
class WEXBASE_EXPORT ImageBufferMemorySet : public BufferMemorySetBase<DataObjects::ImageBufferVariant>
{
public:
    ImageBufferMemorySet();
    ~ImageBufferMemorySet() override;

    // Reads: RTE::VerificationFailed "Invalid set index" for an index ≥ size, "Set index %1
    // holds no buffer" for a null element.
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override;
    std::unique_ptr<DataObjects::Variant> load(unsigned int index) const override;
    using C_SetBase::load;
    //! A copy of one z-plane; RTE::VerificationFailed for a frame beyond the element's
    //! frames and "z-plane does not exist" for a plane beyond the frame's depth.
    std::unique_ptr<DataObjects::ImageVariant> loadPlane(unsigned int index, unsigned int frame,
                                                         unsigned int plane) const override;
    using C_SetBase::loadPlane;
    //! RTE::VerificationFailed also for an element without frames.
    DataObjects::BufferStructureInformation GetBufferStructureInformation(unsigned int index) const override;
    E_SetType GetSetType() const override;
};
} // namespace SetApi
