// The attribute block of IM7/VC7 files: BufferIM7's members forward to the
// attribute-block functions of IM7Attributes.h.

#include "Buffer2File.IM7/BufferIM7.h"

#if __has_include("Buffer2File.IM7/IM7Attributes.h")
#include "Buffer2File.IM7/IM7Attributes.h"
#define WEX_IM7_ATTRIBUTE_BLOCK 1
#else
#include "Buffer2File.IM7/IM7Format.h"
#endif

namespace BufferApi
{
#ifdef WEX_IM7_ATTRIBUTE_BLOCK
void BufferIM7::ReadIM7Attributes(I_Buffer* buffer, FILE* file)
{
    IM7Attributes::ReadIM7Attributes(buffer, file);
}

void BufferIM7::WriteIM7Attributes(const I_Buffer* buffer, FILE* file, bool legacy)
{
    IM7Attributes::WriteIM7Attributes(buffer, file, legacy);
}
#else
// PENDING ATTRIBUTE BLOCK: until IM7Attributes.h is part of the build, files get an
// empty attribute block (just the end item: tag 0, length 0) and the block of a file
// that is read is skipped.
void BufferIM7::ReadIM7Attributes(I_Buffer*, FILE*) {}

void BufferIM7::WriteIM7Attributes(const I_Buffer*, FILE* file, bool)
{
    static constexpr unsigned char EndItem[8] = {};
    IM7Format::writeExact(file, EndItem, sizeof EndItem, "Can't write data to IM7 file.");
}
#endif
} // namespace BufferApi
