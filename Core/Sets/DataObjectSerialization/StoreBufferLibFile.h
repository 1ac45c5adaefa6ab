#pragma once

// The set layer's writer of IM7 and VC7 buffer files from data objects: an image buffer,
// an RGB image buffer or a vector buffer is written straight into one file, with its
// masks, scalar fields (as typed scalars), frame scales and attributes, without an
// in-memory buffer of the buffer model in between. The bytes are those of the buffer
// writer (ExportBuffer) wherever both write the same data.
//
// A writer is made for one target path and writes one object per store. The file is
// written beside the target and put in place only when the store succeeds: a failed
// store leaves the file that was there before, and no partial file. Failures are
// reported as data (error()), with the flag `retryable` when a codec refused a block of
// the given size, so that a caller can repeat the store plane-wise or unpacked.

#include "Buffer2File.IM7/Container/FormatTable.h"
#include "Core/Buffer/DataType.h"
#include "Core/Common/Size.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace RTE
{
class QFileAsFILE;
}

namespace DataObjects
{
class Attributes;
class Variant;
class ImageBufferVariant;
class RGBImageBuffer;
class VectorBuffer;
class ScalarFields;
} // namespace DataObjects

namespace SetApi
{
//! The four scales of one frame as the writer stores them: x, y, z and intensity. By
//! default each has factor 1, offset 0, an empty unit and an empty description.
struct WEXBASE_EXPORT FrameScales
{
    FrameScales();
    ~FrameScales();

    Hn::LinearScale x;
    Hn::LinearScale y;
    Hn::LinearScale z;
    Hn::LinearScale intensity;
};

//! The enabled flags of a vector buffer stored as the typed scalar "isValid": one
//! unsigned 16-bit value (0 or 1) per grid point, frame after frame, plane after plane,
//! width × height per plane. `data` is null when there are none.
struct IsValidScalarField
{
    const unsigned short* data = nullptr;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int planes = 0;
    unsigned int frames = 0;
};

class WEXBASE_EXPORT StoreBufferLibFile
{
public:
    //! The outcome of the last open or store.
    struct ErrorInfo
    {
        bool success = false;
        QString message;        //!< the text of the last failure, empty after a success
        bool retryable = false; //!< a codec refused a block of the given size
        //! The system's error number of the first write the file did not take (ENOSPC,
        //! EFBIG, ...); 0 when the failure was none of the system's.
        int systemError = 0;
    };

    //! Keeps the path and opens the file for writing (reopen()). An unopenable path
    //! throws nothing: the failure is in error().
    explicit StoreBufferLibFile(const QString& path);
    //! Closes the file; a store that did not end leaves the previous file as it was.
    ~StoreBufferLibFile();
    StoreBufferLibFile(const StoreBufferLibFile&) = delete;
    StoreBufferLibFile& operator=(const StoreBufferLibFile&) = delete;

    //! Opens the file for writing if it is not open and clears the error state: success,
    //! or "Can't open file <path> for writing.".
    void reopen();
    //! Whether the file is open (between an open and the end of a store).
    bool isValid() const;
    ErrorInfo error() const;
    //! Records a failure and closes the file (its data are discarded).
    void setError(const QString& message, bool retryable);
    void setError(const ErrorInfo& error);

    //! The requested pack type (never the resolved one); 0 by default.
    void setPackType(BufferApi::BufferPackType_t packType);
    BufferApi::BufferPackType_t getPackType() const;
    //! One block per plane and a plane table; off by default.
    void setPlaneWiseStorage(bool planeWise);
    bool getPlaneWiseStorage() const;
    //! Masks are stored unless this is called; nothing turns them on again.
    void disableMaskStorage();

    //! Writes an "ImageBufferVariant", "RGBImageBuffer" or "VectorBuffer" and closes the
    //! file. False on failure, with the message "Can't store data object of type
    //! <identifier>: <reason>" in error().
    bool store(const DataObjects::Variant& object);

    //! The file positions of the sections written so far (0: absent).
    struct SectionPositions
    {
        std::int64_t attributes = 0;
        std::int64_t planeTable = 0;
        std::int64_t mask = 0;
        std::int64_t packedMask = 0;
        std::int64_t typedScalars = 0;
        std::int64_t packedTypedScalars = 0;
        std::int64_t typedScalarFrameScales = 0;
        std::int64_t maskPlaneTable = 0;
        std::int64_t typedScalarPlanes = 0;
        std::int64_t typedScalarTexts = 0;
        std::int64_t frameSizeTable = 0;
    };

private:
    // ---- Header and section table ----

