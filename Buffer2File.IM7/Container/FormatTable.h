#pragma once

// The format facts of IM7/VC7 files, each stated once: the pack-type and buffer-format
// codes of the header, the element types the files store, and for every buffer format
// its element type, element size, planes per grid point and the layout of the vector
// planes. Readers and writers of every kind look them up here, in both directions.

#include "Core/Common/WexbaseExport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace BufferApi
{
//! Pack type of the blocks of a buffer file: the codec that packs them and their framing.
enum BufferPackType_t : std::int32_t
{
    BUFFER_PACK_NONE = 0,       //!< bytes as they are
    BUFFER_PACK_IMX = 1,        //!< IMX differences of 16-bit words
    BUFFER_PACK_ZLIB = 2,       //!< zlib, 32-bit (or 0 + 64-bit) packed length
    BUFFER_PACK_FIXED_12_0 = 3, //!< 12 bits of each word from bit 0, saturating
    BUFFER_PACK_FIXED_12_2 = 4,
    BUFFER_PACK_FIXED_12_4 = 5,
    BUFFER_PACK_FIXED_8_0 = 6, //!< 8 bits of each word from bit 0, saturating
    BUFFER_PACK_FIXED_8_2 = 7,
    BUFFER_PACK_FIXED_8_4 = 8,
    BUFFER_PACK_FIXED_8_6 = 9,
    BUFFER_PACK_FIXED_8_8 = 10,
    BUFFER_PACK_FIXED_WRAP_FIRST = 11, //!< 11 to 18 repeat 3 to 10 with wrapping
    BUFFER_PACK_FIXED_WRAP_LAST = 18,
    BUFFER_PACK_IMX_PARALLEL = 19, //!< IMX with independently packed rows
    BUFFER_PACK_LZ4 = 20,          //!< LZ4 block, 64-bit packed length
    BUFFER_PACK_LAST = 20,         //!< the highest code a block can have
    BUFFER_PACK_AUTO_NONE = 4096,  //!< automatic: unpacked
    BUFFER_PACK_AUTO_FAST = 4097,  //!< automatic: IMX for 16-bit images, else unpacked
    BUFFER_PACK_AUTO_SMALL = 4098, //!< automatic: the smallest lossless code per data type
};

//! Buffer format code of the header: the data type of the frames and, for vector
//! files, the planes stored per grid point.
enum BufferFormat_t : std::int32_t
{
    BUFFER_FORMAT_IMAGE_OLD = 0,   //!< unsigned 16-bit (read only)
    BUFFER_FORMAT_WORD_OLD = -10,  //!< unsigned 16-bit (read only)
    BUFFER_FORMAT_FLOAT_OLD = -20, //!< float (read only)
    BUFFER_FORMAT_WORD = -4,
    BUFFER_FORMAT_BYTE = -2,
    BUFFER_FORMAT_FLOAT = -3,
    BUFFER_FORMAT_DOUBLE = -5,
    BUFFER_FORMAT_RGB = -11,
    BUFFER_FORMAT_INT = -21,
    BUFFER_FORMAT_VECTOR_2C_4CHOICES = 1,
    BUFFER_FORMAT_VECTOR_2C = 2,
    BUFFER_FORMAT_VECTOR_2C_4CHOICES_PEAK = 3,
    BUFFER_FORMAT_VECTOR_3C = 4,
    BUFFER_FORMAT_VECTOR_3C_4CHOICES_PEAK = 5,
    BUFFER_FORMAT_VECTOR_3C_4CHOICES = 6,
};
} // namespace BufferApi

namespace IM7Container
{
//! Element types by the numbers the files give them (the data-type codes of plane records).
enum class ElementType : std::int16_t
{
    Byte = 1,   //!< unsigned 8-bit
    Rgb = 2,    //!< 4 bytes: blue, green, red and one that carries no colour
    Double = 3, //!< IEEE 754, 8 bytes
    Float = 4,  //!< IEEE 754, 4 bytes
    Int32 = 5,  //!< signed 32-bit
    UInt32 = 6, //!< unsigned 32-bit
    Word = 7,   //!< unsigned 16-bit
};

//! Bytes of one element; 0 for numbers that name no element type.
constexpr unsigned int elementSize(ElementType type)
{
    switch (type)
    {
    case ElementType::Byte:
        return 1;
    case ElementType::Word:
        return 2;
    case ElementType::Rgb:
    case ElementType::Float:
    case ElementType::Int32:
    case ElementType::UInt32:
        return 4;
    case ElementType::Double:
        return 8;
    }
    return 0;
}

//! What a buffer format code stands for.
struct BufferFormatInfo
{
    BufferApi::BufferFormat_t code;
    ElementType element;
    unsigned int planesPerPoint; //!< planes of the single data block per grid point (1 for images)
    bool vector;
    bool threeComponents; //!< U, V and W per choice (else U and V)
    bool fourChoices;     //!< four choices and the choice selector (else one choice)
    bool peakRatio;       //!< the peak ratio of every grid point in the last plane
    bool written;         //!< stored by the writer (the others are only read)

