#pragma once

// Reading and writing of IM7 (image) and VC7 (vector) buffer files: a 256-byte
// header, the frame data packed by one of the compression codecs, the attribute
// block, masks, typed scalars and a 256-byte offset table at the end.

#include "Core/Buffer/DataType.h"
#include "Core/Common/WexbaseExport.h"

#include <cstdint>
#include <cstdio>

namespace BufferApi
{
class I_Buffer;
class I_Frame;
class I_FrameVector;

//! Pack type of the blocks of a buffer file: the codec that packs them and their framing.
enum BufferPackType_t : std::int32_t
{
    BUFFER_PACK_NONE = 0,         //!< bytes as they are
    BUFFER_PACK_IMX = 1,          //!< IMX differences of 16-bit words
    BUFFER_PACK_ZLIB = 2,         //!< zlib, 32-bit (or 0 + 64-bit) packed length
    BUFFER_PACK_FIXED_12_0 = 3,   //!< 12 bits of each word from bit 0, saturating
    BUFFER_PACK_FIXED_12_2 = 4,
    BUFFER_PACK_FIXED_12_4 = 5,
    BUFFER_PACK_FIXED_8_0 = 6,    //!< 8 bits of each word from bit 0, saturating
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
    BUFFER_FORMAT_IMAGE_OLD = 0,       //!< unsigned 16-bit (read only)
    BUFFER_FORMAT_WORD_OLD = -10,      //!< unsigned 16-bit (read only)
    BUFFER_FORMAT_FLOAT_OLD = -20,     //!< float (read only)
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

//! The IM7/VC7 codec. It has no objects; every call works on its arguments only.
class WEXBASE_EXPORT BufferIM7
{
public:
    BufferIM7() = delete;

    // ---- Layout ----

    //! The data type, element size, planes per grid point and flags of a buffer
    //! format; RTE::Exception "Can't read this data format yet." for other codes.
    static E_DataType GetBufferFormat(BufferFormat_t format, unsigned long& elementSize, int& planesPerPoint,
                                      bool& isVector, bool& isThreeComponent, bool& hasFourChoices,
                                      bool& hasPeakRatio);

    //! Whether component `index` of a vector frame is stored as a plane of its own in
    //! plane-table mode: not the mask, not an optional component, and "ACTIVE_CHOICE"
    //! only with two or more choices.
    static bool IsComponentForPlaneWiseVector(const I_FrameVector& frame, int index);

    // ---- Reading ----

    //! Reads a file into the empty buffer. Without loadData only the description is
    //! read: frames of 1 × 1 × 1 (the four sizes come from the header). Every count,
    //! size and position of the file is checked against the file before anything is
    //! allocated; a corrupt file gives an RTE exception.
    static void Load(I_Buffer* buffer, FILE* file, bool loadData, bool readAttributes, bool convertByteToWord,
                     bool legacyProfile, unsigned int& sizeX, unsigned int& sizeY, unsigned int& sizeZ,
                     unsigned int& frameCount);

    //! Reads one block framed by the pack type at the current position and unpacks
    //! `length` bytes into the target; `columns` is the row width in elements.
    static void ReadMainData(FILE* file, void* target, unsigned long length, BufferPackType_t packType, int columns,
                             bool withLeadIn, bool withRemainder);

    //! Reads the single data block of all frames of the buffer (which exist with their
    //! final sizes) and distributes it into them.
    static void ReadDataAndFillFrames(FILE* file, BufferPackType_t packType, I_Buffer* buffer,
                                      unsigned long elementSize, int planesPerPoint, int extraPlaneCount,
                                      bool hasFourChoices, bool hasPeakRatio, bool validFlagsAsTypedScalar);

    // ---- Writing ----

    //! Writes the buffer at the current position of a file open for writing. The pack
    //! type is a code of 0 to 20 or an automatic code; everything is checked and the
    //! pack type resolved before the first byte is written. The buffer is not changed.
    static void Save(const I_Buffer* buffer, FILE* file, BufferPackType_t packType, bool planeTable);

    //! Checks that the buffer can be stored and gives its format, frame 0's sizes, the
    //! frame count, frame 0's optional components, the x grid and the bytes per element
    //! of one plane of the single data block. Every frame must match frame 0.
    static BufferFormat_t GetStorageBufferInfo(const I_Buffer* buffer, unsigned int& sizeX, unsigned int& sizeY,
                                               unsigned int& sizeZ, unsigned int& frameCount,
                                               unsigned int& optionalComponentCount, unsigned int& vectorGrid,
                                               unsigned long& elementBytes);

    //! Writes the first frameCount frames as the single data block.
    static void StoreMainData(const I_Buffer* buffer, FILE* file, unsigned int frameCount,
                              BufferPackType_t packType, unsigned long elementBytes);

    //! Packs `length` bytes and writes the framed block: 0 on success, −1 when the
    //! packed data find no memory, −2 for a pack type outside 0 to 20 (nothing written).
    static int CompressAndWriteData(FILE* file, const void* data, unsigned long length, BufferPackType_t packType,
                                    unsigned int columns, bool withLeadIn, bool withRemainder);

    //! The number of optional components of the frame; 0 for null.
    static unsigned int GetNumberOfComponents(I_Frame* frame);

    //! The pack type Save writes into the header for a requested code and a buffer
    //! format; RTE::Exception "Compression format not implemented yet." when none fits.
    static BufferPackType_t ResolvePackType(BufferPackType_t requested, BufferFormat_t format);

    // ---- Attribute block ----

    //! Reads the attribute block at the current position into the buffer.
    static void ReadIM7Attributes(I_Buffer* buffer, FILE* file);
    //! Writes the attribute block of the buffer at the current position.
    static void WriteIM7Attributes(const I_Buffer* buffer, FILE* file, bool legacy);
};
} // namespace BufferApi
