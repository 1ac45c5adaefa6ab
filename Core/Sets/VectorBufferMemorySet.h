#pragma once

// A read-only set in memory over shared vector buffers, presented as a vector set. The elements are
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
class VectorBuffer;
}

namespace SetApi
{
class WEXBASE_EXPORT VectorBufferMemorySet : public BufferMemorySetBase<DataObjects::VectorBuffer>
{
public:
    VectorBufferMemorySet();
    ~VectorBufferMemorySet() override;

    // Reads: RTE::VerificationFailed "Invalid set index" for an index ≥ size, "Set index %1
    // holds no buffer" for a null element.
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override;
    std::unique_ptr<DataObjects::Variant> load(unsigned int index) const override;
    using C_SetBase::load;
    //! RTE::VerificationFailed also for an element without frames.
    DataObjects::BufferStructureInformation GetBufferStructureInformation(unsigned int index) const override;
    E_SetType GetSetType() const override;
};
} // namespace SetApi