    constexpr unsigned int elementBytes() const { return elementSize(element); }
    constexpr int choices() const { return fourChoices ? 4 : 1; }
    constexpr int componentsPerChoice() const { return threeComponents ? 3 : 2; }
};

inline constexpr BufferFormatInfo BufferFormats[] = {
    // code                                      element             planes vector three  four   peak   written
    {BufferApi::BUFFER_FORMAT_IMAGE_OLD, ElementType::Word, 1, false, false, false, false, false},
    {BufferApi::BUFFER_FORMAT_WORD_OLD, ElementType::Word, 1, false, false, false, false, false},
    {BufferApi::BUFFER_FORMAT_WORD, ElementType::Word, 1, false, false, false, false, true},
    {BufferApi::BUFFER_FORMAT_BYTE, ElementType::Byte, 1, false, false, false, false, true},
    {BufferApi::BUFFER_FORMAT_FLOAT, ElementType::Float, 1, false, false, false, false, true},
    {BufferApi::BUFFER_FORMAT_FLOAT_OLD, ElementType::Float, 1, false, false, false, false, false},
    {BufferApi::BUFFER_FORMAT_DOUBLE, ElementType::Double, 1, false, false, false, false, true},
    {BufferApi::BUFFER_FORMAT_RGB, ElementType::Rgb, 1, false, false, false, false, true},
    {BufferApi::BUFFER_FORMAT_INT, ElementType::Int32, 1, false, false, false, false, true},
    {BufferApi::BUFFER_FORMAT_VECTOR_2C_4CHOICES, ElementType::Float, 9, true, false, true, false, true},
    {BufferApi::BUFFER_FORMAT_VECTOR_2C, ElementType::Float, 2, true, false, false, false, true},
    {BufferApi::BUFFER_FORMAT_VECTOR_2C_4CHOICES_PEAK, ElementType::Float, 10, true, false, true, true, true},
    {BufferApi::BUFFER_FORMAT_VECTOR_3C, ElementType::Float, 3, true, true, false, false, true},
    {BufferApi::BUFFER_FORMAT_VECTOR_3C_4CHOICES_PEAK, ElementType::Float, 14, true, true, true, true, true},
    {BufferApi::BUFFER_FORMAT_VECTOR_3C_4CHOICES, ElementType::Float, 13, true, true, true, false, true},
};

//! The entry of a buffer format code; null for codes outside the table.
constexpr const BufferFormatInfo* findBufferFormat(std::int32_t code)
{
    for (const BufferFormatInfo& format : BufferFormats)
        if (format.code == code)
            return &format;
    return nullptr;
}

//! The entry of a buffer format code; RTE::Exception "Can't read this data format yet."
//! for codes outside the table.
WEXBASE_EXPORT const BufferFormatInfo& bufferFormatOf(std::int32_t code);

//! The format the writer stores image frames of this element type in; null for types
//! that image files cannot hold (unsigned 32-bit).
constexpr const BufferFormatInfo* imageFormatFor(ElementType element)
{
    for (const BufferFormatInfo& format : BufferFormats)
        if (format.written && !format.vector && format.element == element)
            return &format;
    return nullptr;
}

//! The format the writer stores vector frames of this kind in.
constexpr const BufferFormatInfo& vectorFormatFor(bool threeComponents, bool fourChoices, bool peakRatio)
{
    for (const BufferFormatInfo& format : BufferFormats)
        if (format.vector && format.threeComponents == threeComponents && format.fourChoices == fourChoices &&
            format.peakRatio == (fourChoices && peakRatio))
            return format;
    return BufferFormats[0]; // not reached: the table has every combination
}

//! The planes of one grid point of a vector format in the single data block, in file
//! order: the choice selector (four choices only), U and V (and W) of every choice,
//! the peak ratio last.
struct VectorPlaneLayout
{
    int choices = 1;
    int componentsPerChoice = 2;
    bool selector = false;
    bool peakRatio = false;

