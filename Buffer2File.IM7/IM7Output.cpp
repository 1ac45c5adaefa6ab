// Writing of buffers as IM7/VC7 files: the checks of the buffer and the pack type, and
// the frame data (single data block or plane table), attribute block, masks and typed
// scalars taken from the frames; the records and blocks are written by the container
// layer. Everything that can fail for the buffer or the pack type is decided before the
// first byte is written, and the caller's buffer is only read.

#include "Buffer2File.IM7/BufferIM7.h"
#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/DataBlock.h"
#include "Buffer2File.IM7/Container/FileLayout.h"
#include "Buffer2File.IM7/Container/Records.h"
#include "Buffer2File.IM7/IM7Attributes.h"
#include "Buffer2File.IM7/IM7MasksTypedScalars.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/ComponentNames.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/MaskOp.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/VectorAccess.h"
#include "Core/Common/Exception.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace BufferApi
{
using namespace IM7Container;

namespace
{
constexpr const char* WriteDataFailed = "Can't write data to IM7 file.";

//! The frame's data type as stored: images by their pixels, vector frames as float.
bool sameKind(const I_Frame& frame, const I_Frame& first)
{
    // Frame 0 decides which test applies. For images the data type must be identical, not just of
    // equal size, because one format code in the header describes the pixels of all stored frames.
    if (dynamic_cast<const I_FrameImage*>(&first) != nullptr)
        return dynamic_cast<const I_FrameImage*>(&frame) != nullptr && frame.GetDataType() == first.GetDataType();
    const auto* vector = dynamic_cast<const I_FrameVector*>(&frame);
    const auto* firstVector = dynamic_cast<const I_FrameVector*>(&first);
    // The two 3C tests are compared as booleans, so a two-component frame after a three-component
    // one is refused, and the reverse too. Grid, choices and size are not looked at here;
    // GetStorageBufferInfo compares those itself.
    return vector != nullptr && firstVector != nullptr &&
           (dynamic_cast<const I_FrameVector3C*>(vector) != nullptr) ==
               (dynamic_cast<const I_FrameVector3C*>(firstVector) != nullptr);
}

//! The validity bytes of slice z of a frame: 1 valid, 0 invalid, all 1 without mask.
void maskBytes(const I_Frame& frame, unsigned int z, unsigned char* target)
{
    // One factor is widened before the multiplication, so the product is formed in 64 bits and
    // can't wrap at 32.
    const std::uint64_t count = std::uint64_t(frame.GetSizeX()) * frame.GetSizeY();
    const int index = frame.HasMask() ? frame.GetComponentIndex(I_Frame::COMPONENT_MASK) : -1;
    I_PlaneBase* plane = index >= 0 ? frame.GetComponentPlane(index, z) : nullptr;
    // A frame without mask, a mask plane that can't be had and a mask that is not made of bytes
    // all end the same way: the slice counts as fully valid. The target must hold sizeX * sizeY
    // bytes in either case.
    if (plane == nullptr || plane->GetDataType() != DT_BYTE)
    {
        std::memset(target, 1, count);
        return;
    }
    MaskOp::ValidityBytes(static_cast<const unsigned char*>(plane->GetDataPointer()), target, count);
}

// One masked frame is enough to make Save write the mask section for all frames; the frames
// without mask then contribute slices of ones through maskBytes. If no frame has a mask, no mask
// section is written at all.
bool anyMask(const I_Buffer& buffer, unsigned int frameCount)
{
    for (unsigned int f = 0; f < frameCount; ++f)
        if (buffer.GetFrame(f)->HasMask())
            return true;
    return false;
}

// Takes one of three routes and sets exactly one entry of the offset table: maskPlaneTable for
// files with a plane table, packedMask for a packed block, mask for an unpacked one. The slices
// come in the order frame, then slice, on every route. Sizes are read from frame 0, so
// GetStorageBufferInfo must have refused differing frames before.
void writeMasks(const I_Buffer& buffer, FileWriter& writer, unsigned int frameCount, bool planeTable,
                BufferPackType_t resolved, OffsetTable& table)
{
    const I_Frame* first = buffer.GetFrame(0);
    const unsigned int sizeX = first->GetSizeX(), sizeY = first->GetSizeY(), sizeZ = first->GetSizeZ();
    const std::uint64_t planeBytes = std::uint64_t(sizeX) * sizeY;
    if (planeTable)
    {
        const int maskPack = maskPlanePackType(resolved, planeBytes);
        // One entry per slice at index f * sizeZ + z: with 3 slices per frame, slice 2 of frame 1
        // is entry 5.
        std::vector<std::uint64_t> positions(std::size_t(frameCount) * sizeZ, 0);
        std::vector<unsigned char> bytes(planeBytes);
        for (unsigned int f = 0; f < frameCount; ++f)
            for (unsigned int z = 0; z < sizeZ; ++z)
            {
                // The position is taken before the plane is written, so that the entry points at
                // the plane's start and not behind it.
                positions[std::size_t(f) * sizeZ + z] = writer.position();
                maskBytes(*buffer.GetFrame(f), z, bytes.data());
                if (writeMaskPlane(writer, bytes.data(), planeBytes, maskPack, sizeX) != 0)
                    RTE_THROW(RTE::Exception, QStringLiteral("Can't write compressed mask plane."));
            }
        // The table can only follow the planes, because their positions are known once they are
        // written. Its own offset must be noted before writePositions moves the writer on.
        table.maskPlaneTable = writer.position();
        writePositions(writer, positions);
        return;
    }

    const std::uint64_t length = std::uint64_t(frameCount) * sizeZ * planeBytes;
    // Unpacked, the block goes to the file slice by slice, its remainder (the last bytes
    // written once more) from the last slice when that slice holds them.
    const int columns =
        sizeX > unsigned(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(sizeX);
    // The column count is sizeX capped at the largest int, since a larger unsigned value would not
    // fit the signed parameter. Only the remainder of the block's shape is needed here, to choose
    // between the two unpacked routes below.
    const std::uint64_t remainder = blockShape(length, columns, true).remainder;
    // The remainder is the tail of the whole block. If it is no longer than one slice, it lies
    // entirely in the last one, and a single slice buffer is enough to write the block.
    if (resolved == BUFFER_PACK_NONE && remainder <= planeBytes)
    {
        table.mask = writer.position();
        std::vector<unsigned char> bytes(planeBytes);
        for (unsigned int f = 0; f < frameCount; ++f)
            for (unsigned int z = 0; z < sizeZ; ++z)
            {
                maskBytes(*buffer.GetFrame(f), z, bytes.data());
                writer.write(bytes.data(), planeBytes, WriteDataFailed);
            }
        // After the loops the buffer still holds the last slice. With planeBytes 100 and a
        // remainder of 40, the bytes from offset 60 to 99 are written a second time. This relies
        // on at least one frame and slice, which GetStorageBufferInfo guarantees.
        writer.write(bytes.data() + (planeBytes - remainder), remainder, WriteDataFailed);
        return;
    }
    if (resolved != BUFFER_PACK_NONE)
    {
        // Packed slice by slice: the zlib stream takes the slices as they come.
        table.packedMask = writer.position();
        // The total length is announced up front and must equal the sum of the writes below:
        // frameCount * sizeZ slices of planeBytes.
        IM7MasksTypedScalars::PackedMaskWriter packed(writer, length, sizeX);
        std::vector<unsigned char> bytes(planeBytes);
        for (unsigned int f = 0; f < frameCount; ++f)
            for (unsigned int z = 0; z < sizeZ; ++z)
            {
                maskBytes(*buffer.GetFrame(f), z, bytes.data());
                packed.write(bytes.data(), planeBytes);
            }
        if (packed.finish() != 0)
            RTE_THROW(RTE::Exception, QStringLiteral("Can't write compressed mask."));
    }
    else
    {
        // Reached for an unpacked mask whose remainder is longer than one slice. The tail then
        // spans several slices, so the whole block is built in memory and writeBlock adds lead-in
        // and remainder itself.
        auto block = allocateBytes(length, "Out of memory during compression");
        for (unsigned int f = 0; f < frameCount; ++f)
            for (unsigned int z = 0; z < sizeZ; ++z)
                maskBytes(*buffer.GetFrame(f), z, block.get() + (std::uint64_t(f) * sizeZ + z) * planeBytes);
        table.mask = writer.position();
        if (writeBlock(writer, block.get(), length, BUFFER_PACK_NONE, sizeX, true, true) != 0)
            RTE_THROW(RTE::Exception, QStringLiteral("Can't write mask."));
    }
}

//! Writes the image planes one packed block each and the plane table after them.
void writeImagePlanes(const I_Buffer& buffer, FileWriter& writer, unsigned int frameCount, BufferPackType_t resolved,
                      unsigned long elementBytes, OffsetTable& table)
{
    const I_Frame* first = buffer.GetFrame(0);
    const unsigned int sizeX = first->GetSizeX(), sizeY = first->GetSizeY(), sizeZ = first->GetSizeZ();
    const std::uint64_t planeBytes = std::uint64_t(sizeX) * elementBytes * sizeY;
    std::vector<std::uint64_t> positions(std::size_t(frameCount) * sizeZ, 0);
    for (unsigned int f = 0; f < frameCount; ++f)
    {
        // A frame that is no image would write nothing and leave its entries zero. Save gets here
        // only after GetStorageBufferInfo has refused a mix of frame types.
        auto* frame = dynamic_cast<I_FrameImage*>(buffer.GetFrame(f));
        for (unsigned int z = 0; frame != nullptr && z < sizeZ; ++z)
        {
            positions[std::size_t(f) * sizeZ + z] = writer.position();
            const void* plane = frame->GetRawPointer(z);
            // A plane without memory is an error here, whereas storeMainData stores it as zeros.
            // The planes are written without lead-in and remainder, which belong to the single
            // data block.
            if (plane == nullptr || writeBlock(writer, plane, planeBytes, resolved, sizeX, false, false) != 0)
                RTE_THROW(RTE::Exception, QStringLiteral("Can't write compressed image plane."));
        }
    }
    table.planeTable = writer.position();
    writePositions(writer, positions);
}

//! The buffer format of a vector frame's kind: components, choices and peak ratio.
const BufferFormatInfo& vectorFormatOf(const I_FrameVector& frame)
{
    // Two or more choices select the four-choice kind. The callers rule out the counts in between:
    // GetStorageBufferInfo admits only 1 or 4 before it asks, and storeMainData compares the
    // frame's choices with those of the format returned.
    return vectorFormatFor(dynamic_cast<const I_FrameVector3C*>(&frame) != nullptr, frame.GetChoices() >= 2,
                           frame.GetComponentIndex(ComponentNames::PeakRatio) >= 0);
}

//! Writes the planes of every slice of a vector frame in the layout of its format,
//! plane-major, as floats.
void assembleVectorFrame(const I_FrameVector& frame, unsigned char* target)
{
    // The layout follows from this frame's own format, while the caller sized the target from
    // elementBytes. The two must agree, or the planes would run past the target; storeMainData
    // checks this before it calls.
    const VectorPlaneLayout layout = VectorPlaneLayout::of(vectorFormatOf(frame));
    const unsigned int sizeX = frame.GetSizeX(), sizeY = frame.GetSizeY(), sizeZ = frame.GetSizeZ();
    const std::size_t count = std::size_t(sizeX) * sizeY;
    for (unsigned int z = 0; z < sizeZ; ++z)
    {
        C_VectorPlaneAccess access(&frame, z);
        const auto plane = [&](int p) {
            // The plane index runs slowest and the slice index inside it. With 2 slices of 100
            // points, plane 0 takes floats 0 to 199, and plane 1 of slice 0 starts at float 200,
            // which is byte 800.
            return reinterpret_cast<float*>(target + (std::size_t(p) * sizeZ + z) * count * sizeof(float));
        };
        for (int c = 0; c < layout.choices; ++c)
        {
            float* u = plane(layout.uPlane(c));
            float* v = plane(layout.vPlane(c));
            float* w = layout.componentsPerChoice == 3 ? plane(layout.wPlane(c)) : nullptr;
            for (unsigned int y = 0, i = 0; y < sizeY; ++y)
                for (unsigned int x = 0; x < sizeX; ++x, ++i)
                {
                    // GetVector fills three components in any case. For a two-component layout
                    // there is no W plane, and the third value is dropped.
                    float third = 0.0f;
                    access.GetVector(x, y, u[i], v[i], third, c);
                    if (w != nullptr)
                        w[i] = third;
                }
        }
        if (layout.peakRatio)
        {
            float* ratio = plane(layout.peakRatioPlane());
            for (unsigned int y = 0, i = 0; y < sizeY; ++y)
                for (unsigned int x = 0; x < sizeX; ++x, ++i)
                    ratio[i] = float(access.GetPeakRatio(x, y));
        }
        if (layout.selector)
        {
            float* selector = plane(layout.selectorPlane());
            for (unsigned int y = 0, i = 0; y < sizeY; ++y)
                for (unsigned int x = 0; x < sizeX; ++x, ++i)
                    selector[i] = access.IsEnabled(x, y) ? float(access.GetVectorActive(x, y)) + 1.0f : 0.0f;
        }
    }
}

//! The checks of vector frames that must hold before the first byte is written: the
//! per-slice access binds to every slice, and plane-wise components have names that
//! fit the 14 bytes of the plane record with their terminating zero.
void checkVectorFrames(const I_Buffer& buffer, unsigned int frameCount, bool planeTable)
{
    for (unsigned int f = 0; f < frameCount; ++f)
    {
        // The cast is not tested, so this must run after GetStorageBufferInfo has established that
        // all frames are vector frames.
        const auto* frame = dynamic_cast<const I_FrameVector*>(buffer.GetFrame(f));
        // The access object is built only for its constructor and dropped at once. A slice it
        // refuses stops the save here, not in assembleVectorFrame when the header is already in
        // the file.
        for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
            C_VectorPlaneAccess(frame, z);
        // Names matter only in files with a plane table, so without one the condition ends this
        // loop at once. A name of 13 characters passes; one of 14 would leave no room for the
        // terminating zero.
        for (int i = 0; planeTable && i < frame->GetComponentCount(); ++i)
            if (BufferIM7::IsComponentForPlaneWiseVector(*frame, i) &&
                frame->GetComponentName(i).size() >= PlaneRecord::NameSize)
                RTE_THROW(RTE::Exception, QStringLiteral("Can't export the vector component '%1' plane-wise to VC7: "
                                                         "its name is longer than 13 characters.")
                                              .arg(QString::fromStdString(frame->GetComponentName(i))));
    }
}

//! Writes each plane-wise component of every slice of every frame with its plane record,
//! and the plane table after them.
void writeVectorPlanes(const I_Buffer& buffer, FileWriter& writer, unsigned int frameCount, BufferPackType_t resolved,
                       OffsetTable& table)
{
    const auto* first = dynamic_cast<const I_FrameVector*>(buffer.GetFrame(0));
    const unsigned int sizeX = first->GetSizeX(), sizeY = first->GetSizeY(), sizeZ = first->GetSizeZ();
    std::size_t planeWise = 0;
    // The number of plane-wise components of frame 0 is the stride of the position table and holds
    // for all frames.
    for (int i = 0; i < first->GetComponentCount(); ++i)
        planeWise += BufferIM7::IsComponentForPlaneWiseVector(*first, i) ? 1 : 0;
    std::vector<std::uint64_t> positions(std::size_t(frameCount) * sizeZ * planeWise, 0);
    for (unsigned int f = 0; f < frameCount; ++f)
    {
        const auto* frame = dynamic_cast<const I_FrameVector*>(buffer.GetFrame(f));
        for (unsigned int z = 0; z < sizeZ; ++z)
        {
            // Counts the plane-wise components of this slice, while i also passes over the others.
            // The limit k < planeWise keeps a frame with more such components than frame 0 from
            // writing into the next slice's entries.
            std::size_t k = 0;
            for (int i = 0; i < frame->GetComponentCount() && k < planeWise; ++i)
            {
                if (!BufferIM7::IsComponentForPlaneWiseVector(*frame, i))
                    continue;
                // The entry points at the plane record, with the packed data right behind it. With
                // 2 slices and 3 components, slice 1 of frame 1 starts at entry (1 * 2 + 1) * 3 =
                // 9.
                positions[(std::size_t(f) * sizeZ + z) * planeWise + k++] = writer.position();
                const E_DataType type = frame->GetComponentType(i);
                unsigned char record[PlaneRecord::Size];
                PlaneRecord{static_cast<std::int16_t>(type), frame->GetComponentName(i)}.encode(record);
                writer.write(record, sizeof record, WriteDataFailed);
                I_PlaneBase* plane = frame->GetComponentPlane(i, z);
                // The length uses the component's own type, which the record names, because the
                // components need not all have the same element size.
                const std::uint64_t length = std::uint64_t(GetDataTypeSize(type)) * sizeX * sizeY;
                if (plane == nullptr ||
                    writeBlock(writer, plane->GetDataPointer(), length, resolved, sizeX, false, false) != 0)
                    RTE_THROW(RTE::Exception, QStringLiteral("Can't write compressed vector component."));
            }
        }
    }
    table.planeTable = writer.position();
    writePositions(writer, positions);
}
} // namespace

unsigned int BufferIM7::GetNumberOfComponents(I_Frame* frame)
{
    // Only optional components are counted. GetStorageBufferInfo uses the count to compare frames,
    // so a difference in the other components doesn't show up here.
    if (frame == nullptr)
        return 0;
    unsigned int count = 0;
    for (int i = 0; i < frame->GetComponentCount(); ++i)
        if (frame->IsOptionalComponent(i))
            ++count;
    return count;
}

// Checks the whole buffer and derives from frame 0 what the header and the data block need. It
// either throws or returns with frameCount equal to the buffer's frame count. The outputs are
// reset first and filled along the way, so after an exception they may be partly set and must not
// be used.
BufferFormat_t BufferIM7::GetStorageBufferInfo(const I_Buffer* buffer, unsigned int& sizeX, unsigned int& sizeY,
                                               unsigned int& sizeZ, unsigned int& frameCount,
                                               unsigned int& optionalComponentCount, unsigned int& vectorGrid,
                                               unsigned long& elementBytes)
{
    sizeX = sizeY = sizeZ = frameCount = optionalComponentCount = 0;
    vectorGrid = 1;
    elementBytes = 0;
    if (buffer == nullptr || buffer->GetFrameCount() == 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't export buffer without frames to IM7."));
    I_Frame* first = buffer->GetFrame(0);
    first->GetSize(sizeX, sizeY, sizeZ);
    frameCount = 1;
    if (sizeX == 0 || sizeY == 0 || sizeZ == 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't export empty frames to IM7."));
    optionalComponentCount = GetNumberOfComponents(first);

    const BufferFormatInfo* format = nullptr;
    if (dynamic_cast<I_FrameImage*>(first) != nullptr)
    {
        // The image's data type must have a format of its own in the file; no conversion to a
        // neighbouring type is tried.
        format = imageFormatFor(static_cast<ElementType>(first->GetDataType()));
        if (format == nullptr)
            RTE_THROW(RTE::Exception, QStringLiteral("Can't export this data type to IM7."));
        elementBytes = format->elementBytes();
    }
    else if (const auto* vector = dynamic_cast<I_FrameVector*>(first))
    {
        // Only the X grid goes out through the parameter. Save reads Y and Z from frame 0 when
        // they differ from it.
        vectorGrid = vector->GetVectorGridX();
        if (first->GetDataType() != DT_FLOAT)
            RTE_THROW(RTE::Exception, QStringLiteral("Can't export this data type to IM7."));
        const unsigned int choices = vector->GetChoices();
        for (unsigned int i = 1; i < buffer->GetFrameCount(); ++i)
        {
            const auto* other = dynamic_cast<I_FrameVector*>(buffer->GetFrame(i));
            if (other == nullptr)
                continue; // refused below: it breaks the run of stored frames
            // Frame 0's grid is the only one that goes into the header, so a frame with another
            // grid would lose its own.
            if (other->GetVectorGridX() != vector->GetVectorGridX() ||
                other->GetVectorGridY() != vector->GetVectorGridY() ||
                other->GetVectorGridZ() != vector->GetVectorGridZ())
                RTE_THROW(RTE::Exception,
                          QStringLiteral("Can't export vector fields in VC7 with different grid sizes in the frames."));
            if (other->GetChoices() != choices)
                RTE_THROW(RTE::VerificationFailed,
                          QStringLiteral("Can't export vector fields in VC7 with different number of choices."));
        }
        // The extended formats hold exactly four choices per grid point.
        if (choices != 1 && choices != 4)
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Can't export vector fields in VC7 with other than 1 or 4 choices."));
        format = &vectorFormatOf(*vector);
        // For vectors an element is all float planes of one grid point together: a format with 5
        // planes gives 20 bytes. storeMainData relies on the same rule when it checks the frames.
        elementBytes = 4ul * format->planesPerPoint;
    }
    else
        RTE_THROW(RTE::Exception, QStringLiteral("Can't export this frame type to IM7."));

    // Every frame is stored: one that does not match frame 0 is refused rather than
    // left out of the file.
    for (unsigned int i = 1; i < buffer->GetFrameCount(); ++i)
    {
        // A null frame is caught here; the loop over vector frames above merely skips it, since
        // the cast of a null pointer gives null.
        I_Frame* frame = buffer->GetFrame(i);
        if (frame == nullptr || !sameKind(*frame, *first) || frame->GetSizeX() != sizeX || frame->GetSizeY() != sizeY ||
            frame->GetSizeZ() != sizeZ || GetNumberOfComponents(frame) != optionalComponentCount)
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Can't export frames that differ from the first frame in type, data type, size "
                                     "or components to IM7 (frame %1).")
                          .arg(i));
        frameCount = i + 1;
    }
    return format->code;
}

// Turns the requested pack type, which may be one of the automatic choices, into the one recorded
// in the header. The format decides: for the fast choice word data get IMX and float or vector
// data stay unpacked, while for the small choice float and vector data get zlib.
BufferPackType_t BufferIM7::ResolvePackType(BufferPackType_t requested, BufferFormat_t format)
{
    const bool vectorOrFloat = format > 0 || format == BUFFER_FORMAT_FLOAT || format == BUFFER_FORMAT_DOUBLE;
    const bool word = format == BUFFER_FORMAT_WORD;
    // Kept as an int until the range check at the end, so that a value outside the implemented
    // pack types can be compared before it is cast back.
    int resolved = requested;
    switch (requested)
    {
    case BUFFER_PACK_AUTO_NONE:
        resolved = BUFFER_PACK_NONE;
        break;
    case BUFFER_PACK_AUTO_FAST:
        // An int format keeps the automatic value itself, so the checks after the switch decide
        // what becomes of it.
        resolved = word ? BUFFER_PACK_IMX : format == BUFFER_FORMAT_INT ? requested : BUFFER_PACK_NONE;
        break;
    case BUFFER_PACK_AUTO_SMALL:
        if (vectorOrFloat)
            resolved = BUFFER_PACK_ZLIB;
        else if (format == BUFFER_FORMAT_BYTE)
            resolved = BUFFER_PACK_NONE;
        else if (word || format == BUFFER_FORMAT_RGB)
            resolved = BUFFER_PACK_IMX;
        break;
    case BUFFER_PACK_NONE:
    case BUFFER_PACK_ZLIB:
    case BUFFER_PACK_LZ4:
        break;
    case BUFFER_PACK_IMX_PARALLEL:
        // The parallel variant is reduced to plain IMX here. Save looks at the requested value
        // again to tell whether the rows are to be packed independently.
        resolved = vectorOrFloat ? BUFFER_PACK_NONE : BUFFER_PACK_IMX;
        break;
    default:
        // Any other pack type asked for explicitly is dropped for vector and floating-point data,
        // which are then stored unpacked and not switched to zlib.
        if (vectorOrFloat)
            resolved = BUFFER_PACK_NONE;
        break;
    }
    // The word codecs pack 16-bit words: other data go through zlib, which loses nothing.
    if (!word && isWordPackType(resolved))
        resolved = BUFFER_PACK_ZLIB;
    if (resolved < BUFFER_PACK_NONE || resolved > BUFFER_PACK_LAST)
        RTE_THROW(RTE::Exception, QStringLiteral("Compression format not implemented yet."));
    return static_cast<BufferPackType_t>(resolved);
}

// Hands the result of writeBlock back unchanged, with 0 for success. The caller must test it, as
// the writers above do before they throw.
int BufferIM7::CompressAndWriteData(FILE* file, const void* data, unsigned long length, BufferPackType_t packType,
                                    unsigned int columns, bool withLeadIn, bool withRemainder)
{
    FileWriter writer(file);
    return writeBlock(writer, data, length, packType, columns, withLeadIn, withRemainder);
}

namespace
{
//! The start of the pixel planes of the image frames when they lie one after another in
//! memory in block order (frame, slice), null otherwise.
const unsigned char* consecutivePlanes(const std::vector<I_Frame*>& frames, unsigned int sizeZ,
                                       std::uint64_t planeBytes)
{
    const unsigned char* start = nullptr;
    const unsigned char* next = nullptr;
    for (I_Frame* frame : frames)
        for (unsigned int z = 0; z < sizeZ; ++z)
        {
            auto* image = dynamic_cast<I_FrameImage*>(frame);
            const auto* plane = image != nullptr ? static_cast<const unsigned char*>(image->GetRawPointer(z)) : nullptr;
            // The next plane must start exactly where the last one ended: with planes of 100 bytes
            // and the first at address 1000, the second must be at 1100. A gap, another order or a
            // plane without memory sends the caller to the plane-by-plane route.
            if (plane == nullptr || (next != nullptr && plane != next))
                return nullptr;
            start = start != nullptr ? start : plane;
            next = plane + planeBytes;
        }
    return start;
}

//! StoreMainData at the writer's position.
void storeMainData(const I_Buffer* buffer, FileWriter& writer, unsigned int frameCount, BufferPackType_t packType,
                   unsigned long elementBytes)
{
    // Checked again although Save passes a resolved type, because StoreMainData can be called
    // directly with any value.
    if (packTypeOf(packType) == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Compression format not implemented yet."));
    const I_Frame* first = buffer != nullptr ? buffer->GetFrame(0) : nullptr;
    if (first == nullptr || frameCount > buffer->GetFrameCount())
        RTE_THROW(RTE::Exception, QStringLiteral("Can't export this frame type"));
    const unsigned int sizeX = first->GetSizeX(), sizeY = first->GetSizeY(), sizeZ = first->GetSizeZ();
    const std::uint64_t planeBytes = std::uint64_t(elementBytes) * sizeX * sizeY;
    const std::uint64_t length = std::uint64_t(frameCount) * sizeZ * planeBytes;
    // Where unsigned long has 32 bits, as on Windows, the block must stay below 4 GiB. 128 slices
    // of 4096 x 4096 words make 4294967296 bytes, one more than the limit, and are refused.
    if (length > std::numeric_limits<unsigned long>::max())
        RTE_THROW(RTE::Exception, QStringLiteral("Out of memory during compression"));

    // Every stored frame is an image frame of frame 0's size and element size, or a
    // vector frame whose format has the planes of elementBytes and its choices.
    const bool vectors = dynamic_cast<const I_FrameVector*>(first) != nullptr;
    std::vector<I_Frame*> frames(frameCount);
    for (unsigned int f = 0; f < frameCount; ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        frames[f] = frame;
        const bool sameSize = frame->GetSizeX() == sizeX && frame->GetSizeY() == sizeY && frame->GetSizeZ() == sizeZ;
        if (vectors)
        {
            const auto* vector = dynamic_cast<const I_FrameVector*>(frame);
            const BufferFormatInfo* format = vector != nullptr ? &vectorFormatOf(*vector) : nullptr;
            // Both the plane count and the choices must match, since assembleVectorFrame writes by
            // the frame's own layout into a buffer sized by elementBytes.
            if (format == nullptr || !sameSize || 4ul * format->planesPerPoint != elementBytes ||
                vector->GetChoices() != unsigned(format->choices()))
                RTE_THROW(RTE::Exception, QStringLiteral("Can't export this frame type"));
        }
        else if (dynamic_cast<I_FrameImage*>(frame) == nullptr || !sameSize ||
                 GetDataTypeSize(frame->GetDataType()) != elementBytes)
            RTE_THROW(RTE::Exception, QStringLiteral("Can't export this frame type"));
    }
    const std::uint64_t frameBytes = std::uint64_t(sizeZ) * planeBytes;

    // An LZ4 block is packed in one call: straight from frames whose planes lie one after
    // another in memory, without a copy of them.
    if (!vectors && packType == BUFFER_PACK_LZ4)
        if (const unsigned char* whole = consecutivePlanes(frames, sizeZ, planeBytes))
        {
            // Vector frames never take this path, as their values must first be rearranged into
            // planes. The block gets a lead-in but no remainder.
            if (writeBlock(writer, whole, length, packType, sizeX, true, false) != 0)
                RTE_THROW(RTE::Exception, QStringLiteral("Out of memory during compression"));
            return;
        }

    // The block in block order: image planes straight from their memory (a missing plane
    // as zeros), vector frames assembled one at a time.
    std::unique_ptr<unsigned char[]> frameData;
    // One frame's worth of memory is allocated once and overwritten for each vector frame, so the
    // extra memory doesn't grow with the number of frames.
    if (vectors)
        frameData = allocateBytes(frameBytes, "Out of memory during compression");
    // The writer is told the full length in advance. The loop below must deliver exactly that:
    // sizeZ * planeBytes for each of the frameCount frames.
    DataBlockWriter block(writer, length, packType, sizeX);
    std::vector<unsigned char> zeros;
    for (I_Frame* frame : frames)
    {
        if (vectors)
        {
            // The cast can't give null here, because the check loop above has refused other
            // frames.
            assembleVectorFrame(*dynamic_cast<const I_FrameVector*>(frame), frameData.get());
            block.write(frameData.get(), frameBytes);
            continue;
        }
        auto* image = dynamic_cast<I_FrameImage*>(frame);
        for (unsigned int z = 0; z < sizeZ; ++z)
        {
            const void* plane = image->GetRawPointer(z);
            if (plane == nullptr)
            {
                // Sized at the first plane without memory; later calls with the same size change
                // nothing, so the bytes stay zero.
                zeros.resize(planeBytes);
                plane = zeros.data();
            }
            block.write(plane, planeBytes);
        }
    }
    const int result = block.finish();
    if (result == -2)
        RTE_THROW(RTE::Exception, QStringLiteral("Compression format not implemented yet."));
    if (result == -1)
        RTE_THROW(RTE::Exception, QStringLiteral("Out of memory during compression"));
}
} // namespace

// Writes the single data block alone, without header or offset table. The element size must be the
// one GetStorageBufferInfo yields for this buffer, or the frames are refused.
void BufferIM7::StoreMainData(const I_Buffer* buffer, FILE* file, unsigned int frameCount, BufferPackType_t packType,
                              unsigned long elementBytes)
{
    FileWriter writer(file);
    storeMainData(buffer, writer, frameCount, packType, elementBytes);
}

// Writes header, frame data, attributes, masks and typed scalars in this order, and the offset
// table last. The sections note their start in the table as they are written, so a new section
// must be placed before the table is written. The checks come first because the later steps use
// frame 0's size and type for all frames without testing again.
void BufferIM7::Save(const I_Buffer* buffer, FILE* file, BufferPackType_t packType, bool planeTable)
{
    if (buffer == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("No buffer given."));
    if (file == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("No file given."));

    unsigned int sizeX = 0, sizeY = 0, sizeZ = 0, frameCount = 0, optionalComponents = 0, vectorGrid = 1;
    unsigned long elementBytes = 0;
    const BufferFormat_t format =
        GetStorageBufferInfo(buffer, sizeX, sizeY, sizeZ, frameCount, optionalComponents, vectorGrid, elementBytes);
    // Needs the format, so it has to follow GetStorageBufferInfo. From here on the resolved type
    // counts; the requested one is used only for the version, the parallel IMX rows and the
    // typed-scalar records.
    const BufferPackType_t resolved = ResolvePackType(packType, format);
    const bool vectors = bufferFormatOf(format).vector;
    if (vectors)
        checkVectorFrames(*buffer, frameCount, planeTable);
    IM7MasksTypedScalars::CheckTypedScalarsStorable(buffer, frameCount);

    Header header;
    header.fileType = planeTable ? 1 : 0;
    header.packType = static_cast<std::int16_t>(resolved);
    header.typedScalarPackType = static_cast<std::int16_t>(resolved);
    header.bufferFormat = static_cast<std::int16_t>(format);
    header.sizeX = sizeX;
    header.sizeY = sizeY;
    header.sizeZ = sizeZ;
    header.frameCount = frameCount;
    header.vectorGrid = static_cast<std::int16_t>(vectorGrid);
    header.headerFlags = FlagOffsetTable | FlagVersion;
    // The header always holds the X grid, and Y and Z are added only if one of them differs from
    // it. A grid of 16, 16, 16 needs no flag; 16, 16, 8 sets it and stores 16 and 8.
    if (const auto* vector = dynamic_cast<const I_FrameVector*>(buffer->GetFrame(0));
        vector != nullptr && (vector->GetVectorGridY() != vectorGrid || vector->GetVectorGridZ() != vectorGrid))
    {
        header.headerFlags |= FlagGridYZ;
        header.vectorGridY = static_cast<std::int16_t>(vector->GetVectorGridY());
        header.vectorGridZ = static_cast<std::int16_t>(vector->GetVectorGridZ());
    }
    // One-choice vector files without plane table keep the enabled flags in the typed
    // scalar "TS:isValid", written with the typed scalars.
    const bool validFlagsAsTypedScalar = !planeTable && vectors && !bufferFormatOf(format).fourChoices;
    // The same flag is passed to WriteTypedScalarSections below, so that the header and the typed
    // scalars agree on where the enabled flags are.
    header.validFlagsAsTypedScalar = validFlagsAsTypedScalar ? 1 : 0;
    // The version numbers are set only for LZ4 and plane tables; in other files the fields keep
    // their initial values, although FlagVersion is set either way.
    if (packType == BUFFER_PACK_LZ4 || planeTable)
    {
        header.versionMajor = VersionMajor;
        header.versionMinor = VersionMinor;
    }
    FileWriter writer(file);
    // The header goes out complete before any data and isn't revisited here, so all its fields
    // must be set by now.
    header.write(writer);

    OffsetTable table;
    if (planeTable && vectors)
        writeVectorPlanes(*buffer, writer, frameCount, resolved, table);
    else if (planeTable)
        writeImagePlanes(*buffer, writer, frameCount, resolved, elementBytes, table);
    else
    {
        // IMX asked for as 19 packs its rows independently; the header records 1.
        const bool parallel = packType == BUFFER_PACK_IMX_PARALLEL && resolved == BUFFER_PACK_IMX;
        storeMainData(buffer, writer, frameCount, parallel ? BUFFER_PACK_IMX_PARALLEL : resolved, elementBytes);
    }

    // Taken right after the frame data, whose end depends on how well they packed.
    table.attributes = writer.position();
    IM7Attributes::WriteIM7Attributes(buffer, writer, false);

    const bool masks = anyMask(*buffer, frameCount);
    if (masks)
        writeMasks(*buffer, writer, frameCount, planeTable, resolved, table);

    // Typed-scalar records carry their own pack type: never a lossy one.
    const int recordPackType = IM7MasksTypedScalars::TypedScalarRecordPackType(packType, resolved);
    // The mask result is passed on so that the typed-scalar sections are written knowing whether a
    // mask section exists. They receive the table as well, to enter their own offsets before it is
    // written.
    IM7MasksTypedScalars::WriteTypedScalarSections(buffer, frameCount, writer, format, planeTable, masks, resolved,
                                                   recordPackType, validFlagsAsTypedScalar, table);
    table.write(writer);
}
} // namespace BufferApi
