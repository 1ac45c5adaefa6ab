// Reading of IM7/VC7 files into buffers: the records and blocks come from the container
// layer, which checks every size, count and position against the file; this side makes
// the frames of the file's format, hands the data to their planes, and applies the
// attribute block, masks and typed scalars and the post-load fix-ups.

#include "Buffer2File.IM7/BufferIM7.h"
#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/DataBlock.h"
#include "Buffer2File.IM7/Container/FileLayout.h"
#include "Buffer2File.IM7/IM7Attributes.h"
#include "Buffer2File.IM7/IM7MasksTypedScalars.h"
#include "Buffer2File.IM7/Legacy/OldZentuFormats.h"
#include "Buffer2File.IM7/PostLoadIM7.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/ComponentNames.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/VectorAccess.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace BufferApi
{
using namespace IM7Container;

namespace
{
E_DataType dataTypeOf(ElementType element)
{
    return static_cast<E_DataType>(element);
}

//! Records the index of the frame's first extra component (for the data distribution)
//! and appends the extra components of the header.
void addExtraComponents(I_Frame* frame, const Header& header, E_DataType type)
{
    C_FrameAttributes(frame).SetString(Attr::componentIndex, QString::number(frame->GetComponentCount()));
    // The frame is new and none of its own components is named "#<number>#", so the
    // names cannot clash: they are appended without a search of the list each, which
    // would make a header with thousands of extra planes cost quadratic time.
    auto* own = dynamic_cast<C_Frame*>(frame);
    for (int j = 0; j < header.extraPlaneCount; ++j)
    {
        std::string name(1, '#');
        name.append(std::to_string(j)).push_back('#');
        if (own != nullptr)
        {
            std::unique_ptr<C_Component> component(own->CreateComponent(type, name, {}));
            own->AddComponent(component.get()); // throws only before it takes the component
            component.release();
        }
        else
            frame->AddComponent(name, type, {});
    }
}

//! Appends to the buffer a frame of the file's format and the given size: an image
//! frame of the format's element type, or a vector frame with the format's choices,
//! grid spacings and peak ratio; then the extra components of the header.
I_Frame* createFrame(I_Buffer* buffer, const Header& header, const BufferFormatInfo& format, unsigned int sizeX,
                     unsigned int sizeY, unsigned int sizeZ, bool uninitialized)
{
    const E_DataType type = dataTypeOf(format.element);
    I_Frame* frame = nullptr;
    if (format.vector)
    {
        const unsigned int grid = static_cast<unsigned int>(std::max<int>(header.vectorGrid, 0));
        I_FrameVector* vector = nullptr;
        if (format.threeComponents)
            vector = buffer->CreateFrameVector3C(sizeX, sizeY, sizeZ, format.choices(), DT_FLOAT, grid, grid, grid);
        else
            vector = buffer->CreateFrameVector2C(sizeX, sizeY, sizeZ, format.choices(), DT_FLOAT, grid, grid, grid);
        if (vector != nullptr)
        {
            if (format.peakRatio)
                vector->AddComponent(ComponentNames::PeakRatio, DT_FLOAT, {});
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
        frame = uninitialized ? CreateUninitializedImageFrame(type, sizeX, sizeY, sizeZ) : nullptr;
        if (frame != nullptr)
            buffer->AddFrame(frame);
        else
            frame = buffer->CreateFrameImage(sizeX, sizeY, sizeZ, type);
    }
    if (frame == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't create a frame of the file's format."));
    addExtraComponents(frame, header, type);
    return frame;
}

//! Appends the frames of a single-plane image file without extra planes, their pixel
//! planes one after another in one block of memory, as the single data block holds them:
//! a packed block is unpacked straight into them.
void createConsecutiveImages(I_Buffer* buffer, const Header& header, const BufferFormatInfo& format)
{
    const unsigned int first = buffer->GetFrameCount();
    const E_DataType type = dataTypeOf(format.element);
    if (!buffer->CreateMultiFrameImage(header.sizeX, header.sizeY, type, header.frameCount) ||
        buffer->GetFrameCount() != first + header.frameCount)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't create a frame of the file's format."));
    for (unsigned int f = first; f < buffer->GetFrameCount(); ++f)
        addExtraComponents(buffer->GetFrame(f), header, type);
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
    if (component == nullptr || component->GetSizeX() != frame.GetSizeX() ||
        component->GetSizeY() != frame.GetSizeY() ||
        std::uint64_t(GetDataTypeSize(component->GetDataType())) * frame.GetSizeX() * frame.GetSizeY() != planeBytes)
        return nullptr;
    return static_cast<unsigned char*>(component->GetDataPointer());
}

//! The start of the image planes of every frame when they lie one after another in
//! memory in block order (frame, plane, slice), null otherwise.
unsigned char* consecutiveTarget(I_Buffer* buffer, std::uint64_t planes, unsigned int sizeZ, std::uint64_t planeBytes)
{
    unsigned char* start = nullptr;
    unsigned char* next = nullptr;
    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
    {
        auto* frame = dynamic_cast<I_FrameImage*>(buffer->GetFrame(f));
        for (std::uint64_t p = 0; p < planes; ++p)
            for (unsigned int z = 0; z < sizeZ; ++z)
            {
                unsigned char* target = frame != nullptr ? imagePlaneTarget(*frame, int(p), z, planeBytes) : nullptr;
                if (target == nullptr || (next != nullptr && target != next))
                    return nullptr;
                start = start != nullptr ? start : target;
                next = target + planeBytes;
            }
    }
    return start;
}

//! Reads the mask planes of a plane-table file.
void readMaskPlanes(I_Buffer* buffer, FileReader& reader, const FileLayout& layout, const Header& header)
{
    const std::uint64_t planeCount = std::uint64_t(header.frameCount) * header.sizeZ;
    const std::vector<std::uint64_t> positions =
        layout.readPositions(reader, layout.table().maskPlaneTable, planeCount, "mask plane table");
    const std::uint64_t planeBytes = std::uint64_t(header.sizeX) * header.sizeY;
    std::vector<unsigned char> bytes(planeBytes);
    const char* before = reader.enter("mask plane");
    for (unsigned int f = 0; f < header.frameCount; ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        frame->CreateMask();
        const int mask = frame->GetComponentIndex(I_Frame::COMPONENT_MASK);
        for (unsigned int z = 0; z < header.sizeZ; ++z)
        {
            reader.seek(positions[std::size_t(f) * header.sizeZ + z]);
            readMaskPlane(reader, bytes.data(), planeBytes, int(header.sizeX));
            I_PlaneBase* plane = frame->GetComponentPlane(mask, z);
            if (plane == nullptr)
                RTE_THROW(RTE::Exception, QStringLiteral("Invalid plane address."));
            auto* valid = static_cast<unsigned char*>(plane->GetDataPointer());
            for (std::uint64_t i = 0; i < planeBytes; ++i)
                valid[i] = bytes[i] != 0 ? 1 : 0;
        }
    }
    reader.enter(before);
}

//! RTE::VersionConflict for a file that needs a newer reader, with a message that names
//! both versions.
[[noreturn]] void throwVersionConflict(int major, int minor)
{
    RTE::VersionConflict conflict(major, minor);
    conflict.setMessage(QStringLiteral("The file needs a reader of version %1.%2; this reader reads files up to "
                                       "version %3.%4.")
                            .arg(major)
                            .arg(minor)
                            .arg(VersionMajor)
                            .arg(VersionMinor));
    conflict.setLocation(QString::fromUtf8(__FILE__), __LINE__);
    conflict.log();
    throw conflict;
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
void readImagePlanes(I_Buffer* buffer, FileReader& reader, const FileLayout& layout, const Header& header,
                     const BufferFormatInfo& format)
{
    const std::vector<std::uint64_t> positions = layout.readPositions(
        reader, layout.table().planeTable, std::uint64_t(header.frameCount) * header.sizeZ, "plane table");
    const std::uint64_t planeBytes = std::uint64_t(header.sizeX) * header.sizeY * format.elementBytes();
    // A plane's packed bytes end where the next plane begins: the word codecs, whose
    // blocks carry no length, read no more than that.
    std::vector<std::uint64_t> starts = positions;
    std::sort(starts.begin(), starts.end());
    const auto packedBound = [&starts](std::uint64_t at) {
        const auto next = std::upper_bound(starts.begin(), starts.end(), at);
        return next != starts.end() ? *next - at : std::numeric_limits<std::uint64_t>::max();
    };
    const char* before = reader.enter("image plane");
    for (unsigned int f = 0; f < header.frameCount; ++f)
    {
        auto* frame = dynamic_cast<I_FrameImage*>(buffer->GetFrame(f));
        for (unsigned int z = 0; frame != nullptr && z < header.sizeZ; ++z)
        {
            const std::uint64_t at = positions[std::size_t(f) * header.sizeZ + z];
            reader.seek(at);
            readBlock(reader, imagePlaneTarget(*frame, 0, z, planeBytes), planeBytes, header.packType,
                      int(header.sizeX), false, false, packedBound(at));
        }
    }
    reader.enter(before);
}

//! The largest active-choice value of a grid point: choice values 0 to 3 select a vector,
//! 4 and 5 stand for the processing flags 1 and 2 (the vector is in the last choice).
constexpr int LastActiveChoiceCode = 5;

//! The active choice of a selector value: disabled below 0.5 (NaN included), else the
//! value truncated minus 1, which keeps the processing flags of the selector values 5 and
//! 6; values beyond them read as the last flag.
void applySelector(C_VectorPlaneAccess& access, unsigned int x, unsigned int y, float selector)
{
    if (!(selector >= 0.5f))
    {
        access.SetVectorActive(x, y, 0);
        access.SetEnabled(x, y, false);
        return;
    }
    const float choice = std::min(std::trunc(selector) - 1.0f, float(LastActiveChoiceCode));
    access.SetVectorActive(x, y, std::max(0, int(choice)));
    access.SetEnabled(x, y, true);
}

//! Fills frame f from its part of the single data block: the planes of the format's
//! layout and the extra planes, Z slices of sizeX × sizeY floats each, plane-major.
void fillVectorFrame(I_Buffer* buffer, unsigned int f, const unsigned char* frameData, const BufferFormatInfo& format,
                     int extraPlanes, bool validFlagsAsTypedScalar)
{
    auto* frame = dynamic_cast<I_FrameVector*>(buffer->GetFrame(f));
    if (frame == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't read buffer with empty size."));
    const VectorPlaneLayout layout = VectorPlaneLayout::of(format);
    const unsigned int sizeX = frame->GetSizeX(), sizeY = frame->GetSizeY(), sizeZ = frame->GetSizeZ();
    const std::size_t count = std::size_t(sizeX) * sizeY;
    bool ok = false;
    const int extraIndex = C_FrameAttributes(frame).GetString(Attr::componentIndex).toInt(&ok);
    for (unsigned int z = 0; z < sizeZ; ++z)
    {
        C_VectorPlaneAccess access(frame, z);
        if (access.HasW() != format.threeComponents || access.GetChoices() < layout.choices)
            RTE_THROW(RTE::Exception, QStringLiteral("Can't read this data format yet."));
        // Plane p of this slice.
        const auto plane = [&](int p) {
            return reinterpret_cast<const float*>(frameData + (std::size_t(p) * sizeZ + z) * count * sizeof(float));
        };
        for (int c = layout.choices - 1; c >= 0; --c)
        {
            const float* u = plane(layout.uPlane(c));
            const float* v = plane(layout.vPlane(c));
            const float* w = format.threeComponents ? plane(layout.wPlane(c)) : nullptr;
            for (unsigned int y = 0, i = 0; y < sizeY; ++y)
                for (unsigned int x = 0; x < sizeX; ++x, ++i)
                {
                    const float third = w != nullptr ? w[i] : 0.0f;
                    access.SetVector(x, y, u[i], v[i], third, c);
                    if (c == 0)
                        access.SetEnabled(x, y,
                                          layout.selector || validFlagsAsTypedScalar || u[i] != 0.0f || v[i] != 0.0f ||
                                              third != 0.0f || std::isnan(u[i]) || std::isnan(v[i]) ||
                                              std::isnan(third));
                }
        }
        if (layout.selector)
        {
            const float* selector = plane(layout.selectorPlane());
            for (unsigned int y = 0, i = 0; y < sizeY; ++y)
                for (unsigned int x = 0; x < sizeX; ++x, ++i)
                    applySelector(access, x, y, selector[i]);
        }
        if (layout.peakRatio)
        {
            const float* ratio = plane(layout.peakRatioPlane());
            for (unsigned int y = 0, i = 0; y < sizeY; ++y)
                for (unsigned int x = 0; x < sizeX; ++x, ++i)
                    access.SetPeakRatio(x, y, ratio[i]);
        }
        for (int k = 0; k < extraPlanes; ++k)
        {
            const float* extra = plane(layout.planes() + k);
            for (unsigned int y = 0, i = 0; y < sizeY; ++y)
                for (unsigned int x = 0; x < sizeX; ++x, ++i)
                    frame->SetComponentPixel((ok ? extraIndex : 0) + k, x, y, z, extra[i]);
        }
    }
}

//! Reads the planes of a vector file in plane-table mode: each plane-wise component
//! of every frame and slice, found by the name in its plane record.
void readVectorPlanes(I_Buffer* buffer, FileReader& reader, const FileLayout& layout, const Header& header)
{
    const auto* first = dynamic_cast<I_FrameVector*>(buffer->GetFrame(0));
    std::uint64_t planeWise = 0;
    for (int i = 0; i < first->GetComponentCount(); ++i)
        planeWise += BufferIM7::IsComponentForPlaneWiseVector(*first, i) ? 1 : 0;
    const std::vector<std::uint64_t> positions = layout.readPositions(
        reader, layout.table().planeTable, std::uint64_t(header.frameCount) * header.sizeZ * planeWise, "plane table");
    const char* before = reader.enter("vector plane");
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
                const std::uint64_t at = positions[(std::size_t(f) * header.sizeZ + z) * planeWise + k++];
                reader.seek(at);
                const PlaneRecord record = PlaneRecord::read(reader);
                const int component = frame->GetComponentIndex(record.name);
                if (component < 0)
                    IM7_THROW_DAMAGED(reader, "Invalid plane wise vector component name", at);
                const auto type = static_cast<E_DataType>(record.dataType);
                if (frame->GetComponentType(component) != type)
                    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid plane wise vector component data type"));
                I_PlaneBase* plane = frame->GetComponentPlane(component, z);
                if (plane == nullptr)
                    RTE_THROW(RTE::Exception, QStringLiteral("Invalid plane address."));
                const std::uint64_t length = std::uint64_t(GetDataTypeSize(type)) * header.sizeX * header.sizeY;
                readBlock(reader, plane->GetDataPointer(), length, header.packType, int(header.sizeX), false, false);
            }
        }
    }
    reader.enter(before);
}

//! One-choice vector files keep the enabled flags in the typed scalar "TS:isValid",
//! which is removed once the flags are set.
void enabledFlagsFromTypedScalar(I_Buffer* buffer)
{
    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
    {
        auto* frame = dynamic_cast<I_FrameVector*>(buffer->GetFrame(f));
        const int component = frame != nullptr ? frame->GetComponentIndex(ComponentNames::EnabledFlags) : -1;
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

//! ReadDataAndFillFrames on the reader of an open file: image frames take elements of
//! `elementSize` bytes, vector frames (`vectorFormat` not null) the planes of the format.
void readDataAndFillFrames(FileReader& reader, int packType, I_Buffer* buffer, std::uint64_t elementSize,
                           unsigned int planesPerPoint, const BufferFormatInfo* vectorFormat, int extraPlaneCount,
                           bool validFlagsAsTypedScalar)
{
    const unsigned int frameCount = buffer->GetFrameCount();
    I_Frame* first = frameCount != 0 ? buffer->GetFrame(0) : nullptr;
    if (first == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't read buffer with empty size."));
    const unsigned int sizeX = first->GetSizeX(), sizeY = first->GetSizeY(), sizeZ = first->GetSizeZ();
    const int extraPlanes = std::max(extraPlaneCount, 0);
    const std::uint64_t planes = std::uint64_t(planesPerPoint) + std::uint64_t(extraPlanes);
    const std::uint64_t planeBytes = saturatingProduct({sizeX, sizeY, elementSize});
    const std::uint64_t length = saturatingProduct({planes, sizeZ, frameCount, planeBytes});
    if (length == 0)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't read buffer with empty size."));
    const char* before = reader.enter("frame data");
    for (unsigned int f = 1; f < frameCount; ++f)
    {
        const I_Frame* frame = buffer->GetFrame(f);
        if (frame->GetSizeX() != sizeX || frame->GetSizeY() != sizeY || frame->GetSizeZ() != sizeZ)
            IM7_THROW_DAMAGED(reader, SizesExceedFile);
    }
    checkUnpackedLength(reader, length, packType, packType == BUFFER_PACK_NONE ? IncompleteData : SizesExceedFile);

    const std::uint64_t frameBytes = length / frameCount;
    const bool images = vectorFormat == nullptr;
    if (!images)
    {
        for (unsigned int f = 0; f < frameCount; ++f)
            if (dynamic_cast<I_FrameVector*>(buffer->GetFrame(f)) == nullptr || elementSize != sizeof(float))
                RTE_THROW(RTE::Exception, QStringLiteral("Can't read buffer with empty size."));
    }

    // A block that unpacks in one piece goes straight into frames that hold it whole.
    if (images && packType == BUFFER_PACK_LZ4)
        if (unsigned char* whole = consecutiveTarget(buffer, planes, sizeZ, planeBytes))
        {
            readBlock(reader, whole, length, packType, int(sizeX), true, false);
            reader.enter(before);
            return;
        }

    // The frames take the block in block order, frame by frame; vector frames take theirs
    // through one frame of scratch memory, image planes beyond the frame's components
    // are passed.
    std::unique_ptr<unsigned char[]> frameData;
    if (!images)
        frameData = allocateBytes(frameBytes, "Out of memory when reading the packed data.");
    DataBlockReader block(reader, length, packType, int(sizeX));
    for (unsigned int f = 0; f < frameCount; ++f)
    {
        if (!images)
        {
            block.read(frameData.get(), frameBytes);
            fillVectorFrame(buffer, f, frameData.get(), *vectorFormat, extraPlanes, validFlagsAsTypedScalar);
        }
        else
        {
            auto* frame = dynamic_cast<I_FrameImage*>(buffer->GetFrame(f));
            for (std::uint64_t p = 0; p < planes; ++p)
                for (unsigned int z = 0; z < sizeZ; ++z)
                {
                    if (unsigned char* target =
                            frame != nullptr ? imagePlaneTarget(*frame, int(p), z, planeBytes) : nullptr)
                        block.read(target, planeBytes);
                    else
                        block.skip(planeBytes);
                }
        }
        block.releaseTaken();
    }
    block.finish();
    reader.enter(before);
}
} // namespace

E_DataType BufferIM7::GetBufferFormat(BufferFormat_t format, unsigned long& elementSize, int& planesPerPoint,
                                      bool& isVector, bool& isThreeComponent, bool& hasFourChoices, bool& hasPeakRatio)
{
    const BufferFormatInfo& info = bufferFormatOf(format);
    elementSize = info.elementBytes();
    planesPerPoint = int(info.planesPerPoint);
    isVector = info.vector;
    isThreeComponent = info.threeComponents;
    hasFourChoices = info.fourChoices;
    hasPeakRatio = info.peakRatio;
    return dataTypeOf(info.element);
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
    FileReader reader(file, "block");
    readBlock(reader, target, length, packType, columns, withLeadIn, withRemainder);
}

void BufferIM7::ReadDataAndFillFrames(FILE* file, BufferPackType_t packType, I_Buffer* buffer,
                                      unsigned long elementSize, int planesPerPoint, int extraPlaneCount,
                                      bool hasFourChoices, bool hasPeakRatio, bool validFlagsAsTypedScalar)
{
    // Image frames take the elements as they are; vector frames the planes of the vector
    // format that has these planes.
    const I_Frame* first = buffer != nullptr && buffer->GetFrameCount() != 0 ? buffer->GetFrame(0) : nullptr;
    const BufferFormatInfo* vectorFormat = nullptr;
    if (first != nullptr && dynamic_cast<const I_FrameImage*>(first) == nullptr)
    {
        for (const BufferFormatInfo& format : BufferFormats)
            if (format.vector && int(format.planesPerPoint) == planesPerPoint && format.fourChoices == hasFourChoices &&
                format.peakRatio == hasPeakRatio)
                vectorFormat = &format;
        if (vectorFormat == nullptr)
            RTE_THROW(RTE::Exception, QStringLiteral("Can't read this data format yet."));
    }
    FileReader reader(file);
    readDataAndFillFrames(reader, packType, buffer, elementSize, static_cast<unsigned int>(std::max(planesPerPoint, 0)),
                          vectorFormat, extraPlaneCount, validFlagsAsTypedScalar);
}

void BufferIM7::Load(I_Buffer* buffer, FILE* file, bool loadData, bool readAttributes, bool convertByteToWord,
                     bool legacyProfile, unsigned int& sizeX, unsigned int& sizeY, unsigned int& sizeZ,
                     unsigned int& frameCount)
{
    if (buffer == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("No buffer given."));
    if (file == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("No file given."));

    FileReader reader(file);
    const Header header = Header::read(reader);
    if (header.isLegacy())
    {
        // A legacy IMG, IMX or VEC header: the legacy reader reads the whole file.
        reader.seek(reader.position() - Header::Size);
        Private::ReadIMGX(buffer, file, false, convertByteToWord);
        return;
    }
    // A file of another type is a damaged file to this reader: the word at offset 0.
    if (header.fileType >= 2)
        IM7_THROW_DAMAGED(reader, "File not of type IM7.", 0, "header");

    FileLayout layout(reader, header);
    const OffsetTable& table = layout.table();
    const bool headerVersionValid = (header.headerFlags & FlagVersion) && !legacyProfile;
    if (headerVersionValid && loadData && header.versionAboveReader())
        throwVersionConflict(header.versionMajor, header.versionMinor);
    // A file cut short reads its last bytes as the table: positions outside the file
    // show the damage before anything is taken from them.
    layout.checkSectionPositions(reader);
    if (loadData && table.frameSizeTable != 0)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't read buffers with different frame sizes yet!"));
    if (header.sparse != 0)
        RTE_THROW(RTE::Exception, QStringLiteral("Sparse buffers retired, please use Zentu 7!"));
    const BufferFormatInfo& format = bufferFormatOf(header.bufferFormat);

    sizeX = header.sizeX;
    sizeY = header.sizeY;
    sizeZ = header.sizeZ;
    frameCount = header.frameCount;
    if (sizeX == 0 || sizeY == 0 || sizeZ == 0 || frameCount == 0)
        IM7_THROW_DAMAGED(reader, "Frame size invalid.", 8, "header");

    const bool readData = loadData || (readAttributes && table.attributes == 0);
    const int extraPlanes = std::max<int>(header.extraPlaneCount, 0);
    std::uint64_t planesPerFrame = std::uint64_t(format.planesPerPoint) + std::uint64_t(extraPlanes);
    std::uint64_t bytesPerPoint = planesPerFrame * format.elementBytes();
    if (table.planeTable != 0 && format.vector)
    {
        // The plane table holds the plane-wise components in their own types: U, V (and W)
        // of every choice as floats, the active choice of four choices as 32-bit ints and
        // the enabled flags as bytes; the peak ratio travels as a typed scalar.
        const std::uint64_t vectorPlanes = std::uint64_t(format.choices()) * format.componentsPerChoice();
        planesPerFrame = vectorPlanes + (format.fourChoices ? 2 : 1) + std::uint64_t(extraPlanes);
        bytesPerPoint = (vectorPlanes + (format.fourChoices ? 1 : 0) + std::uint64_t(extraPlanes)) * sizeof(float) +
                        sizeof(std::uint8_t);
    }
    if (readData && packTypeOf(header.packType) == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't decompress this format yet."));
    // The frame data must be in the file even when only the description is read; with
    // a table of per-frame sizes, at least one element of each frame and plane.
    if (readData || table.frameSizeTable == 0)
        layout.checkFrameData(reader, header, planesPerFrame, bytesPerPoint);
    else
    {
        Header described = header;
        described.sizeX = described.sizeY = described.sizeZ = 1;
        layout.checkFrameData(reader, described, planesPerFrame, planesPerFrame);
    }

    // Pixel planes that the data overwrite completely start without values: the single
    // data block fills every plane, and so do planes read unpacked or by a codec whose
    // length is checked. They are zeroed when the data cannot be read.
    const bool wholePlanes = table.planeTable == 0 || header.packType == BUFFER_PACK_NONE ||
                             header.packType == BUFFER_PACK_ZLIB || header.packType == BUFFER_PACK_LZ4;
    const bool uninitialized = readData && !format.vector && wholePlanes;
    // An LZ4 block is unpacked in one call: into the frames when their planes lie one after another.
    const bool consecutive =
        uninitialized && table.planeTable == 0 && header.packType == BUFFER_PACK_LZ4 && sizeZ == 1 && extraPlanes == 0;
    if (consecutive)
        createConsecutiveImages(buffer, header, format);
    for (unsigned int f = 0; f < frameCount && !consecutive; ++f)
    {
        if (readData)
            createFrame(buffer, header, format, sizeX, sizeY, sizeZ, uninitialized);
        else
            createFrame(buffer, header, format, 1, 1, 1, false);
    }

    if (readData)
    {
        try
        {
            if (table.planeTable != 0 && format.vector)
                readVectorPlanes(buffer, reader, layout, header);
            else if (table.planeTable != 0)
                readImagePlanes(buffer, reader, layout, header, format);
            else
                readDataAndFillFrames(reader, header.packType, buffer, format.elementBytes(), format.planesPerPoint,
                                      format.vector ? &format : nullptr, extraPlanes,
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
            reader.seek(table.attributes);
        IM7Attributes::ReadIM7Attributes(buffer, reader);
    }
    if (readData && !loadData)
        for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
            buffer->GetFrame(f)->Resize(1u, 1u, sizeZ);

    if (loadData)
    {
        // Every mask form replaces the zero-value attribute.
        if (table.maskPlaneTable != 0)
        {
            readMaskPlanes(buffer, reader, layout, header);
            deleteAttributeEverywhere(buffer, Attr::displayReplaceByZero);
        }
        else if (table.mask != 0 || table.packedMask != 0)
            IM7MasksTypedScalars::ReadMask(buffer, reader, sizeX, sizeY, sizeZ, frameCount, table.mask,
                                           table.packedMask);
        else
            IM7MasksTypedScalars::Mask_CreateFromZeroAttribute(buffer);
        IM7MasksTypedScalars::ReadTypedScalarSections(
            buffer, reader, table, header.typedScalarPackType, format,
            table.mask != 0 || table.packedMask != 0 || table.maskPlaneTable != 0,
            static_cast<unsigned int>(std::max<int>(header.extraPlaneCount, 0)));
        layout.checkSectionsEnd(reader, readAttributes);
    }
    else if (table.mask != 0 || table.packedMask != 0 || table.maskPlaneTable != 0 || hasZeroValueAttribute(buffer))
        for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
            buffer->GetFrame(f)->CreateMask();

    if (loadData && header.validFlagsAsTypedScalar != 0 && format.vector && !format.fourChoices)
        enabledFlagsFromTypedScalar(buffer);

    deleteAttributeEverywhere(buffer, Attr::componentIndex);
    if (headerVersionValid)
        C_BufferAttributes(buffer).SetString(Attr::headerMinimalVersion,
                                             QStringLiteral("%1.%2").arg(header.versionMajor).arg(header.versionMinor));
    PostLoadIM7::Execute(buffer, static_cast<BufferPackType_t>(header.packType), convertByteToWord, legacyProfile,
                         table.planeTable != 0, headerVersionValid);
}
} // namespace BufferApi
