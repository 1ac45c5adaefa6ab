#include "Core/Sets/DataObjectSerialization/StoreMasksAndTypedScalars.h"

#include "Core/DataObjects/ScalarFields.h"

namespace SetApi
{
bool StoreBufferLibFile::storeMasks(const std::vector<std::vector<const bool*>>& masks,
                                    const Math::Size3T<unsigned int>& size,
                                    const std::vector<Math::Size3T<unsigned int>>& frameSizes)
{
    (void)masks;
    (void)size;
    (void)frameSizes;
    return false;
}

bool StoreBufferLibFile::storeScalarFields(const std::vector<std::vector<const DataObjects::ScalarFields*>>& fields,
                                           const std::vector<FrameScales>& frameScales,
                                           const IsValidScalarField& validFlags, unsigned int firstComponentIndex,
                                           unsigned int planes, unsigned int frames)
{
    (void)fields;
    (void)frameScales;
    (void)validFlags;
    (void)firstComponentIndex;
    (void)planes;
    (void)frames;
    return false;
}
} // namespace SetApi