    static constexpr VectorPlaneLayout of(const BufferFormatInfo& format)
    {
        return {format.choices(), format.componentsPerChoice(), format.fourChoices, format.peakRatio};
    }

    constexpr int selectorPlane() const { return 0; }
    constexpr int uPlane(int choice) const { return (selector ? 1 : 0) + choice * componentsPerChoice; }
    constexpr int vPlane(int choice) const { return uPlane(choice) + 1; }
    constexpr int wPlane(int choice) const { return uPlane(choice) + 2; }
    constexpr int planes() const { return uPlane(choices) + (peakRatio ? 1 : 0); }
    constexpr int peakRatioPlane() const { return planes() - 1; }
};

constexpr bool planesMatchLayouts()
{
    for (const BufferFormatInfo& format : BufferFormats)
        if (format.vector && unsigned(VectorPlaneLayout::of(format).planes()) != format.planesPerPoint)
            return false;
    return true;
}
static_assert(planesMatchLayouts(), "the vector plane layouts give each format its planes per point");

//! The element code (a buffer format code) under which typed-scalar data of this
//! element type are stored: unsigned 8-bit and unsigned 32-bit values are stored as
//! unsigned 16-bit words. Nothing for types that typed scalars cannot store.
constexpr std::optional<BufferApi::BufferFormat_t> typedScalarElementCode(ElementType type)
{
    switch (type)
    {
    case ElementType::Double:
        return BufferApi::BUFFER_FORMAT_DOUBLE;
    case ElementType::Float:
        return BufferApi::BUFFER_FORMAT_FLOAT;
    case ElementType::Int32:
        return BufferApi::BUFFER_FORMAT_INT;
    case ElementType::Word:
    case ElementType::Byte:
    case ElementType::UInt32:
        return BufferApi::BUFFER_FORMAT_WORD;
    case ElementType::Rgb:
        break;
    }
    return std::nullopt;
}

// ---- Component indices of typed scalars ----
//
// The frame-scale and Unicode-scale sections name a typed scalar by the index of its
// component in the frames that the buffer reader makes of the file: the frame type's own
// components (the pixels; for vectors U and V, or U, V and W, of every choice, then the
// active choice and the enabled flags), the peak ratio of the formats that have one, the
// header's extra planes, the mask when the file has one, and then the typed scalars in
// the order their records are read. The writers number the sections so, and both
// readers find the typed scalar of an index by the functions below.

//! The component index of the first typed scalar that follows the frame's own components.
constexpr unsigned int firstTypedScalarComponent(const BufferFormatInfo& format, bool masks,
                                                 unsigned int extraPlanes = 0)
{
    const unsigned int own = format.vector ? unsigned(format.choices() * format.componentsPerChoice()) + 2u : 1u;
    return own + (format.peakRatio ? 1u : 0u) + extraPlanes + (masks ? 1u : 0u);
}

//! A typed scalar as its record in a file lists it.
struct TypedScalarOfFile
{
    std::string name; //!< without "TS:"
    //! The element type of its data; nothing when not known, which matches any type.
    std::optional<ElementType> element;
    //! False for a buffer-global typed scalar, which is no component of the frames.
    bool frameBound = true;
};

//! For each typed scalar of a file, in the order its records are read, its component
//! index (−1 for a global one). A record adds a component after the last one, except
//! that one meeting a component of its name and element type is that component (the
//! peak ratio of a format with one, or a name read before) and one meeting a component
//! of its name and another type replaces it: the old one goes and the new one comes last.
WEXBASE_EXPORT std::vector<std::int64_t> typedScalarComponentIndices(
    const BufferFormatInfo& format, bool masks, unsigned int extraPlanes,
    const std::vector<TypedScalarOfFile>& typedScalars);

//! The position in the list that typedScalarComponentIndices gave of a typed scalar of
//! the component index (the first of them when a name was read twice); −1 when the index
//! names none: a component of the frame type, the mask, an extra plane or no component.
WEXBASE_EXPORT std::int64_t typedScalarPosition(const std::vector<std::int64_t>& componentIndices,
                                                std::int64_t componentIndex);
} // namespace IM7Container
