/*
 * Turns the unpacked data block of a buffer file into data objects: image, RGB image and vector
 * buffers. The block is read strictly front to back through RawFrameBlock, either from memory or
 * from a file, so the order of the read calls is the layout of the block: frame after frame, and
 * inside a frame each plane group over its full depth, extra scalar planes last. The CreateAndFill
 * functions check the format, read the planes and hand their memory to the new buffer.
 * ApplyIsValidPlane runs on a finished vector buffer, and a few helpers interpret format codes,
 * row positions and the table of frame sizes.
 */
#include "Core/Sets/DataObjectSerialization/BufferFileFormat.h"

#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/DataBlock.h"
#include "Buffer2File.IM7/Container/FileLayout.h"

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/RGBImage.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include "Core/Common/Exception.h"
#include "Core/Common/MemoryBlock.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace PrivateBufferIM7
{
namespace
{
//! The extra scalar planes of one frame: plane z of extra plane i at [i][z].
template <typename T>
using ExtraPlanes = std::vector<std::vector<std::unique_ptr<T[]>>>;

// Wraps a raw plane as a scalar field and adds it under the given name, with a default scale. The
// plane must hold width × height elements of T.
template <typename T>
void addOwnedScalarField(DataObjects::ScalarFields& fields, const QString& name, unsigned int width,
                         unsigned int height, std::unique_ptr<T[]> data)
{
    // The `true` makes the storage the owner of the array, so the unique_ptr has to let go right
    // afterwards; otherwise the plane would be freed twice. Releasing only after the construction
    // keeps the plane owned if the constructor throws.
    DataObjects::ImageData<T> storage(data.get(), width, height, true);
    data.release();
    fields.Add(name, std::make_unique<DataObjects::ScalarField<T>>(std::move(storage), Hn::LinearScale()));
}

//! A plane's part of a data block that the planes of a buffer share: the block lives as
//! long as one of them does.
class SharedBlockPart final : public RTE::MemoryBlock
{
public:
    // `m_start` is computed from the member, not from the parameter, which has been moved from by
    // then. This relies on `m_block` being declared before `m_start`, since members are
    // initialised in the order of their declaration.
    SharedBlockPart(std::shared_ptr<unsigned char[]> block, std::uint64_t offset, std::uint64_t size)
        : m_block(std::move(block)), m_start(m_block.get() + offset), m_size(size)
    {
    }
    void* get() const override
    {
        // The empty shared pointer is the mark of a released part. `m_start` keeps its old value
        // after release(), so this test is what prevents a stale address from being handed out.
        if (!m_block)
            RTE_THROW(RTE::LogicError, QStringLiteral("Memory has already been released"));
        return m_start;
    }
    std::uint64_t size() const override { return m_size; }
    void release() override
    {
        // A second release is an error rather than a no-op.
        if (!m_block)
            RTE_THROW(RTE::LogicError, QStringLiteral("Memory has already been released"));
        // Drops this plane's share only; the memory is freed when the last part holding the block
        // lets go of it.
        m_block.reset();
    }

private:
    // Must stay in front of `m_start`, whose initialiser reads it.
    std::shared_ptr<unsigned char[]> m_block;
    unsigned char* m_start;
    std::uint64_t m_size;
};

//! The image buffer of frames × depth images of width × height pixels, image (f, z) over the
//! storage `pixelsOf(f, z)` gives. Each image makes its all-valid mask when the mask is
//! first used.
template <typename T, typename PixelsOf>
std::unique_ptr<DataObjects::ImageBufferVariant> imageBufferOf(unsigned int width, unsigned int height,
                                                               unsigned int depth, unsigned int frames,
                                                               PixelsOf&& pixelsOf)
{
    // Built from the inside out: `depth` images form one volume, `frames` volumes form the buffer.
    // `pixelsOf` is called exactly once per image, in frame order and then plane order, so it may
    // give its storage away. The buffer starts with empty attributes.
    std::vector<DataObjects::ImageVolume<T>> volumes;
    volumes.reserve(frames);
    for (unsigned int f = 0; f < frames; ++f)
    {
        std::vector<std::unique_ptr<DataObjects::Image<T>>> images;
        images.reserve(depth);
        for (unsigned int z = 0; z < depth; ++z)
            images.push_back(std::make_unique<DataObjects::Image<T>>(
                pixelsOf(f, z), std::make_unique<DataObjects::LazyMask>(width, height, true)));
        volumes.emplace_back(std::move(images));
    }
    return std::make_unique<DataObjects::ImageBuffer<T>>(std::move(volumes), DataObjects::AttributesContainer());
}

//! The image buffer over a data block of pixel planes only, unpacked whole: every image
//! takes its plane's part of the block, nothing is copied.
template <typename T>
std::unique_ptr<DataObjects::ImageBufferVariant> imageBufferOverBlock(std::shared_ptr<unsigned char[]> block,
                                                                      unsigned int width, unsigned int height,
                                                                      unsigned int depth, unsigned int frames)
{
    // Widened to 64 bits before multiplying, so that large images do not overflow 32 bits. For 4 ×
    // 3 pixels of two bytes a plane takes 24 bytes.
    const std::uint64_t planeBytes = std::uint64_t(width) * height * sizeof(T);
    return imageBufferOf<T>(width, height, depth, frames, [&](unsigned int f, unsigned int z) {
        // Planes of one frame lie together. With a depth of 2 and planes of 24 bytes, plane 1 of
        // frame 1 starts at (1 × 2 + 1) × 24 = 72.
        const std::uint64_t offset = (std::uint64_t(f) * depth + z) * planeBytes;
        // Each part copies the shared pointer, which is why the block outlives this function
        // although the lambda captures it by reference.
        return DataObjects::ImageData<T>(std::make_unique<SharedBlockPart>(block, offset, planeBytes), width, height);
    });
}

//! The image buffer of pixel type T from the block: the pixel planes of every frame go
//! straight into the images' memory, extra planes into scalar fields of type S (the file's
//! element type, which differs from T only for bytes widened to words). A block that was
//! unpacked whole becomes the images' memory itself.
template <typename T, typename S>
std::unique_ptr<DataObjects::ImageBufferVariant> readImageBuffer(RawFrameBlock& block, unsigned int width,
                                                                 unsigned int height, unsigned int depth,
                                                                 unsigned int frames, int extraPlanes)
{
    // The whole block can serve as image memory only if its elements already have type T and no
    // extra planes lie between the frames, because imageBufferOverBlock expects pixel planes
    // without gaps. A null result from takeWhole() means the block cannot be handed over, and the
    // planes are read one by one below.
    if constexpr (std::is_same_v<T, S>)
        if (extraPlanes == 0 && frames > 0)
            if (std::shared_ptr<unsigned char[]> whole = block.takeWhole())
                return imageBufferOverBlock<T>(std::move(whole), width, height, depth, frames);
    const std::uint64_t points = std::uint64_t(width) * height;
    std::vector<std::vector<std::unique_ptr<T[]>>> planes(frames);
    std::vector<ExtraPlanes<S>> extras(frames);
    // One plane of file elements, needed only for widening and reused for every plane.
    std::unique_ptr<S[]> narrow;
    if constexpr (!std::is_same_v<T, S>)
        narrow = NewPlane<S>(points);
    for (unsigned int f = 0; f < frames; ++f)
    {
        // The reads below must keep this order, as the block has no random access: all depth
        // planes of the pixels, then all depth planes of extra plane 0, then of extra plane 1, and
        // so on.
        planes[f].resize(depth);
        for (unsigned int z = 0; z < depth; ++z)
        {
            if constexpr (std::is_same_v<T, S>)
            {
                planes[f][z] = NewPlane<T>(points);
                block.read(planes[f][z].get(), points * sizeof(T));
            }
            else
            {
                // Bytes widened to words, value for value.
                block.read(narrow.get(), points * sizeof(S));
                // The plane is filled by converting each element, so a byte of 200 becomes the
                // word 200 without any scaling.
                planes[f][z] = NewPlane<T>(points);
                std::copy(narrow.get(), narrow.get() + points, planes[f][z].get());
            }
        }
        // Extra planes keep the file's element type S even when the pixels are widened: byte
        // images read as words still get byte scalar fields.
        extras[f].resize(std::size_t(extraPlanes));
        for (int i = 0; i < extraPlanes; ++i)
            for (unsigned int z = 0; z < depth; ++z)
            {
                extras[f][i].push_back(NewPlane<S>(points));
                block.read(extras[f][i].back().get(), points * sizeof(S));
            }
        // Everything read so far has been copied into planes of its own, so the block need not
        // keep this frame.
        block.release();
    }

    // Takes the arrays out of `planes` and leaves null pointers there. The scalar fields are
    // attached afterwards, because they belong to the planes of the finished buffer.
    auto buffer = CreateImageBufferVariantFromRawPlaneData<T>(planes, width, height, depth, frames);
    for (unsigned int f = 0; f < frames; ++f)
        for (int i = 0; i < extraPlanes; ++i)
            for (unsigned int z = 0; z < depth; ++z)
                addOwnedScalarField<S>(buffer->getFrame(f).getPlane(z).GetScalarFields(), QString::number(i), width,
                                       height, std::move(extras[f][i][z]));
    // The extra planes are known by their number only, as the fields "0", "1" and so on.
    return buffer;
}

// Reads frames of single-plane RGB images, one unsigned int per pixel. More than one plane per
// frame and extra scalar planes are refused before anything is read; with no frames the depth does
// not matter and an empty buffer results.
std::unique_ptr<DataObjects::RGBImageBuffer> readRGBImageBuffer(RawFrameBlock& block, unsigned int width,
                                                                unsigned int height, unsigned int depth,
                                                                unsigned int frames, int extraPlanes)
{
    if (frames > 0 && depth != 1)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't read multi plane RGB images into DataObjects yet."));
    if (extraPlanes > 0)
        RTE_THROW(RTE::Exception, QStringLiteral("Unsupported scalar data type"));
    const std::uint64_t points = std::uint64_t(width) * height;
    // One plane serves all frames and is overwritten by the next read, so an RGBImage must have
    // its own copy of the pixels once it is constructed.
    const auto plane = NewPlane<unsigned int>(points);
    std::vector<DataObjects::RGBImage> images;
    images.reserve(frames);
    for (unsigned int f = 0; f < frames; ++f)
    {
        block.read(plane.get(), points * sizeof(unsigned int));
        images.emplace_back(plane.get(), width, height);
        block.release();
    }
    return std::make_unique<DataObjects::RGBImageBuffer>(images, DataObjects::AttributesContainer());
}

//! Active choice and processing flag of a choice code.
struct ChoiceCode
{
    // Counted from 0, whereas the codes in the file count from 1.
    unsigned int choice;
    int processingFlag; // 0: none
    bool enabled;
};

// Translates the code stored as a float in the first plane of a four-choice group; the comparisons
// lie halfway between whole codes to allow for rounding. Code 0 disables the vector, 1 to 4 select
// choices 0 to 3 (code 3 gives choice 2), and 5 and 6 both select choice 3 with processing flag 1
// or 2.
ChoiceCode decodeChoice(float code)
{
    if (code < 0.5f)
        return {0, 0, false};
    if (code <= 4.5f)
        return {static_cast<unsigned int>(code) - 1, 0, true};
    if (code < 5.5f)
        return {3, 1, true};
    return {3, 2, true};
}
} // namespace

// ---- Header, frame-size table and format codes ----

bool GetDataTypeAndPixelSize(BufferApi::BufferFormat_t format, BufferApi::E_DataType& dataType,
                             unsigned long& pixelSize)
{
    // Set before the lookup, so a caller that catches the exception for an unknown format finds a
    // size of 0; `dataType` is left as it was in that case.
    pixelSize = 0;
    const IM7Container::BufferFormatInfo* info = IM7Container::findBufferFormat(format);
    if (info == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't read this data format yet."));
    // The cast needs E_DataType and the container's ElementType to use the same numbers;
    // CreateAndFillImageBuffer casts the other way and depends on it too.
    dataType = static_cast<BufferApi::E_DataType>(info->element);
    // The size covers all planes of a point, not a single element: a format of 2 planes of 4 bytes
    // gives 8.
    pixelSize = static_cast<unsigned long>(info->elementBytes()) * info->planesPerPoint;
    return info->vector;
}

// Gives the row of a data block at which a given row of a plane starts, with `volume` counting the
// plane groups inside a frame. For height 10, depth 2, 3 planes per element and 1 extra plane, row
// 4 of plane 1 in volume 2 of frame 1 is 4 + 10 + 40 + 80 = 134.
std::int64_t GetRowIndex(int row, int plane, int frame, int volume, unsigned int height, unsigned int depth,
                         int planesPerElement, int extraScalarPlanes)
{
    const std::int64_t planeRows = std::int64_t(plane) * std::int64_t(height);
    const std::int64_t volumeRows = std::int64_t(volume) * std::int64_t(height) * std::int64_t(depth);
    // A frame spans its element planes and its extra planes alike. Leaving out the extra ones
    // would shift every frame after the first.
    const std::int64_t frameRows = std::int64_t(frame) * std::int64_t(height) * std::int64_t(depth) *
                                   (std::int64_t(planesPerElement) + std::int64_t(extraScalarPlanes));
    return std::int64_t(row) + planeRows + volumeRows + frameRows;
}

// Reads one entry of three 32-bit values (width, height, depth) per frame. An entry may be smaller
// than or equal to `largest` in each direction, but not larger, so that buffers laid out for the
// largest size can hold every frame.
std::vector<Math::Size3T<unsigned int>> ReadFrameSizeTable(IM7Container::FileReader& file,
                                                           const IM7Container::FileLayout& layout,
                                                           std::uint64_t position, unsigned int frameCount,
                                                           const Math::Size3T<unsigned int>& largest)
{
    // Names the section being read and remembers the previous one, which is put back at the end.
    const char* before = file.enter("frame-size table");
    layout.checkPosition(file, position, 80, "offset table");
    file.seek(position);
    constexpr std::uint64_t entryBytes = 3 * sizeof(std::uint32_t);
    // Tested before reserve(), so a damaged frame count cannot cause a huge allocation. 3 frames
    // need 36 bytes; the 64-bit product cannot overflow for a 32-bit count.
    if (std::uint64_t(frameCount) * entryBytes > file.remaining())
        IM7_THROW_DAMAGED(file, IM7Container::IncompleteData);
    std::vector<Math::Size3T<unsigned int>> sizes;
    sizes.reserve(frameCount);
    for (unsigned int f = 0; f < frameCount; ++f)
    {
        // Taken before the three values are read, so that the error names the start of the bad
        // entry and not its end.
        const std::uint64_t at = file.position();
        const auto width = file.value<std::uint32_t>();
        const auto height = file.value<std::uint32_t>();
        const auto depth = file.value<std::uint32_t>();
        if (width > largest.width || height > largest.height || depth > largest.depth)
            IM7_THROW_DAMAGED(file, IM7Container::SizesExceedFile, at);
        sizes.emplace_back(width, height, depth);
    }
    file.enter(before);
    return sizes;
}

// ---- Packed blocks ----

void ReadCompressedData(IM7Container::FileReader& file, void* destination, std::uint64_t byteCount,
                        BufferApi::BufferPackType_t packType, int rowWidth, bool skipPrefix)
{
    IM7Container::readBlock(file, destination, byteCount, packType, rowWidth, skipPrefix, false);
}

// ---- The data block in block order ----

RawFrameBlock::~RawFrameBlock() = default;

// Keeps only a pointer: the memory stays the caller's and must outlive this object.
MemoryFrameBlock::MemoryFrameBlock(const void* block, std::uint64_t size)
    : m_next(static_cast<const unsigned char*>(block)), m_left(size)
{
}

// Copies the next bytes and moves on. The size is compared with what is left before anything is
// touched, so a failed read changes neither the target nor the position.
void MemoryFrameBlock::read(void* target, std::uint64_t size)
{
    if (size > m_left)
        RTE_THROW(RTE::Exception, QString::fromLatin1(IM7Container::IncompleteData));
    std::memcpy(target, m_next, size);
    m_next += size;
    m_left -= size;
}

// Has the same limit as read(): skipping exactly to the end is allowed, going beyond it throws.
void MemoryFrameBlock::skip(std::uint64_t size)
{
    if (size > m_left)
        RTE_THROW(RTE::Exception, QString::fromLatin1(IM7Container::IncompleteData));
    m_next += size;
    m_left -= size;
}

// The reader works on `file` by reference, so the file reader has to stay alive as long as this
// block is used.
FileFrameBlock::FileFrameBlock(IM7Container::FileReader& file, std::uint64_t length, int packType, int rowWidth)
    : m_block(std::make_unique<IM7Container::DataBlockReader>(file, length, packType, rowWidth))
{
}

// Defined here because deleting through the unique_ptr needs the complete type DataBlockReader.
FileFrameBlock::~FileFrameBlock() = default;

void FileFrameBlock::read(void* target, std::uint64_t size)
{
    m_block->read(target, size);
}

void FileFrameBlock::skip(std::uint64_t size)
{
    m_block->skip(size);
}

// Called by the fill functions after each frame, once they have copied what they read.
void FileFrameBlock::release()
{
    m_block->releaseTaken();
}

// Passes on the reader's answer, including null, which readImageBuffer takes as the signal to read
// plane by plane.
std::shared_ptr<unsigned char[]> FileFrameBlock::takeWhole()
{
    return m_block->takeWhole();
}

// None of the fill functions calls this, so it is up to the code that owns the block to do so
// after the buffer has been created.
void FileFrameBlock::finish()
{
    m_block->finish();
}

// ---- Image, RGB image and vector buffers ----

std::unique_ptr<DataObjects::Variant> CreateAndFillImageBuffer(RawFrameBlock& block, unsigned int width,
                                                               unsigned int height, unsigned int depth,
                                                               unsigned int frames, BufferApi::E_DataType dataType,
                                                               bool byteToWord, std::uint64_t elementSize,
                                                               int planesPerPixel, int extraScalarPlanes)
{
    // A negative count is treated as no extra planes.
    const int extraPlanes = std::max(extraScalarPlanes, 0);
    // An image has one plane per pixel, and the element size given must agree with the data type,
    // because the readers below take their sizes from the C++ type alone. A mismatch would make
    // every later plane start at the wrong byte.
    if (planesPerPixel != 1 || elementSize != IM7Container::elementSize(IM7Container::ElementType(dataType)))
        RTE_THROW(RTE::Exception, QStringLiteral("Data type not supported yet."));
    switch (dataType)
    {
    case BufferApi::DT_BYTE:
        // `byteToWord` matters for byte images only; the other types ignore it.
        if (byteToWord)
            return readImageBuffer<unsigned short, unsigned char>(block, width, height, depth, frames, extraPlanes);
        return readImageBuffer<unsigned char, unsigned char>(block, width, height, depth, frames, extraPlanes);
    case BufferApi::DT_RGB:
        return readRGBImageBuffer(block, width, height, depth, frames, extraPlanes);
    case BufferApi::DT_DOUBLE:
        return readImageBuffer<double, double>(block, width, height, depth, frames, extraPlanes);
    case BufferApi::DT_FLOAT:
        return readImageBuffer<float, float>(block, width, height, depth, frames, extraPlanes);
    case BufferApi::DT_INT32:
        return readImageBuffer<int, int>(block, width, height, depth, frames, extraPlanes);
    case BufferApi::DT_UINT32:
        return readImageBuffer<unsigned int, unsigned int>(block, width, height, depth, frames, extraPlanes);
    case BufferApi::DT_WORD:
        return readImageBuffer<unsigned short, unsigned short>(block, width, height, depth, frames, extraPlanes);
    default:
        break;
    }
    RTE_THROW(RTE::Exception, QStringLiteral("Data type not supported yet."));
}

std::unique_ptr<DataObjects::Variant> CreateAndFillImageBuffer(const void* block, unsigned int width,
                                                               unsigned int height, unsigned int depth,
                                                               unsigned int frames, BufferApi::E_DataType dataType,
                                                               bool byteToWord, std::uint64_t elementSize,
                                                               int planesPerPixel, int extraScalarPlanes)
{
    // The size follows from the dimensions alone, so the caller must guarantee that the memory
    // really holds that much. 100 × 50 pixels, depth 1, 2 frames, 2 bytes, 1 plane and 1 extra
    // plane make 40000 bytes. The product saturates, as wrapping around would yield a size that is
    // too small.
    const std::uint64_t size = IM7Container::saturatingProduct(
        {width, height, depth, frames, elementSize,
         std::uint64_t(std::max(planesPerPixel, 0)) + std::uint64_t(std::max(extraScalarPlanes, 0))});
    MemoryFrameBlock memory(block, size);
    return CreateAndFillImageBuffer(memory, width, height, depth, frames, dataType, byteToWord, elementSize,
                                    planesPerPixel, extraScalarPlanes);
}

// Builds an image buffer that takes over the given arrays, indexed as planes[frame][z]. The outer
// vectors stay with the caller, but their pointers are null afterwards. Each array must hold width
// × height elements; too few frames or planes make at() throw.
template <typename T>
std::unique_ptr<DataObjects::ImageBufferVariant> CreateImageBufferVariantFromRawPlaneData(
    std::vector<std::vector<std::unique_ptr<T[]>>>& planes, unsigned int width, unsigned int height, unsigned int depth,
    unsigned int frames)
{
    return imageBufferOf<T>(width, height, depth, frames, [&](unsigned int f, unsigned int z) {
        std::unique_ptr<T[]>& plane = planes.at(f).at(z);
        // As in addOwnedScalarField, the storage becomes the owner first and the unique_ptr lets
        // go second.
        DataObjects::ImageData<T> pixels(plane.get(), width, height, true);
        plane.release();
        return pixels;
    });
}

// Copies raw bytes into a new scalar field of type T; `source` stays with the caller.
template <typename T>
void AddScalarFieldFromRawPlaneData(DataObjects::ScalarFields& fields, const QString& name, unsigned int width,
                                    unsigned int height, const void* source, std::uint64_t byteCount)
{
    const std::uint64_t points = std::uint64_t(width) * height;
    // Guards the memcpy below: a 4 × 3 plane of floats takes at most 48 bytes. A smaller count is
    // accepted.
    if (byteCount > points * sizeof(T))
        RTE_THROW(RTE::Exception, QStringLiteral("Unsupported scalar data type"));
    auto data = NewPlane<T>(points);
    std::memcpy(data.get(), source, byteCount);
    addOwnedScalarField<T>(fields, name, width, height, std::move(data));
}

// The two templates are defined in this source file, so other sources can link only against the
// types instantiated here. A further pixel type needs its own line below.
#define WEX_RAW_PLANE_FUNCTIONS(T)                                                                                     \
    template WEXBASE_EXPORT std::unique_ptr<DataObjects::ImageBufferVariant>                                           \
    CreateImageBufferVariantFromRawPlaneData<T>(std::vector<std::vector<std::unique_ptr<T[]>>>&, unsigned int,         \
                                                unsigned int, unsigned int, unsigned int);                             \
    template WEXBASE_EXPORT void AddScalarFieldFromRawPlaneData<T>(                                                    \
        DataObjects::ScalarFields&, const QString&, unsigned int, unsigned int, const void*, std::uint64_t);
WEX_RAW_PLANE_FUNCTIONS(unsigned char)
WEX_RAW_PLANE_FUNCTIONS(unsigned short)
WEX_RAW_PLANE_FUNCTIONS(int)
WEX_RAW_PLANE_FUNCTIONS(unsigned int)
WEX_RAW_PLANE_FUNCTIONS(float)
WEX_RAW_PLANE_FUNCTIONS(double)
#undef WEX_RAW_PLANE_FUNCTIONS

std::unique_ptr<DataObjects::RGBImageBuffer> CreateRGBImageBufferFromRawPlaneData(
    const std::vector<std::vector<const void*>>& planes, unsigned int width, unsigned int height, unsigned int depth,
    unsigned int frames)
{
    // An RGB image has a single plane, and the loop below uses just planes[f][0].
    if (frames > 0 && depth != 1)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't read multi plane RGB images into DataObjects yet."));
    std::vector<DataObjects::RGBImage> images;
    images.reserve(frames);
    // The pointers must refer to width × height values of unsigned int; this cannot be checked
    // here. A frame without an entry makes at() throw.
    for (unsigned int f = 0; f < frames; ++f)
        images.emplace_back(static_cast<const unsigned int*>(planes.at(f).at(0)), width, height);
    return std::make_unique<DataObjects::RGBImageBuffer>(images, DataObjects::AttributesContainer());
}

// Reads a vector buffer frame by frame. A frame consists of `planesPerVector` planes (choice codes
// if there are four choices, then the components of each choice, then the peak ratio), followed by
// the extra planes, each over the full depth. A group may hold more planes than are used, but not
// fewer: three components, four choices and a peak ratio need 1 + 12 + 1 = 14.
std::unique_ptr<DataObjects::VectorBuffer> CreateAndFillVectorBuffer(
    RawFrameBlock& block, unsigned int width, unsigned int height, unsigned int depth, unsigned int frames,
    unsigned int gridX, unsigned int gridY, unsigned int gridZ, std::uint64_t elementSize, int planesPerVector,
    int extraScalarPlanes, bool threeComponents, bool fourChoices, bool peakRatio, bool allEnabled)
{
    const int extraPlanes = std::max(extraScalarPlanes, 0);
    const int components = threeComponents ? 3 : 2;
    const int choices = fourChoices ? 4 : 1;
    // The group must hold every plane that FillVectorPlaneFromRawData reads.
    if (elementSize != sizeof(float) ||
        planesPerVector < (fourChoices ? 1 : 0) + components * choices + (peakRatio ? 1 : 0))
        RTE_THROW(RTE::Exception, QStringLiteral("Can't read this data format yet."));

    auto buffer = std::make_unique<DataObjects::VectorBuffer>(width, height, depth, frames, gridX, gridY, gridZ,
                                                              threeComponents, unsigned(choices));
    const std::uint64_t points = std::uint64_t(width) * height;
    const std::uint64_t volume = points * depth;
    // Floats of one frame including its extra planes, which is also the amount read per frame. Any
    // unused planes in the group are counted as well, so the next frame starts at the right place.
    const std::uint64_t frameFloats = volume * (std::uint64_t(planesPerVector) + std::uint64_t(extraPlanes));
    // One frame of the block at a time.
    const auto frame = NewPlane<float>(frameFloats);
    for (unsigned int f = 0; f < frames; ++f)
    {
        block.read(frame.get(), frameFloats * sizeof(float));
        // The frame now lies in memory of its own, so the block can let go of it before the
        // vectors are filled in.
        block.release();
        DataObjects::VectorVolume& target = buffer->getFrame(f);
        for (unsigned int z = 0; z < depth; ++z)
        {
            // Points to depth plane z of the group's first plane; adding `volume` leads to the
            // same depth in the next one. With 12 points and a depth of 2, u of plane 1 starts at
            // 12 and v at 36 if there are no choice codes.
            const float* group = frame.get() + z * points;
            DataObjects::VectorField& field = target.getPlane(z);
            FillVectorPlaneFromRawData(field, group, volume, threeComponents, fourChoices, peakRatio, allEnabled,
                                       planesPerVector);
            // Extra planes follow the whole group, so they are counted from `planesPerVector` and
            // not from the last plane that was used.
            for (int i = 0; i < extraPlanes; ++i)
                AddScalarFieldFromRawPlaneData<float>(field.GetScalarFields(), QString::number(i), width, height,
                                                      group + (std::uint64_t(planesPerVector) + i) * volume,
                                                      points * sizeof(float));
        }
    }
    return buffer;
}

std::unique_ptr<DataObjects::VectorBuffer> CreateAndFillVectorBuffer(
    const void* block, unsigned int width, unsigned int height, unsigned int depth, unsigned int frames,
    unsigned int gridX, unsigned int gridY, unsigned int gridZ, std::uint64_t elementSize, int planesPerVector,
    int extraScalarPlanes, bool threeComponents, bool fourChoices, bool peakRatio, bool allEnabled)
{
    // Sized like the image version: the memory must hold all frames with their group and extra
    // planes.
    const std::uint64_t size = IM7Container::saturatingProduct(
        {width, height, depth, frames, elementSize,
         std::uint64_t(std::max(planesPerVector, 0)) + std::uint64_t(std::max(extraScalarPlanes, 0))});
    MemoryFrameBlock memory(block, size);
    return CreateAndFillVectorBuffer(memory, width, height, depth, frames, gridX, gridY, gridZ, elementSize,
                                     planesPerVector, extraScalarPlanes, threeComponents, fourChoices, peakRatio,
                                     allEnabled);
}

// Fills one depth plane of vectors. `group` points to this depth in the first plane of the group,
// and `planeStride` is the distance in floats from one component to the next, which is the size of
// a whole volume and not of a single plane.
void FillVectorPlaneFromRawData(DataObjects::VectorField& field, const float* group, std::uint64_t planeStride,
                                bool threeComponents, bool fourChoices, bool peakRatio, bool allEnabled,
                                int planesPerVector)
{
    (void)planesPerVector;
    const unsigned int components = threeComponents ? 3 : 2;
    const unsigned int first = fourChoices ? 1 : 0;
    const unsigned int choices = fourChoices ? 4 : 1;
    std::shared_ptr<DataObjects::ScalarField<float>> peak;
    if (peakRatio)
    {
        // An existing field of this name is reused, so filling the same vector field again
        // overwrites its peak ratios.
        const QString name = QStringLiteral("Peak ratio");
        DataObjects::ScalarFields& fields = field.GetScalarFields();
        if (!fields.GetNames().contains(name))
            fields.AddT<float>(name);
        peak = fields.GetT<float>(name);
    }

    const unsigned int width = field.GetSize().width;
    const unsigned int height = field.GetSize().height;
    // Counts down so that choice 0 comes last: the enabled state is then set only once all choices
    // of a vector are stored.
    for (unsigned int k = choices; k-- > 0;)
    {
        // Skips the choice codes and the choices before k. With three components and four choices,
        // k = 2 starts at plane 2 × 3 + 1 = 7, so u, v and w are planes 7, 8 and 9.
        const float* u = group + std::uint64_t(k * components + first) * planeStride;
        const float* v = u + planeStride;
        const float* w = threeComponents ? v + planeStride : nullptr;
        for (unsigned int y = 0; y < height; ++y)
            for (unsigned int x = 0; x < width; ++x)
            {
                const std::uint64_t at = std::uint64_t(y) * width + x;
                const DataObjects::VectorField::Vector vector(u[at], v[at], w != nullptr ? w[at] : 0.0f);
                field.SetVectorAtChoice(x, y, k, vector);
                // Without choice codes a null vector is the file's only sign of an invalid one,
                // hence the test for a nonzero component unless `allEnabled` is set. With four
                // choices the state set here is provisional, as the choice codes decide it below.
                if (k == 0)
                    field.SetEnabled(
                        x, y, allEnabled || fourChoices || vector.x != 0.0f || vector.y != 0.0f || vector.z != 0.0f);
            }
    }

    // The codes are the first plane of the group. They are applied after the vectors because
    // SetEnabled(false) clears the vector; done earlier, the components stored later would fill it
    // again.
    if (fourChoices)
        for (unsigned int y = 0; y < height; ++y)
            for (unsigned int x = 0; x < width; ++x)
            {
                const ChoiceCode code = decodeChoice(group[std::uint64_t(y) * width + x]);
                field.SetActiveChoice(x, y, code.choice);
                // Code 0 means no flag, so the vector keeps the one it has.
                if (code.processingFlag != 0)
                    field.SetProcessingFlag(x, y, code.processingFlag);
                field.SetEnabled(x, y, code.enabled);
            }

    // For three components and four choices this is plane 1 + 4 × 3 = 13; with two components and
    // a single choice it is plane 2.
    if (peak)
    {
        // The peak ratio lies right behind the components of the last choice.
        const float* ratio = group + std::uint64_t(first + choices * components) * planeStride;
        for (unsigned int y = 0; y < height; ++y)
            for (unsigned int x = 0; x < width; ++x)
                peak->SetPixel(x, y, ratio[std::uint64_t(y) * width + x]);
    }
}

// Turns a scalar field "isValid" into the enabled flags of the vectors and removes it. The fill
// functions name extra planes by number and store them as floats, so the caller must have added
// the field under this name, as unsigned short, beforehand. Planes without it keep their flags.
void ApplyIsValidPlane(DataObjects::VectorBuffer& buffer)
{
    const QString name = QStringLiteral("isValid");
    for (unsigned int f = 0; f < buffer.getFrameCount(); ++f)
    {
        DataObjects::VectorVolume& volume = buffer.getFrame(f);
        for (unsigned int z = 0; z < volume.GetDepth(); ++z)
        {
            DataObjects::VectorField& field = volume.getPlane(z);
            DataObjects::ScalarFields& fields = field.GetScalarFields();
            if (fields.GetNames().contains(name))
            {
                // The flags alone: a disabled vector keeps the values the file stores
                // (SetEnabled would make it the null vector).
                const auto valid = fields.GetT<unsigned short>(name);
                const unsigned int width = field.GetSize().width;
                const unsigned int height = field.GetSize().height;
                // The flags are addressed row by row, width entries per row, in the same order as
                // the vectors. Any nonzero value counts as valid.
                bool* enabled = field.GetEnabledRawPointer();
                for (unsigned int y = 0; y < height; ++y)
                    for (unsigned int x = 0; x < width; ++x)
                        enabled[std::size_t(y) * width + x] = valid->GetPixel(x, y) != 0;
            }
            // The information now lives in the enabled flags, so the field should not show up
            // among the scalar data as well.
            fields.Remove(name);
        }
    }
}
} // namespace PrivateBufferIM7
