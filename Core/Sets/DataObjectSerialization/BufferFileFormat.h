#pragma once

// Private to the set layer's buffer-file reader: the fixed parts of an IM7/VC7 file as
// this reader takes them (format codes, the frame-size table, the row index of the data
// block), the reading of one packed block, and the making of image, RGB image and vector
// buffers from the planes of the data block.
//
// The data block holds the frames one after another; each frame holds K + S volumes (K
// planes per element, S extra scalar planes), each volume D planes of H rows of W
// elements. The builders take the block in that order from a RawFrameBlock: from memory,
// or streamed from the file so that every plane goes straight into the memory of the
// object being made.

#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/FormatTable.h"

#include "Core/Buffer/DataType.h"
#include "Core/Buffer/PlaneValues.h"
#include "Core/Common/Exception.h"
#include "Core/Common/Size.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace IM7Container
{
class DataBlockReader;
class FileLayout;
} // namespace IM7Container

namespace DataObjects
{
class Variant;
class ImageBufferVariant;
class RGBImageBuffer;
class ScalarFields;
class VectorBuffer;
class VectorField;
} // namespace DataObjects

namespace PrivateBufferIM7
{
//! Plane memory of `count` elements of T without initial values, from new T[] as images and
//! scalar fields take it over (with the buffer model's huge-page advice for large planes);
//! RTE::Exception "Out of memory when reading the packed data." when there is none.
template <typename T>
std::unique_ptr<T[]> NewPlane(std::uint64_t count)
{
    auto* plane = static_cast<T*>(BufferApi::AllocateUninitializedPlaneValues(BufferApi::GetDataType<T>(), count));
    if (plane == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Out of memory when reading the packed data."));
    return std::unique_ptr<T[]>(plane);
}

// ---- Header, frame-size table and format codes ----

//! The element type and element size of a format code; true for the vector codes 1 to 6,
//! whose element size is reported as 4 × planes per vector. The size is set to 0 first.
//! RTE::Exception "Can't read this data format yet." for codes outside the table.
WEXBASE_EXPORT bool GetDataTypeAndPixelSize(BufferApi::BufferFormat_t format, BufferApi::E_DataType& dataType,
                                            unsigned long& pixelSize);

//! The row (in units of W elements) at which row `row` of plane `plane` of volume
//! `volume` of frame `frame` starts in the data block.
WEXBASE_EXPORT std::int64_t GetRowIndex(int row, int plane, int frame, int volume, unsigned int height,
                                        unsigned int depth, int planesPerElement, int extraScalarPlanes);

//! The frame-size table at `position`: width, height and depth of each of `frameCount`
//! frames. DamagedFile when the table does not lie inside the file, and "File corrupt:
//! the frame sizes do not fit the file." when a frame is larger in any direction than
//! the header's `largest` sizes.
WEXBASE_EXPORT std::vector<Math::Size3T<unsigned int>> ReadFrameSizeTable(IM7Container::FileReader& file,
                                                                          const IM7Container::FileLayout& layout,
                                                                          std::uint64_t position,
                                                                          unsigned int frameCount,
                                                                          const Math::Size3T<unsigned int>& largest);

// ---- Packed blocks ----

//! Reads one block framed by the pack type at the file's position and unpacks
//! `byteCount` bytes into the destination (at least that large); `rowWidth` is the row
//! width in elements for the word codecs; with `skipPrefix` an IMX block starts with two
//! bytes a and b and a × b bytes that are passed. The file then stands behind the block.
//! RTE::Exception "Can't decompress this format yet." for pack types outside 0 to 20,
//! "Missing compression plugin <type>", the codec's error text; DamagedFile when the
//! block does not fit the file.
WEXBASE_EXPORT void ReadCompressedData(IM7Container::FileReader& file, void* destination, std::uint64_t byteCount,
                                       BufferApi::BufferPackType_t packType, int rowWidth, bool skipPrefix);

// ---- The data block in block order ----

//! The data block of a file, handed out in block order.
class WEXBASE_EXPORT RawFrameBlock
{
public:
    virtual ~RawFrameBlock();
    //! The next `size` bytes into the target.
    virtual void read(void* target, std::uint64_t size) = 0;
    //! Passes the next `size` bytes.
    virtual void skip(std::uint64_t size) = 0;
    //! The bytes handed out so far are no longer needed.
    virtual void release() {}
    //! The whole block, when it lies unpacked in one piece of memory and nothing has been
    //! handed out yet: the memory passes to the caller and nothing more is read from here.
    //! Null otherwise.
    virtual std::shared_ptr<unsigned char[]> takeWhole() { return nullptr; }
};

//! A data block held in memory (owned by the caller).
class WEXBASE_EXPORT MemoryFrameBlock : public RawFrameBlock
{
public:
    MemoryFrameBlock(const void* block, std::uint64_t size);
    void read(void* target, std::uint64_t size) override;
    void skip(std::uint64_t size) override;

private:
    const unsigned char* m_next;
    std::uint64_t m_left;
};

//! The data block read from the file as it is handed out: unpacked data and zlib and IMX
//! blocks piece by piece, the other pack types unpacked whole first. The length must have
//! been checked against the file.
class WEXBASE_EXPORT FileFrameBlock : public RawFrameBlock
{
public:
    FileFrameBlock(IM7Container::FileReader& file, std::uint64_t length, int packType, int rowWidth);
    ~FileFrameBlock() override;
    void read(void* target, std::uint64_t size) override;
    void skip(std::uint64_t size) override;
    void release() override;
    //! LZ4 and fixed-bits blocks, which are unpacked whole before anything is handed out.
    std::shared_ptr<unsigned char[]> takeWhole() override;
    //! Checks that the block ends where its data end and leaves the file behind it.
    void finish();

private:
    std::unique_ptr<IM7Container::DataBlockReader> m_block;
};

// ---- Image, RGB image and vector buffers ----

//! The image buffer of a data block: pixels of the data type (1, 3 to 7; 1 as unsigned
//! short with `byteToWord`), extra scalar plane i of every plane as the scalar field named
//! "i" in the pixel type; type 2 gives an RGB image buffer. RTE::Exception "Data type not
//! supported yet." for other types, "Unsupported scalar data type" for extra planes of RGB
//! data; RTE::VerificationFailed "Can't read multi plane RGB images into DataObjects yet."
//! for RGB data of depth other than 1.
WEXBASE_EXPORT std::unique_ptr<DataObjects::Variant> CreateAndFillImageBuffer(
    RawFrameBlock& block, unsigned int width, unsigned int height, unsigned int depth, unsigned int frames,
    BufferApi::E_DataType dataType, bool byteToWord, std::uint64_t elementSize, int planesPerPixel,
    int extraScalarPlanes);
WEXBASE_EXPORT std::unique_ptr<DataObjects::Variant> CreateAndFillImageBuffer(
    const void* block, unsigned int width, unsigned int height, unsigned int depth, unsigned int frames,
    BufferApi::E_DataType dataType, bool byteToWord, std::uint64_t elementSize, int planesPerPixel,
    int extraScalarPlanes);

//! The image buffer of plane memory: planes[f][z] (W × H elements from new T[]) passes
//! into the image of plane z of frame f and the entry becomes null.
template <typename T>
WEXBASE_EXPORT std::unique_ptr<DataObjects::ImageBufferVariant> CreateImageBufferVariantFromRawPlaneData(
    std::vector<std::vector<std::unique_ptr<T[]>>>& planes, unsigned int width, unsigned int height, unsigned int depth,
    unsigned int frames);

//! Adds a scalar field of W × H elements of type T copied from `byteCount` bytes of the
//! source under the name (replacing a field of that name).
template <typename T>
WEXBASE_EXPORT void AddScalarFieldFromRawPlaneData(DataObjects::ScalarFields& fields, const QString& name,
                                                   unsigned int width, unsigned int height, const void* source,
                                                   std::uint64_t byteCount);

//! The RGB image buffer of the first plane of every frame: planes[f][z] points at the
//! packed 32-bit pixels of plane z of frame f. RTE::VerificationFailed "Can't read multi
//! plane RGB images into DataObjects yet." when there are frames and the depth is not 1.
WEXBASE_EXPORT std::unique_ptr<DataObjects::RGBImageBuffer> CreateRGBImageBufferFromRawPlaneData(
    const std::vector<std::vector<const void*>>& planes, unsigned int width, unsigned int height, unsigned int depth,
    unsigned int frames);

//! The vector buffer of a data block of 32-bit floats: W × H × D, F frames, the grid
//! spacings, K planes per vector and S extra scalar planes (scalar fields "0", "1", ...).
WEXBASE_EXPORT std::unique_ptr<DataObjects::VectorBuffer> CreateAndFillVectorBuffer(
    RawFrameBlock& block, unsigned int width, unsigned int height, unsigned int depth, unsigned int frames,
    unsigned int gridX, unsigned int gridY, unsigned int gridZ, std::uint64_t elementSize, int planesPerVector,
    int extraScalarPlanes, bool threeComponents, bool fourChoices, bool peakRatio, bool allEnabled);
WEXBASE_EXPORT std::unique_ptr<DataObjects::VectorBuffer> CreateAndFillVectorBuffer(
    const void* block, unsigned int width, unsigned int height, unsigned int depth, unsigned int frames,
    unsigned int gridX, unsigned int gridY, unsigned int gridZ, std::uint64_t elementSize, int planesPerVector,
    int extraScalarPlanes, bool threeComponents, bool fourChoices, bool peakRatio, bool allEnabled);

//! Fills one vector field from a plane group: `group` is the first float of the group's
//! plane 0, `planeStride` the floats from one plane of the group to the next. The group
//! holds the choice-code plane (four choices), U, V (and W) of every choice and, with
//! `peakRatio`, the peak ratio right behind the components of the last choice: at least
//! `planesPerVector` planes, and one more than the components with `peakRatio`.
WEXBASE_EXPORT void FillVectorPlaneFromRawData(DataObjects::VectorField& field, const float* group,
                                               std::uint64_t planeStride, bool threeComponents, bool fourChoices,
                                               bool peakRatio, bool allEnabled, int planesPerVector);

//! Enables the vectors where the "isValid" typed scalar is not 0, disables the others
//! (keeping their values), and removes "isValid" from every plane.
WEXBASE_EXPORT void ApplyIsValidPlane(DataObjects::VectorBuffer& buffer);
} // namespace PrivateBufferIM7
