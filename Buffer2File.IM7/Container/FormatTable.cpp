#include "Buffer2File.IM7/Container/FormatTable.h"

#include "Core/Common/Exception.h"

namespace IM7Container
{
const BufferFormatInfo& bufferFormatOf(std::int32_t code)
{
    const BufferFormatInfo* format = findBufferFormat(code);
    if (format == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't read this data format yet."));
    return *format;
}
} // namespace IM7Container
