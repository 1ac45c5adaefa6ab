// Reading of IM7/VC7 files: header and offset table, the frames, the single data
// block or the plane table, the attribute block, masks and typed scalars, and the
// post-load fix-ups. Every size, count and position taken from the file is checked
// against the file's size before anything is allocated, created or copied.

#include "Buffer2File.IM7/BufferIM7.h"
#include "Buffer2File.IM7/IM7Format.h"
#include "Buffer2File.IM7/IM7Sections.h"
#include "Buffer2File.IM7/ZlibBlockStream.h"
#include "Buffer2File.IM7/PostLoadIM7.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneValues.h"
#include "Core/Buffer/VectorAccess.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Compression.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace BufferApi
{
using namespace IM7Format;

namespace
{
const std::string ComponentIndexAttribute = "COMPONENT_INDEX";

//! Bytes between the current position and the end of the file.
std::uint64_t bytesLeft(FILE* file, std::uint64_t fileSize)
{
    const std::uint64_t position = RTE::FileSystem::GetPosition(file);
    return position < fileSize ? fileSize - position : 0;
}

//! Runs the codec into the target. A codec that writes more than the target holds
//! (a row count rounded up to 1) writes into a scratch block of which the target
//! receives its length.
void unpack(RTE::I_Compression& codec, const unsigned char* packed, std::uint64_t packedSize, void* target,
            unsigned long length, std::uint64_t written)
{
    unsigned char* destination = static_cast<unsigned char*>(target);
    std::unique_ptr<unsigned char[]> scratch;
    if (written > length)
    {
        scratch = tryAllocate(written);
        if (!scratch)
            RTE_THROW(RTE::Exception, QStringLiteral("Out of memory."));
        destination = scratch.get();
    }
    unsigned long size = static_cast<unsigned long>(std::max<std::uint64_t>(written, length));
    const int result = codec.Decompress(packed, static_cast<unsigned long>(packedSize), destination, size);
    if (result != 0)
        RTE_THROW(RTE::Exception, QString::fromStdString(codec.GetErrorMessage(result)));
    if (scratch)
        std::memcpy(target, scratch.get(), length);
}

//! Hands the whole pages between `begin` and `end` back to the system: their contents are
//! no longer needed (they read as zeros should they be touched again).
void releasePages(unsigned char* begin, const unsigned char* end)
{
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) / page * page;
    if (page > 0 && last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

//! Reads `size` bytes (at most what the file still holds) into a new block.
std::unique_ptr<unsigned char[]> readPacked(FILE* file, std::uint64_t size)
{
    auto packed = tryAllocate(size);
    if (!packed)
        RTE_THROW(RTE::Exception, QStringLiteral("Out of memory."));
    readExact(file, packed.get(), size);
    return packed;
}

//! The reading side of every block: ReadMainData with the file's size known.
void readBlock(FILE* file, std::uint64_t fileSize, void* target, unsigned long length, int packType, int columns,
               bool withLeadIn, bool withRemainder)
{
    const std::optional<PackCodec> codecInfo = codecOf(packType);
    if (!codecInfo)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't decompress this format yet."));
    const auto codec = createCodec(codecInfo->pluginType);

    if (packType == BUFFER_PACK_NONE)
    {
        if (length > bytesLeft(file, fileSize))
            RTE_THROW(RTE::VerificationFailed, QString::fromLatin1(IncompleteData));
        readExact(file, target, length);
        return;
    }

    if (packType == BUFFER_PACK_ZLIB || packType == BUFFER_PACK_LZ4)
    {
        std::uint64_t packedSize = 0;
        if (packType == BUFFER_PACK_ZLIB)
        {
            packedSize = readU32(file);
            if (packedSize == 0)
                packedSize = readU64(file);
        }
        else
            packedSize = readU64(file);
        if (packedSize > bytesLeft(file, fileSize))
            RTE_THROW(RTE::VerificationFailed, QString::fromLatin1(IncompleteData));
        const auto packed = readPacked(file, packedSize);
        unsigned long size = length;
        const int result = codec->Decompress(packed.get(), static_cast<unsigned long>(packedSize),
                                             static_cast<unsigned char*>(target), size);
        if (result != 0)
            RTE_THROW(RTE::Exception, QString::fromStdString(codec->GetErrorMessage(result)));
        if (size != length)
            RTE_THROW(RTE::VerificationFailed, QString::fromLatin1(IncompleteData));
        return;
    }

    if (columns <= 0)
        RTE_THROW(RTE::VerificationFailed, QString::fromLatin1(SizesExceedFile));

    if (codecInfo->imx)
    {
        if (withLeadIn)
        {
            unsigned char leadIn[2];
            readExact(file, leadIn, sizeof leadIn);
            const std::uint64_t skipped = std::uint64_t(leadIn[0]) * leadIn[1];
            if (skipped > bytesLeft(file, fileSize))
                RTE_THROW(RTE::VerificationFailed, QString::fromLatin1(IncompleteData));
            RTE::FileSystem::SetPosition(file, RTE::FileSystem::GetPosition(file) + skipped);
        }
        const std::uint64_t start = RTE::FileSystem::GetPosition(file);
        const BlockShape shape = blockShape(length, columns, withRemainder);
        FileParameters settings{{"Columns", shape.columns}, {"Rows", shape.rows}};
        codec->SetParameters(settings);
        const std::uint64_t packedSize =
            std::min<std::uint64_t>(codec->GetCompressionSizeLimit(length), bytesLeft(file, fileSize));
        const auto packed = readPacked(file, packedSize);
        const std::uint64_t written =
            std::uint64_t(std::max(shape.rows, 1)) * static_cast<std::uint64_t>(std::max(shape.columns, 0)) * 2u;
        unpack(*codec, packed.get(), packedSize, target, length, written);

        const FileParameters result = codec->GetParameters();
        const auto size = result.find("Size");
        const unsigned long* used = size != result.end() ? std::get_if<unsigned long>(&size->second) : nullptr;
        if (used == nullptr || *used > packedSize)
            RTE_THROW(RTE::VerificationFailed, QString::fromLatin1(IncompleteData));
        RTE::FileSystem::SetPosition(file, start + *used);
        if (shape.remainder != 0)
        {
            const std::uint64_t at = std::uint64_t(shape.rows) * std::uint64_t(shape.columns) * 2u;
            if (std::fread(static_cast<unsigned char*>(target) + at, 1, shape.remainder, file) != shape.remainder)
                RTE_THROW(RTE::Exception, QStringLiteral("Can't read data from IM7 file."));
        }
        return;
    }

    // Fixed bits of word: as many packed bytes as the codec's size limit for the block.
    const BlockShape shape = blockShape(length, columns, false);
    FileParameters settings{{"Columns", columns}, {"Rows", shape.rows}, {"FixedBits", codecInfo->fixedBits}};
    codec->SetParameters(settings);
    const std::uint64_t packedSize =
        std::min<std::uint64_t>(codec->GetCompressionSizeLimit(length), bytesLeft(file, fileSize));
    const auto packed = readPacked(file, packedSize);
    const std::uint64_t written = std::uint64_t(std::max(shape.rows, 1)) * std::uint64_t(columns) * 2u;
    unpack(*codec, packed.get(), packedSize, target, length, written);
}

//! The sections of an open file and the checks of positions against its size.
struct FileSections
{
    std::uint64_t fileSize = 0;
    std::uint64_t dataEnd = 0;   // start of the offset table, or the file size without one
    std::uint64_t dataLimit = 0; // the frame data end before the first section
    OffsetTable table;

    //! A section or plane position must lie between the header and the offset table.
    void checkPosition(std::uint64_t position) const
    {
        if (position < HeaderSize || position >= dataEnd)
            RTE_THROW(RTE::VerificationFailed, QString::fromLatin1(PositionOutsideFile));
    }

    //! Reads a table of `count` 64-bit positions at `position`, each checked.
    std::vector<std::uint64_t> readPositions(FILE* file, std::uint64_t position, std::uint64_t count) const
    {
        checkPosition(position);
        if (count > (dataEnd - position) / 8u)
            RTE_THROW(RTE::VerificationFailed, QString::fromLatin1(PositionOutsideFile));
        RTE::FileSystem::SetPosition(file, position);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(count) * 8u);
        readExact(file, bytes.data(), bytes.size());
        std::vector<std::uint64_t> positions(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < positions.size(); ++i)
        {
            positions[i] = loadU64(bytes.data() + 8 * i);
            checkPosition(positions[i]);
        }
        return positions;
    }
};

//! Rejects sizes that no file of this size can hold: the frame data must fit in the
//! bytes between header and offset table at the pack type's largest expansion, and
//! the number of planes to create is bounded the same way (with room for small files).
void checkSizesFitFile(const Header& header, std::uint64_t planesPerFrame, std::uint64_t elementSize,
                       const FileSections& sections)
{
    const std::uint64_t room = sections.dataLimit > HeaderSize ? sections.dataLimit - HeaderSize : 0;
    // Packed blocks of a few bytes may unpack to more than the expansion factor says.
    const std::uint64_t slack = header.packType == BUFFER_PACK_NONE ? 0u : 1024u;
    const std::uint64_t budget = saturatingProduct({maxExpansion(header.packType), room}) + slack;
    const std::uint64_t planes = saturatingProduct({header.frameCount, header.sizeZ, planesPerFrame});
    const std::uint64_t bytes = saturatingProduct({planes, header.sizeX, header.sizeY, elementSize});
    constexpr std::uint64_t BytesPerPlaneObject = 128;
    constexpr std::uint64_t ObjectAllowance = std::uint64_t(4) << 20;
    if (bytes > budget || saturatingProduct({planes, BytesPerPlaneObject}) > budget + ObjectAllowance)
        RTE_THROW(RTE::VerificationFailed, QString::fromLatin1(SizesExceedFile));
    constexpr auto largest = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    if (header.sizeX > largest || header.sizeY > largest || header.sizeZ > largest || header.frameCount > largest)
        RTE_THROW(RTE::VerificationFailed, QString::fromLatin1(SizesExceedFile));
}

//! The frame of the buffer's format, appended to the buffer.
//! An image frame whose pixel planes hold no initial values; null when none can be made.
I_FrameImage* createUninitializedImage(I_Buffer* buffer, unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ,
                                       E_DataType type)
{
    std::vector<void*> planes;
    for (unsigned int z = 0; z < sizeZ; ++z)
        if (void* memory = AllocateUninitializedPlaneValues(type, std::uint64_t(sizeX) * sizeY))
            planes.push_back(memory);
    I_FrameImage* frame = planes.size() == sizeZ ? CreateImageFrameWithPlaneMemory(type, sizeX, sizeY, planes) : nullptr;
    if (frame == nullptr)
    {
        for (void* memory : planes)
            FreePlaneValues(memory, type);
        return nullptr;
    }
    buffer->AddFrame(frame);
    return frame;
}

I_Frame* createFrame(I_Buffer* buffer, const Header& header, E_DataType type, bool isVector, bool isThreeComponent,
                     bool hasFourChoices, bool hasPeakRatio, unsigned int sizeX, unsigned int sizeY,
                     unsigned int sizeZ, bool uninitialized)
{
    I_Frame* frame = nullptr;
    if (isVector)
    {
        const int choices = hasFourChoices ? 4 : 1;
        const unsigned int grid = static_cast<unsigned int>(std::max<int>(header.vectorGrid, 0));
        I_FrameVector* vector = nullptr;
        if (isThreeComponent)
            vector = buffer->CreateFrameVector3C(sizeX, sizeY, sizeZ, choices, DT_FLOAT, grid, grid, grid);
        else
            vector = buffer->CreateFrameVector2C(sizeX, sizeY, sizeZ, choices, DT_FLOAT, grid, grid, grid);
        if (vector != nullptr)
        {
            if (hasPeakRatio)
                vector->AddComponent("TS:Peak ratio", DT_FLOAT, {});
            if (header.headerFlags & FlagGridYZ)
            {
                vector->SetVectorGridY(static_cast<unsigned int>(std::max<int>(header.vectorGridY, 0)));
                vector->SetVectorGridZ(static_cast<unsigned int>(std::max<int>(header.vectorGridZ, 0)));
            }
        }
        frame = vector;
    }
    else
    {
        if (uninitialized)
            frame = createUninitializedImage(buffer, sizeX, sizeY, sizeZ, type);
        if (frame == nullptr)
            frame = buffer->CreateFrameImage(sizeX, sizeY, sizeZ, type);
    }
    if (frame == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't create a frame of the file's format."));

    // The index of the first extra component, for the data distribution.
    C_FrameAttributes(frame).SetString(ComponentIndexAttribute, QString::number(frame->GetComponentCount()));
    for (int j = 0; j < header.extraPlaneCount; ++j)
        frame->AddComponent("#" + std::to_string(j) + "#", type, {});
    return frame;
}

//! The component of the frame that holds plane `plane` of a frame in the single
//! data block of an image file: the pixels, then the extra components.
unsigned char* imagePlaneTarget(I_FrameImage& frame, int plane, unsigned int z, std::uint64_t planeBytes)
{
    if (plane == 0)
    {
        void* pixels = frame.GetRawPointer(z);
        if (pixels == nullptr)
            RTE_THROW(RTE::Exception, QStringLiteral("Invalid plane address."));
        return static_cast<unsigned char*>(pixels);
    }
    I_PlaneBase* component = frame.GetComponentPlane(plane, z);
    if (component == nullptr || component->GetSizeX() != frame.GetSizeX() || component->GetSizeY() != frame.GetSizeY()
        || std::uint64_t(GetDataTypeSize(component->GetDataType())) * frame.GetSizeX() * frame.GetSizeY() != planeBytes)
        return nullptr;
    return static_cast<unsigned char*>(component->GetDataPointer());
}

//! Reads the mask planes of a plane-table file.
void readMaskPlanes(I_Buffer* buffer, FILE* file, const FileSections& sections, const Header& header)
{
    const std::uint64_t planeCount = std::uint64_t(header.frameCount) * header.sizeZ;
    const std::vector<std::uint64_t> positions = sections.readPositions(file, sections.table.maskPlaneTable, planeCount);
    const unsigned long planeBytes = static_cast<unsigned long>(std::uint64_t(header.sizeX) * header.sizeY);
    std::vector<unsigned char> bytes(planeBytes);
    for (unsigned int f = 0; f < header.frameCount; ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        frame->CreateMask();
        const int mask = frame->GetComponentIndex(I_Frame::COMPONENT_MASK);
        for (unsigned int z = 0; z < header.sizeZ; ++z)
        {
            RTE::FileSystem::SetPosition(file, positions[std::size_t(f) * header.sizeZ + z]);
            const std::uint32_t packType = readU32(file);
            readBlock(file, sections.fileSize, bytes.data(), planeBytes,
                      packType > std::uint32_t(BUFFER_PACK_LAST) ? BUFFER_PACK_LAST + 1 : int(packType),
                      int(header.sizeX), false, true);
            I_PlaneBase* plane = frame->GetComponentPlane(mask, z);
            if (plane == nullptr)
                RTE_THROW(RTE::Exception, QStringLiteral("Invalid plane address."));
            auto* valid = static_cast<unsigned char*>(plane->GetDataPointer());
            for (unsigned long i = 0; i < planeBytes; ++i)
                valid[i] = bytes[i] != 0 ? 1 : 0;
        }
    }
}

//! Whether the buffer or any frame carries a non-empty "DisplayReplaceByZero".
bool hasZeroValueAttribute(I_Buffer* buffer)
{
    const std::string& name = Attr::displayReplaceByZero;
    if (!C_BufferAttributes(buffer).GetString(name).isEmpty())
        return true;
    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
        if (!C_FrameAttributes(buffer->GetFrame(f)).GetString(name).isEmpty())
            return true;
    return false;
}

void deleteAttributeEverywhere(I_Buffer* buffer, const std::string& name)
{
    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
        buffer->GetFrame(f)->DeleteAttribute(name);
    buffer->DeleteAttribute(name);
}

//! Reads the pixel planes of an image file in plane-table mode, each straight into its plane.
void readImagePlanes(I_Buffer* buffer, FILE* file, const FileSections& sections, const Header& header,
                     unsigned long elementSize)
{
    const std::vector<std::uint64_t> positions =
        sections.readPositions(file, sections.table.planeTable, std::uint64_t(header.frameCount) * header.sizeZ);
    const unsigned long planeBytes =
        static_cast<unsigned long>(std::uint64_t(header.sizeX) * header.sizeY * elementSize);
    for (unsigned int f = 0; f < header.frameCount; ++f)
    {
        auto* frame = dynamic_cast<I_FrameImage*>(buffer->GetFrame(f));
        for (unsigned int z = 0; frame != nullptr && z < header.sizeZ; ++z)
        {
            RTE::FileSystem::SetPosition(file, positions[std::size_t(f) * header.sizeZ + z]);
            readBlock(file, sections.fileSize, imagePlaneTarget(*frame, 0, z, planeBytes), planeBytes,
                      header.packType, int(header.sizeX), false, false);
        }
    }
}

//! The layout of the planes of a vector frame in the single data block.
struct VectorPlanes
{
    int planesPerPoint = 2; // of the buffer format
    int extraPlanes = 0;
    bool fourChoices = false;
    bool peakRatio = false;
    bool validFlagsAsTypedScalar = false;
};

//! The active choice of a selector value: disabled below 0.5, else the value truncated
//! minus 1, kept within the choices (NaN and values beyond the choices included).
void applySelector(C_VectorPlaneAccess& access, unsigned int x, unsigned int y, float selector, int choices)
{
    if (!(selector >= 0.5f))
    {
        access.SetVectorActive(x, y, 0);
        access.SetEnabled(x, y, false);
        return;
    }
    const float choice = std::min(std::trunc(selector) - 1.0f, float(choices - 1));
    access.SetVectorActive(x, y, std::max(0, int(choice)));
    access.SetEnabled(x, y, true);
}

//! Fills frame f from its part of the single data block: P planes of Z slices of
//! sizeX × sizeY floats, plane-major.
void fillVectorFrame(I_Buffer* buffer, unsigned int f, const unsigned char* frameData, const VectorPlanes& layout)
{
    auto* frame = dynamic_cast<I_FrameVector*>(buffer->GetFrame(f));
    if (frame == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't read buffer with empty size."));
    const unsigned int sizeX = frame->GetSizeX(), sizeY = frame->GetSizeY(), sizeZ = frame->GetSizeZ();
    const std::size_t count = std::size_t(sizeX) * sizeY;
    const int choices = layout.fourChoices ? 4 : 1;
    const int first = layout.fourChoices ? 1 : 0;
    bool ok = false;
    const int extraIndex = C_FrameAttributes(frame).GetString(ComponentIndexAttribute).toInt(&ok);
    for (unsigned int z = 0; z < sizeZ; ++z)
    {
        C_VectorPlaneAccess access(frame, z);
        const int stride = access.HasW() ? 3 : 2;
        if (first + choices * stride + (layout.peakRatio ? 1 : 0) > layout.planesPerPoint
            || access.GetChoices() < choices)
            RTE_THROW(RTE::Exception, QStringLiteral("Can't read this data format yet."));
        // Plane p of this slice.
        const auto plane = [&](int p) {
            return reinterpret_cast<const float*>(frameData + (std::size_t(p) * sizeZ + z) * count * sizeof(float));
        };
        for (int c = choices - 1; c >= 0; --c)
        {
            const float* u = plane(first + c * stride);
            const float* v = plane(first + c * stride + 1);
            const float* w = access.HasW() ? plane(first + c * stride + 2) : nullptr;
            for (unsigned int y = 0, i = 0; y < sizeY; ++y)
                for (unsigned int x = 0; x < sizeX; ++x, ++i)
                {
                    const float third = w != nullptr ? w[i] : 0.0f;
                    access.SetVector(x, y, u[i], v[i], third, c);
                    if (c == 0)
                        access.SetEnabled(x, y, layout.fourChoices || layout.validFlagsAsTypedScalar || u[i] != 0.0f
                                                    || v[i] != 0.0f || third != 0.0f || std::isnan(u[i])
                                                    || std::isnan(v[i]) || std::isnan(third));
                }
        }
        if (layout.fourChoices)
        {
            const float* selector = plane(0);
            for (unsigned int y = 0, i = 0; y < sizeY; ++y)
                for (unsigned int x = 0; x < sizeX; ++x, ++i)
                    applySelector(access, x, y, selector[i], choices);
        }
        if (layout.peakRatio)
        {
            const float* ratio = plane(layout.planesPerPoint - 1);
            for (unsigned int y = 0, i = 0; y < sizeY; ++y)
                for (unsigned int x = 0; x < sizeX; ++x, ++i)
                    access.SetPeakRatio(x, y, ratio[i]);
        }
        for (int k = 0; k < layout.extraPlanes; ++k)
        {
            const float* extra = plane(layout.planesPerPoint + k);
            for (unsigned int y = 0, i = 0; y < sizeY; ++y)
                for (unsigned int x = 0; x < sizeX; ++x, ++i)
                    frame->SetComponentPixel((ok ? extraIndex : 0) + k, x, y, z, extra[i]);
        }
    }
}

//! Reads the planes of a vector file in plane-table mode: each plane-wise component
//! of every frame and slice, found by the name in its plane record.
void readVectorPlanes(I_Buffer* buffer, FILE* file, const FileSections& sections, const Header& header)
{
    const auto* first = dynamic_cast<I_FrameVector*>(buffer->GetFrame(0));
    std::uint64_t planeWise = 0;
    for (int i = 0; i < first->GetComponentCount(); ++i)
        planeWise += BufferIM7::IsComponentForPlaneWiseVector(*first, i) ? 1 : 0;
    const std::vector<std::uint64_t> positions = sections.readPositions(
        file, sections.table.planeTable, std::uint64_t(header.frameCount) * header.sizeZ * planeWise);
    for (unsigned int f = 0; f < header.frameCount; ++f)
    {
        auto* frame = dynamic_cast<I_FrameVector*>(buffer->GetFrame(f));
        for (unsigned int z = 0; z < header.sizeZ; ++z)
        {
            std::uint64_t k = 0;
            for (int i = 0; i < frame->GetComponentCount() && k < planeWise; ++i)
            {
                if (!BufferIM7::IsComponentForPlaneWiseVector(*frame, i))
                    continue;
                RTE::FileSystem::SetPosition(file, positions[(std::size_t(f) * header.sizeZ + z) * planeWise + k++]);
                unsigned char record[PlaneRecordSize];
                readExact(file, record, sizeof record);
                const auto type = static_cast<E_DataType>(static_cast<std::int16_t>(loadU16(record)));
                const char* name = reinterpret_cast<const char*>(record + 2);
                const int component =
                    frame->GetComponentIndex(std::string(name, strnlen(name, PlaneRecordNameSize)));
                if (component < 0)
                    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid plane wise vector component name"));
                if (frame->GetComponentType(component) != type)
                    RTE_THROW(RTE::VerificationFailed,
                              QStringLiteral("Invalid plane wise vector component data type"));
                I_PlaneBase* plane = frame->GetComponentPlane(component, z);
                if (plane == nullptr)
                    RTE_THROW(RTE::Exception, QStringLiteral("Invalid plane address."));
                const std::uint64_t length = std::uint64_t(GetDataTypeSize(type)) * header.sizeX * header.sizeY;
                readBlock(file, sections.fileSize, plane->GetDataPointer(), static_cast<unsigned long>(length),
                          header.packType, int(header.sizeX), false, false);
            }
        }
    }
}

//! One-choice vector files keep the enabled flags in the typed scalar "TS:isValid",
//! which is removed once the flags are set.
void enabledFlagsFromTypedScalar(I_Buffer* buffer)
{
    const std::string name = "TS:isValid";
    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
    {
        auto* frame = dynamic_cast<I_FrameVector*>(buffer->GetFrame(f));
        const int component = frame != nullptr ? frame->GetComponentIndex(name) : -1;
        if (component < 0)
            continue;
        for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
        {
            C_VectorPlaneAccess access(frame, z);
            I_PlaneBase* valid = frame->GetComponentPlane(component, z);
            for (unsigned int y = 0; valid != nullptr && y < frame->GetSizeY(); ++y)
                for (unsigned int x = 0; x < frame->GetSizeX(); ++x)
                    access.SetEnabled(x, y, valid->GetPixelInt32(x, y) != 0);
        }
        frame->DeleteComponent(component);
    }
}
} // namespace

I_Frame* IM7Format::createFrameOfFile(I_Buffer* buffer, const Header& header, unsigned int sizeX, unsigned int sizeY,
                                      unsigned int sizeZ)
{
    unsigned long elementSize = 0;
    int planesPerPoint = 1;
    bool isVector = false, isThreeComponent = false, hasFourChoices = false, hasPeakRatio = false;
    const E_DataType type = BufferIM7::GetBufferFormat(static_cast<BufferFormat_t>(header.bufferFormat), elementSize,
                                                       planesPerPoint, isVector, isThreeComponent, hasFourChoices,
                                                       hasPeakRatio);
    return createFrame(buffer, header, type, isVector, isThreeComponent, hasFourChoices, hasPeakRatio, sizeX, sizeY,
                       sizeZ, false);
}

E_DataType BufferIM7::GetBufferFormat(BufferFormat_t format, unsigned long& elementSize, int& planesPerPoint,
                                      bool& isVector, bool& isThreeComponent, bool& hasFourChoices,
                                      bool& hasPeakRatio)
{
    isVector = isThreeComponent = hasFourChoices = hasPeakRatio = false;
    planesPerPoint = 1;
    switch (format)
    {
    case BUFFER_FORMAT_IMAGE_OLD:
    case BUFFER_FORMAT_WORD_OLD:
    case BUFFER_FORMAT_WORD:
        elementSize = 2;
        return DT_WORD;
    case BUFFER_FORMAT_BYTE:
        elementSize = 1;
        return DT_BYTE;
    case BUFFER_FORMAT_FLOAT:
    case BUFFER_FORMAT_FLOAT_OLD:
        elementSize = 4;
        return DT_FLOAT;
    case BUFFER_FORMAT_DOUBLE:
        elementSize = 8;
        return DT_DOUBLE;
    case BUFFER_FORMAT_RGB:
        elementSize = 4;
        return DT_RGB;
    case BUFFER_FORMAT_INT:
        elementSize = 4;
        return DT_INT32;
    case BUFFER_FORMAT_VECTOR_2C_4CHOICES:
    case BUFFER_FORMAT_VECTOR_2C:
    case BUFFER_FORMAT_VECTOR_2C_4CHOICES_PEAK:
    case BUFFER_FORMAT_VECTOR_3C:
    case BUFFER_FORMAT_VECTOR_3C_4CHOICES_PEAK:
    case BUFFER_FORMAT_VECTOR_3C_4CHOICES:
        break;
    default:
        RTE_THROW(RTE::Exception, QStringLiteral("Can't read this data format yet."));
    }
    static constexpr int Planes[7] = {0, 9, 2, 10, 3, 14, 13};
    isVector = true;
    isThreeComponent = format >= BUFFER_FORMAT_VECTOR_3C;
    hasFourChoices = format != BUFFER_FORMAT_VECTOR_2C && format != BUFFER_FORMAT_VECTOR_3C;
    hasPeakRatio = format == BUFFER_FORMAT_VECTOR_2C_4CHOICES_PEAK || format == BUFFER_FORMAT_VECTOR_3C_4CHOICES_PEAK;
    planesPerPoint = Planes[format];
    elementSize = 4;
    return DT_FLOAT;
}

bool BufferIM7::IsComponentForPlaneWiseVector(const I_FrameVector& frame, int index)
{
    const std::string name = frame.GetComponentName(index);
    if (name == I_FrameVector::COMPONENT_ACTIVE_CHOICE)
        return frame.GetChoices() >= 2;
    return !frame.IsOptionalComponent(index) && name != I_Frame::COMPONENT_MASK;
}

void BufferIM7::ReadMainData(FILE* file, void* target, unsigned long length, BufferPackType_t packType, int columns,
                             bool withLeadIn, bool withRemainder)
{
    readBlock(file, RTE::FileSystem::GetSize(file), target, length, packType, columns, withLeadIn, withRemainder);
}

void BufferIM7::ReadDataAndFillFrames(FILE* file, BufferPackType_t packType, I_Buffer* buffer,
                                      unsigned long elementSize, int planesPerPoint, int extraPlaneCount,
                                      bool hasFourChoices, bool hasPeakRatio, bool validFlagsAsTypedScalar)
{
    const unsigned int frameCount = buffer->GetFrameCount();
    I_Frame* first = frameCount != 0 ? buffer->GetFrame(0) : nullptr;
    if (first == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't read buffer with empty size."));
    const unsigned int sizeX = first->GetSizeX(), sizeY = first->GetSizeY(), sizeZ = first->GetSizeZ();
    const int planes = planesPerPoint + std::max(extraPlaneCount, 0);
    const std::uint64_t planeBytes = saturatingProduct({sizeX, sizeY, elementSize});
    const std::uint64_t length = saturatingProduct({std::uint64_t(std::max(planes, 0)), sizeZ, frameCount, planeBytes});
    if (length == 0)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't read buffer with empty size."));
    for (unsigned int f = 1; f < frameCount; ++f)
    {
        const I_Frame* frame = buffer->GetFrame(f);
        if (frame->GetSizeX() != sizeX || frame->GetSizeY() != sizeY || frame->GetSizeZ() != sizeZ)
            RTE_THROW(RTE::VerificationFailed, QString::fromLatin1(SizesExceedFile));
    }
    const std::uint64_t fileSize = RTE::FileSystem::GetSize(file);
    const std::uint64_t left = bytesLeft(file, fileSize);
    if (length > saturatingProduct({maxExpansion(packType), left}) + 1024u
        || length > std::numeric_limits<unsigned long>::max())
        RTE_THROW(RTE::VerificationFailed, QString::fromLatin1(SizesExceedFile));

    const std::uint64_t frameBytes = length / frameCount;
    const bool images = dynamic_cast<I_FrameImage*>(first) != nullptr;
    VectorPlanes layout{planesPerPoint, std::max(extraPlaneCount, 0), hasFourChoices, hasPeakRatio,
                        validFlagsAsTypedScalar};
    if (!images)
    {
        for (unsigned int f = 0; f < frameCount; ++f)
            if (dynamic_cast<I_FrameVector*>(buffer->GetFrame(f)) == nullptr || elementSize != sizeof(float))
                RTE_THROW(RTE::Exception, QStringLiteral("Can't read buffer with empty size."));
    }

    // Hands the block to the frames in block order, frame by frame: read(target, size)
    // supplies the next bytes, skip(size) passes those that no component takes (image
    // planes beyond the frame's components), frameDone() follows every frame. Vector
    // frames take theirs through one frame of scratch memory.
    std::unique_ptr<unsigned char[]> frameData;
    if (!images && !(frameData = tryAllocate(frameBytes)))
        RTE_THROW(RTE::Exception, QStringLiteral("Out of memory when reading the packed data."));
    const auto distribute = [&](const auto& read, const auto& skip, const auto& frameDone) {
        for (unsigned int f = 0; f < frameCount; ++f)
        {
            if (!images)
            {
                read(frameData.get(), frameBytes);
                fillVectorFrame(buffer, f, frameData.get(), layout);
            }
            else
            {
                auto* frame = dynamic_cast<I_FrameImage*>(buffer->GetFrame(f));
                for (int p = 0; p < planes; ++p)
                    for (unsigned int z = 0; z < sizeZ; ++z)
                    {
                        if (unsigned char* target = frame != nullptr ? imagePlaneTarget(*frame, p, z, planeBytes)
                                                                     : nullptr)
                            read(target, planeBytes);
                        else
                            skip(planeBytes);
                    }
            }
            frameDone();
        }
    };
    const auto nothing = [] {};

    // Unpacked data go straight from the file into the planes.
    if (packType == BUFFER_PACK_NONE)
    {
        if (length > left)
            RTE_THROW(RTE::VerificationFailed, QString::fromLatin1(IncompleteData));
        distribute([&](void* target, std::uint64_t size) { readExact(file, target, size); },
                   [&](std::uint64_t size) {
                       RTE::FileSystem::SetPosition(file, RTE::FileSystem::GetPosition(file) + size);
                   },
                   nothing);
        return;
    }

    // zlib blocks are unpacked piece by piece as the frames take their data.
    if (packType == BUFFER_PACK_ZLIB)
    {
        createCodec("Zlib"); // as for every block: the codec must be there
        std::unique_ptr<unsigned char[]> dropped;
        ZlibBlockReader reader(file, fileSize);
        distribute([&](void* target, std::uint64_t size) { reader.Read(target, size); },
                   [&](std::uint64_t size) {
                       if (!dropped && !(dropped = tryAllocate(planeBytes)))
                           RTE_THROW(RTE::Exception, QStringLiteral("Out of memory when reading the packed data."));
                       reader.Read(dropped.get(), size);
                   },
                   nothing);
        reader.Finish();
        return;
    }

    // The other codecs unpack the block in one piece, whose memory is handed back as the
    // frames take their data, so that the frames and the block are not held in full at
    // the same time.
    auto block = tryAllocate(length);
    if (!block)
        RTE_THROW(RTE::Exception, QStringLiteral("Out of memory when reading the packed data."));
    std::memset(block.get(), 0, length);
    readBlock(file, fileSize, block.get(), static_cast<unsigned long>(length), packType, int(sizeX), true, false);
    const unsigned char* source = block.get();
    distribute(
        [&](void* target, std::uint64_t size) {
            std::memcpy(target, source, size);
            source += size;
        },
        [&](std::uint64_t size) { source += size; }, [&] { releasePages(block.get(), source); });
}

void BufferIM7::Load(I_Buffer* buffer, FILE* file, bool loadData, bool readAttributes, bool convertByteToWord,
                     bool legacyProfile, unsigned int& sizeX, unsigned int& sizeY, unsigned int& sizeZ,
                     unsigned int& frameCount)
{
    if (buffer == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("No buffer given."));
    if (file == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("No file given."));

    unsigned char headerBytes[HeaderSize];
    if (std::fread(headerBytes, 1, HeaderSize, file) != HeaderSize)
        RTE_THROW(RTE::Exception, QStringLiteral("Invalid header."));
    const Header header = Header::decode(headerBytes);
    if (header.fileType >= FirstLegacyFileType && header.fileType <= LastLegacyFileType)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't read legacy IMG, IMX or VEC files yet."));
    if (header.fileType >= 2)
        RTE_THROW(RTE::Exception, QStringLiteral("File not of type IM7."));

    FileSections sections;
    sections.fileSize = RTE::FileSystem::GetSize(file);
    sections.dataEnd = sections.fileSize;
    if (header.headerFlags & FlagOffsetTable)
    {
        const QString unreadable = QStringLiteral("IM7 seems to contain an offset table but it can't be read.");
        unsigned char tableBytes[OffsetTableSize];
        if (sections.fileSize < HeaderSize + OffsetTableSize)
            RTE_THROW(RTE::VerificationFailed, unreadable);
        RTE::FileSystem::SetPosition(file, sections.fileSize - OffsetTableSize);
        if (std::fread(tableBytes, 1, OffsetTableSize, file) != OffsetTableSize)
            RTE_THROW(RTE::VerificationFailed, unreadable);
        RTE::FileSystem::SetPosition(file, HeaderSize);
        sections.table = OffsetTable::decode(tableBytes);
        sections.dataEnd = sections.fileSize - OffsetTableSize;
    }
    const OffsetTable& table = sections.table;

    const bool headerVersionValid = (header.headerFlags & FlagVersion) && !legacyProfile;
    if (headerVersionValid && loadData && (header.versionMajor != 0 || header.versionMinor != 0)
        && (header.versionMajor > VersionMajor
            || (header.versionMajor == VersionMajor && header.versionMinor > VersionMinor)))
        RTE_THROW(RTE::VersionConflict, header.versionMajor, header.versionMinor);
    if (loadData && table.frameSizeTable != 0)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't read buffers with different frame sizes yet!"));
    if (header.sparse != 0)
        RTE_THROW(RTE::Exception, QStringLiteral("Sparse buffers retired, please use Zentu 7!"));

    unsigned long elementSize = 0;
    int planesPerPoint = 1;
    bool isVector = false, isThreeComponent = false, hasFourChoices = false, hasPeakRatio = false;
    const E_DataType dataType = GetBufferFormat(static_cast<BufferFormat_t>(header.bufferFormat), elementSize,
                                                planesPerPoint, isVector, isThreeComponent, hasFourChoices,
                                                hasPeakRatio);

    sizeX = header.sizeX;
    sizeY = header.sizeY;
    sizeZ = header.sizeZ;
    frameCount = header.frameCount;
    if (sizeX == 0 || sizeY == 0 || sizeZ == 0 || frameCount == 0)
        RTE_THROW(RTE::Exception, QStringLiteral("Frame size invalid."));

    const auto positions = table.entries();
    sections.dataLimit = sections.dataEnd;
    for (std::size_t i = 0; i + 1 < positions.size(); ++i) // the per-frame size table is never read
        if (positions[i] != 0)
        {
            sections.checkPosition(positions[i]);
            sections.dataLimit = std::min(sections.dataLimit, positions[i]);
        }

    const bool readData = loadData || (readAttributes && table.attributes == 0);
    const int extraPlanes = std::max<int>(header.extraPlaneCount, 0);
    const std::uint64_t planesPerFrame = std::uint64_t(planesPerPoint) + std::uint64_t(extraPlanes);
    if (readData && !codecOf(header.packType))
        RTE_THROW(RTE::Exception, QStringLiteral("Can't decompress this format yet."));
    // The frame data must be in the file even when only the description is read; with
    // a table of per-frame sizes, at least one element of each frame and plane.
    if (readData || table.frameSizeTable == 0)
        checkSizesFitFile(header, planesPerFrame, elementSize, sections);
    else
    {
        Header described = header;
        described.sizeX = described.sizeY = described.sizeZ = 1;
        checkSizesFitFile(described, planesPerFrame, 1, sections);
    }

    // Pixel planes that the data overwrite completely start without values: the single
    // data block fills every plane, and so do planes read unpacked or by a codec whose
    // length is checked. They are zeroed when the data cannot be read.
    const bool wholePlanes = table.planeTable == 0 || header.packType == BUFFER_PACK_NONE
                             || header.packType == BUFFER_PACK_ZLIB || header.packType == BUFFER_PACK_LZ4;
    const bool uninitialized = readData && !isVector && wholePlanes;
    for (unsigned int f = 0; f < frameCount; ++f)
    {
        if (readData)
            createFrame(buffer, header, dataType, isVector, isThreeComponent, hasFourChoices, hasPeakRatio, sizeX,
                        sizeY, sizeZ, uninitialized);
        else
            createFrame(buffer, header, dataType, isVector, isThreeComponent, hasFourChoices, hasPeakRatio, 1, 1, 1,
                        false);
    }

    if (readData)
    {
        try
        {
            if (table.planeTable != 0 && isVector)
                readVectorPlanes(buffer, file, sections, header);
            else if (table.planeTable != 0)
                readImagePlanes(buffer, file, sections, header, elementSize);
            else
                ReadDataAndFillFrames(file, static_cast<BufferPackType_t>(header.packType), buffer, elementSize,
                                      planesPerPoint, extraPlanes, hasFourChoices, hasPeakRatio,
                                      header.validFlagsAsTypedScalar != 0);
        }
        catch (...)
        {
            for (unsigned int f = 0; uninitialized && f < buffer->GetFrameCount(); ++f)
                buffer->GetFrame(f)->SetZero();
            throw;
        }
    }

    if (readAttributes)
    {
        if (table.attributes != 0)
            RTE::FileSystem::SetPosition(file, table.attributes);
        ReadIM7Attributes(buffer, file);
    }
    if (readData && !loadData)
        for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
            buffer->GetFrame(f)->Resize(1u, 1u, sizeZ);

    if (loadData)
    {
        // Every mask form replaces the zero-value attribute.
        if (table.maskPlaneTable != 0)
        {
            readMaskPlanes(buffer, file, sections, header);
            deleteAttributeEverywhere(buffer, Attr::displayReplaceByZero);
        }
        else if (table.mask != 0 || table.packedMask != 0)
        {
            IM7Sections::ReadMask(buffer, file, sizeX, sizeY, sizeZ, frameCount, table.mask, table.packedMask);
            deleteAttributeEverywhere(buffer, Attr::displayReplaceByZero);
        }
        else
            IM7Sections::Mask_CreateFromZeroAttribute(buffer);
        IM7Sections::ReadTypedScalarSections(buffer, file, table.typedScalarPlanes, table.typedScalars,
                                             table.packedTypedScalars, header.typedScalarPackType,
                                             table.typedScalarFrameScales, table.typedScalarUnicodeScales);
    }
    else if (table.mask != 0 || table.packedMask != 0 || table.maskPlaneTable != 0 || hasZeroValueAttribute(buffer))
        for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
            buffer->GetFrame(f)->CreateMask();

    if (loadData && header.validFlagsAsTypedScalar != 0 && isVector && !hasFourChoices)
        enabledFlagsFromTypedScalar(buffer);

    deleteAttributeEverywhere(buffer, ComponentIndexAttribute);
    if (headerVersionValid)
        C_BufferAttributes(buffer).SetString(Attr::headerMinimalVersion, QStringLiteral("%1.%2")
                                                                             .arg(header.versionMajor)
                                                                             .arg(header.versionMinor));
    PostLoadIM7::Execute(buffer, static_cast<BufferPackType_t>(header.packType), convertByteToWord, legacyProfile,
                         table.planeTable != 0, headerVersionValid);
}
} // namespace BufferApi
