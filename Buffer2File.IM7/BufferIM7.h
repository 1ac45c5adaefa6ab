#pragma once

// Reading and writing of buffers as IM7 (image) and VC7 (vector) buffer files: a
// 256-byte header, the frame data packed by one of the compression codecs, the
// attribute block, masks, typed scalars and a 256-byte offset table at the end. The
// bytes and records of these files are the container layer's (Container/); this side
// maps them to frames, planes, components and attributes and back.

#include "Buffer2File.IM7/Container/FormatTable.h"
#include "Core/Buffer/DataType.h"
#include "Core/Common/WexbaseExport.h"

#include <cstdint>
#include <cstdio>

namespace BufferApi
{
class I_Buffer;
class I_Frame;
class I_FrameVector;

//! The IM7/VC7 codec. It has no objects; every call works on its arguments only.
class WEXBASE_EXPORT BufferIM7
{
public:
    BufferIM7() = delete;

    // ---- Layout ----

    //! The data type, element size, planes per grid point and flags of a buffer
    //! format; RTE::Exception "Can't read this data format yet." for other codes.
    static E_DataType GetBufferFormat(BufferFormat_t format, unsigned long& elementSize, int& planesPerPoint,
                                      bool& isVector, bool& isThreeComponent, bool& hasFourChoices, bool& hasPeakRatio);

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
    static void StoreMainData(const I_Buffer* buffer, FILE* file, unsigned int frameCount, BufferPackType_t packType,
                              unsigned long elementBytes);

    //! Packs `length` bytes and writes the framed block: 0 on success, −1 when the
    //! packed data find no memory, −2 for a pack type outside 0 to 20 (nothing written).
    static int CompressAndWriteData(FILE* file, const void* data, unsigned long length, BufferPackType_t packType,
                                    unsigned int columns, bool withLeadIn, bool withRemainder);

    //! The number of optional components of the frame; 0 for null.
    static unsigned int GetNumberOfComponents(I_Frame* frame);

    //! The pack type Save writes into the header for a requested code and a buffer
    //! format; RTE::Exception "Compression format not implemented yet." when none fits.
    static BufferPackType_t ResolvePackType(BufferPackType_t requested, BufferFormat_t format);
};
} // namespace BufferApi
