/*
 * Maps value type codes to byte sizes, tests whether a plane holds a given C++ type and words
 * index errors. The tests compare the code a plane reports at run time with the one GetDataType
 * gives at compile time, so no cast of the plane is involved.
 */
#include "Core/Buffer/DataType.h"

#include "Core/Buffer/IndexError.h"
#include "Core/Buffer/Plane.h"

namespace BufferApi
{
std::uint64_t GetDataTypeSize(E_DataType type)
{
    switch (type)
    {
    case DT_BYTE:
        return 1;
    case DT_RGB:
    case DT_FLOAT:
    case DT_INT32:
    case DT_UINT32:
        return 4;
    case DT_DOUBLE:
        return 8;
    case DT_WORD:
        return 2;
    // Shares the 0 below with values outside the enum, so a size computed from it is 0 rather than
    // a failure.
    case DT_UNKNOWN:
        break;
    }
    return 0;
}

// Defines one specialization that the header declares. A type declared there without a definition
// fails at link time when used.
#define BUFFER_IS_OF_TYPE(T)                                                                                           \
    template <>                                                                                                        \
    bool IsOfType<T>(const I_PlaneBase& plane)                                                                         \
    {                                                                                                                  \
        return plane.GetDataType() == GetDataType<T>();                                                                \
    }
BUFFER_IS_OF_TYPE(unsigned char)
BUFFER_IS_OF_TYPE(RgbQuad)
BUFFER_IS_OF_TYPE(double)
BUFFER_IS_OF_TYPE(float)
BUFFER_IS_OF_TYPE(int)
BUFFER_IS_OF_TYPE(unsigned int)
BUFFER_IS_OF_TYPE(unsigned short)
#undef BUFFER_IS_OF_TYPE

QString IndexErrorMessage(const char* text, unsigned int index, unsigned int upperBound, unsigned int line,
                          const char* file)
{
    // One arg call fills the five places in a single pass, so a "%2" inside the text or file name
    // stays literal instead of being taken for a placeholder.
    return QStringLiteral("%1 %2 out of bounds 0 - %3 [line %4 in file %5]")
        .arg(QString::fromLatin1(text), QString::number(index), QString::number(upperBound), QString::number(line),
             QString::fromLatin1(file));
}
} // namespace BufferApi
