#include "Buffer2File.IM7/IM7Sections.h"

namespace BufferApi::IM7Sections
{
// PENDING SECTIONS (see IM7Sections.h): the bodies below keep files consistent until the
// mask and typed-scalar functions are connected here.

void ReadMask(I_Buffer*, FILE*, unsigned int, unsigned int, unsigned int, unsigned int, std::uint64_t, std::uint64_t)
{
}

void Mask_CreateFromZeroAttribute(I_Buffer*) {}

void ReadTypedScalarSections(I_Buffer*, FILE*, std::uint64_t, std::uint64_t, std::uint64_t, int, std::uint64_t,
                             std::uint64_t)
{
}

void WriteTypedScalars(const I_Buffer*, unsigned int, FILE*, bool, int, int, IM7Format::OffsetTable&) {}
} // namespace BufferApi::IM7Sections
