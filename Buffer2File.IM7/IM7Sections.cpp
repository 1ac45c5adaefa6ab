#include "Buffer2File.IM7/IM7Sections.h"

#include "Buffer2File.IM7/IM7MasksTypedScalars.h"

namespace BufferApi::IM7Sections
{
void ReadMask(I_Buffer* buffer, FILE* file, unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ,
              unsigned int frameCount, std::uint64_t maskPosition, std::uint64_t packedMaskPosition)
{
    // The reader has checked the sizes against the file: each fits an int, and so do the
    // positions, which lie inside the file.
    IM7MasksTypedScalars::ReadMask(buffer, file, int(sizeX), int(sizeY), int(sizeZ), int(frameCount),
                                   static_cast<long long>(maskPosition), static_cast<long long>(packedMaskPosition));
}

void Mask_CreateFromZeroAttribute(I_Buffer* buffer)
{
    IM7MasksTypedScalars::Mask_CreateFromZeroAttribute(buffer);
}

// PENDING TYPED SCALARS (see IM7Sections.h): the typed-scalar sections are neither written
// nor read until their record functions are connected here.
void ReadTypedScalarSections(I_Buffer*, FILE*, std::uint64_t, std::uint64_t, std::uint64_t, int, std::uint64_t,
                             std::uint64_t)
{
}

void WriteTypedScalars(const I_Buffer*, unsigned int, FILE*, bool, int, int, bool, IM7Format::OffsetTable&) {}
} // namespace BufferApi::IM7Sections