    //! Checks the data type, choices and pack type, resolves the pack type and writes the
    //! 256-byte header. False with the failure recorded.
    bool storeHeader(BufferApi::E_DataType dataType, const Math::Size3T<unsigned int>& size,
                     const std::vector<Math::Size3T<unsigned int>>& frameSizes, bool differentFrameSizes,
                     unsigned int choices, bool threeComponents, unsigned int gridX, unsigned int gridY,
                     unsigned int gridZ);
    //! Writes the 256-byte section table that ends the file.
    bool storeOffsetTable();
    //! After a failed storeHeader: records "Can't store the header." unless the header step
    //! refused the pack type or found no codec for it (that message stays); returns false.
    bool headerFailed();

    // ---- Per data-object type ----

    bool storeImageBufferVariant(const DataObjects::ImageBufferVariant& buffer);
    bool storeRGBImageBuffer(const DataObjects::RGBImageBuffer& buffer);
    bool storeVectorBuffer(const DataObjects::VectorBuffer& buffer);

    //! Records the attribute block's position and writes it (WriteIM7Attributes) with the
    //! frames' scales, the global and the frames' attributes. A write the file does not
    //! take fails the step ("Can't write data to IM7 file."); other exceptions pass.
    bool storeAttributeBlock(const std::vector<FrameScales>& scales, const DataObjects::Attributes& global,
                             const std::vector<const DataObjects::Attributes*>& frames);

    //! What the frames add after the pixel or vector data: per frame and plane the mask
    //! (null: none) and the scalar fields, per frame the scales and the attributes.
    struct FrameSections
    {
        explicit FrameSections(unsigned int frames) : masks(frames), fields(frames), scales(frames), attributes(frames)
        {
        }
        std::vector<std::vector<const bool*>> masks;
        std::vector<std::vector<const DataObjects::ScalarFields*>> fields;
        std::vector<FrameScales> scales;
        std::vector<const DataObjects::Attributes*> attributes;
    };
    //! The attribute block, the masks (unless disabled) and the typed scalars of the frames,
    //! whose first component index and planes per frame are given.
    bool storeFrameSections(const FrameSections& sections, const DataObjects::Attributes& global,
                            const Math::Size3T<unsigned int>& size,
                            const std::vector<Math::Size3T<unsigned int>>& frameSizes,
                            const IsValidScalarField& validFlags, unsigned int firstComponent, unsigned int planes);

    // ---- Masks and typed scalars ----

    //! Per frame, per plane: the mask (one flag per pixel) or null.
    bool storeMasks(const std::vector<std::vector<const bool*>>& masks, const Math::Size3T<unsigned int>& size,
                    const std::vector<Math::Size3T<unsigned int>>& frameSizes);
    //! Per frame, per plane: the scalar fields or null; frame 0, plane 0 names them.
    bool storeScalarFields(const std::vector<std::vector<const DataObjects::ScalarFields*>>& fields,
                           const std::vector<FrameScales>& frameScales, const IsValidScalarField& validFlags,
                           unsigned int firstComponentIndex, unsigned int planes, unsigned int frames);

    //! Records a failed outcome of a step (setError) and tells whether it succeeded.
    bool recorded(const ErrorInfo& outcome);
    //! The pack type of single blocks: 19 when 19 was requested, else the resolved one.
    BufferApi::BufferPackType_t wholeBufferPackType() const;
    //! The open stream; null when the file is closed.
    std::FILE* file() const;

    QString m_path;
    std::unique_ptr<RTE::QFileAsFILE> m_file;
    ErrorInfo m_error;
    SectionPositions m_sections;
    std::uint64_t m_bytesPerElement = 0;
    BufferApi::BufferPackType_t m_packType = BufferApi::BUFFER_PACK_NONE;
    BufferApi::BufferPackType_t m_effectivePackType = BufferApi::BUFFER_PACK_NONE;
    bool m_planeWise = false;
    bool m_storeMasks = true;
    bool m_validFlagsAsTypedScalar = false;
    bool m_packTypeRefused = false; //!< the last header step failed on the pack type or its codec
};
} // namespace SetApi
