// The attribute block of IM7/VC7 files: BufferIM7's members forward to the
// attribute-block functions of IM7Attributes.h.

#include "Buffer2File.IM7/BufferIM7.h"
#include "Buffer2File.IM7/IM7Attributes.h"

namespace BufferApi
{
void BufferIM7::ReadIM7Attributes(I_Buffer* buffer, FILE* file)
{
    IM7Attributes::ReadIM7Attributes(buffer, file);
}

void BufferIM7::WriteIM7Attributes(const I_Buffer* buffer, FILE* file, bool legacy)
{
    IM7Attributes::WriteIM7Attributes(buffer, file, legacy);
}
} // namespace BufferApi
