/*
 * Checks how typed scalars are written to and read from a file section, in two layouts: records
 * that hold a component of all written frames or a global volume, and single-plane records
 * followed by a table of their positions. A typical test fills a buffer, writes it to a scratch
 * file, moves the file position to the start of the records or to the table, reads into a fresh
 * image buffer and compares. Byte tests pin the layouts down, and the damage tests reuse those
 * offsets to alter one field at a time. The reader needs image frames of the right size
 * beforehand, since frame-bound values are attached to existing frames.
 */
#include "Buffer2File.IM7/IM7MasksTypedScalars.h"
#include "SectionTestSupport.h"

#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Compression.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

using namespace BufferApi;
using namespace BufferApi::IM7MasksTypedScalars;
using TestSupport::bytes;
using TestSupport::i32;
using TestSupport::imageBuffer;
using TestSupport::le;
using TestSupport::packedWith;
using TestSupport::recordOf;
using TestSupport::ScratchFile;
using TestSupport::sectionEnds;
using TestSupport::thrownMessage;

namespace
{
// Shared by both layouts: the record reader gives it for wrong sizes or frame counts, the plane
// reader for a component of another type.
const QString noFit = QStringLiteral("Typed scalar record does not fit the frames.");

//! Sets the values of the component in every frame: value(frame, z, y, x).
template <typename T, typename F>
void fill(I_Buffer& buffer, const std::string& name, F value)
{
    // T has to be the element type of the component's planes, as the reference cast throws
    // std::bad_cast otherwise. The component must already exist in each frame; its index is looked
    // up per frame.
    for (unsigned int f = 0; f < buffer.GetFrameCount(); ++f)
    {
        I_Frame* frame = buffer.GetFrame(f);
        const int c = frame->GetComponentIndex(name);
        for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
        {
            auto& plane = dynamic_cast<I_Plane<T>&>(*frame->GetComponentPlane(c, z));
            for (unsigned int y = 0; y < frame->GetSizeY(); ++y)
                for (unsigned int x = 0; x < frame->GetSizeX(); ++x)
                    plane.SetPixel(x, y, static_cast<T>(value(f, z, y, x)));
        }
    }
}

//! The component's values in every frame as bytes, with its type; nothing when a frame lacks it.
std::optional<std::pair<E_DataType, std::string>> componentBytes(const I_Buffer& buffer, const std::string& name)
{
    // Values are gathered frame by frame and slice by slice, so two results are equal only if
    // type, order and every bit agree. Comparing bytes avoids any tolerance for floating-point
    // values.
    std::string values;
    E_DataType type = DT_UNKNOWN;
    for (unsigned int f = 0; f < buffer.GetFrameCount(); ++f)
    {
        const I_Frame* frame = buffer.GetFrame(f);
        const int c = frame->GetComponentIndex(name);
        if (c < 0)
            return std::nullopt;
        // The type is taken anew in each frame, so the last frame's type sizes nothing but its own
        // planes and is the one returned.
        type = frame->GetComponentType(c);
        for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
        {
            // The plane is copied as one run of width * height elements, without going through the
            // pixel accessors.
            I_PlaneBase* plane = frame->GetComponentPlane(c, z);
            values.append(static_cast<const char*>(plane->GetDataPointer()),
                          std::size_t(plane->GetSizeX()) * plane->GetSizeY() * GetDataTypeSize(type));
        }
    }
    return std::make_pair(type, values);
}

// The numbers and units chosen here reappear as text in the expected bytes: this scale is stored
// as "0.5 -3", "mm" and "x", each ended by a zero byte.
const Hn::LinearScale scaleX(0.5, -3, QStringLiteral("mm"), QStringLiteral("x"));
const Hn::LinearScale scaleY(2, 0, QStringLiteral("mm"), QString());
const Hn::LinearScale scaleZ(1, 0, QStringLiteral("pixel"), QString());
const Hn::LinearScale speed(1, 0, QStringLiteral("m/s"), QStringLiteral("v"));

//! Two frames of 2 x 1 pixels and one plane with the float typed scalar "TS:Speed".
std::unique_ptr<I_Buffer> speedBuffer()
{
    // The arguments are frames, width, height and depth, in that order.
    auto buffer = imageBuffer(2, 2, 1, 1);
    // The component is created as "Speed" but is found in the frames under "TS:Speed".
    CreateTypedScalarFrameBound(buffer.get(), "Speed", DT_FLOAT);
    for (unsigned int f = 0; f < 2; ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        frame->SetScaleX(scaleX);
        frame->SetScaleY(scaleY);
        frame->SetScaleZ(scaleZ);
        frame->SetComponentScale(frame->GetComponentIndex("TS:Speed"), speed);
    }
    // Frame 0 holds 1.5 and 2.5, frame 1 holds 11.5 and 12.5. These fractions are exact in binary,
    // so the expected bytes can be written down directly.
    fill<float>(*buffer, "TS:Speed", [](unsigned f, unsigned, unsigned, unsigned x) { return 1.5 + f * 10 + x; });
    return buffer;
}

// ---------------------------------------------------------------------------------------
// Bytes as written

TEST(IM7TypedScalarRecords, FrameBoundRecordBytes)
{
    // Writes the same scalar unpacked, packed and for fewer frames, and compares each file with
    // bytes assembled by hand.
    auto buffer = speedBuffer();
    // The head starts with width, height, depth and frame count, then 1 for frame-bound data, the
    // element code -3 for float and the name length without its zero. Each takes 4 bytes, so the
    // name length stands at offset 24. The scales follow the name.
    const std::string head = le<std::uint32_t>(2) + le<std::uint32_t>(1) + le<std::uint32_t>(1) + le<std::uint32_t>(2) +
                             i32(1) + i32(-3) + i32(5) + bytes("Speed\0") + recordOf(bytes("0.5 -3\0mm\0x\0")) +
                             recordOf(bytes("2 0\0mm\0\0")) + recordOf(bytes("1 0\0pixel\0\0")) +
                             recordOf(bytes("1 0\0pixel\0\0")) + recordOf(bytes("1 0\0m/s\0v\0"));
    const std::string data = le(1.5f) + le(2.5f) + le(11.5f) + le(12.5f);

    ScratchFile unpacked;
    // TypedScalar_Write puts the number of records in front, here 1; TypedScalar_WriteSingle
    // writes the bare record.
    TypedScalar_Write(buffer.get(), 2, unpacked, BUFFER_PACK_NONE);
    EXPECT_EQ(unpacked.contents(), le<std::uint32_t>(1) + head + data);

    ScratchFile zlib;
    // A packed record has two more integers between head and data, the second being the packed
    // size in bytes. Unpacked data follow the head at once, as their size results from the head.
    TypedScalar_WriteSingle(buffer.get(), 2, zlib, "TS:Speed", BUFFER_PACK_ZLIB);
    const std::string packed = packedWith("Zlib", data);
    EXPECT_EQ(zlib.contents(), head + i32(2) + le<std::uint32_t>(std::uint32_t(packed.size())) + packed);

    // Only the frames written are stored; the record says how many.
    ScratchFile one;
    // The name is accepted with or without the "TS:" prefix; the stored name has no prefix in
    // either case.
    TypedScalar_WriteSingle(buffer.get(), 1, one, "Speed", BUFFER_PACK_NONE);
    std::string oneFrame = head;
    // Offset 12 is the frame count, after three 4-byte sizes. It is the sole difference in the
    // head.
    oneFrame.replace(12, 4, le<std::uint32_t>(1));
    EXPECT_EQ(one.contents(), oneFrame + le(1.5f) + le(2.5f));
}

TEST(IM7TypedScalarRecords, PlaneRecordBytes)
{
    // A plane record carries name, scale and element code but no sizes and no frame number. Which
    // frame and slice it belongs to follows from its place in the table.
    auto buffer = speedBuffer();
    ScratchFile file;
    const std::uint64_t table = TypedScalar_WriteAllPlanes(buffer.get(), 2, file, BUFFER_PACK_NONE);
    const std::string plane = i32(5) + bytes("Speed\0") + recordOf(bytes("1 0\0m/s\0v\0")) + i32(-3) + i32(0);
    const std::string first = plane + le(1.5f) + le(2.5f);
    const std::string second = plane + le(11.5f) + le(12.5f);
    // The returned value is where the table begins, directly behind the last record. The reader
    // has to be positioned there.
    EXPECT_EQ(table, first.size() + second.size());
    // The table gives the number of components, here 1, and then one 64-bit position per plane: 0
    // for frame 0 and first.size() for frame 1.
    EXPECT_EQ(file.contents(),
              first + second + le<std::uint32_t>(1) + le<std::uint64_t>(0) + le<std::uint64_t>(first.size()));
}

// ---------------------------------------------------------------------------------------
// Round trips

TEST(IM7TypedScalarRecords, RecordsRoundTripWithEveryKindOfBlock)
{
    // The packing must not show in the result, so one buffer with four element types and a global
    // volume goes through each of these codes.
    for (BufferPackType_t packType :
         {BUFFER_PACK_NONE, BUFFER_PACK_IMX, BUFFER_PACK_ZLIB, BUFFER_PACK_IMX_PARALLEL, BUFFER_PACK_LZ4})
    {
        // Width, height, depth and frame count are 5, 3, 2 and 3. With more than one slice and
        // row, mixed-up loops in writer or reader change the values.
        auto buffer = imageBuffer(3, 5, 3, 2);
        CreateTypedScalarFrameBound(buffer.get(), "Speed", DT_FLOAT);
        CreateTypedScalarFrameBound(buffer.get(), "Count", DT_INT32);
        CreateTypedScalarFrameBound(buffer.get(), "Weight", DT_DOUBLE);
        CreateTypedScalarFrameBound(buffer.get(), "Level", DT_WORD);
        fill<float>(*buffer, "TS:Speed",
                    [](unsigned f, unsigned z, unsigned y, unsigned x) { return f - z * 0.5 + y * x; });
        // The values run from -500 to 1624, so the sign has to survive as well.
        fill<int>(*buffer, "TS:Count", [](unsigned f, unsigned z, unsigned y, unsigned x) {
            return int(f * 1000 + z * 100 + y * 10 + x) - 500;
        });
        // Thirds have no exact binary form, which makes a detour through float or rounded text
        // visible.
        fill<double>(*buffer, "TS:Weight",
                     [](unsigned f, unsigned z, unsigned y, unsigned x) { return (f + 1) / 3.0 + z + y + x; });
        // Values close to 65535 would turn negative if they were handled as signed 16-bit numbers.
        fill<unsigned short>(*buffer, "TS:Level",
                             [](unsigned f, unsigned z, unsigned y, unsigned x) { return 65535 - f - z - y - x; });
        buffer->GetFrame(2)->SetComponentScale(buffer->GetFrame(2)->GetComponentIndex("TS:Count"), speed);
        // The global's sizes 4, 3, 2 and 5 are independent of the frames and differ from each
        // other, so swapped sizes are detected.
        C_TypedScalarGlobal global = CreateTypedScalarGlobal(buffer.get(), "Temp", DT_FLOAT, 4, 3, 2, 5);
        fill<float>(*buffer, "TS:Speed", [](unsigned f, unsigned z, unsigned y, unsigned x) { return f + z + y + x; });
        // The whole volume lies in one plane of width 4 whose rows are the other three sizes
        // multiplied, 3 * 2 * 5 = 30. The running index y * 4 + x makes each of the 120 values
        // different.
        auto& volume = dynamic_cast<I_Plane<float>&>(*global.GetPlaneWithVolumeData());
        for (unsigned int y = 0; y < 3 * 2 * 5; ++y)
            for (unsigned int x = 0; x < 4; ++x)
                volume.SetPixel(x, y, float(y * 4 + x) / 7);
        // The four axes get different scales, so an exchange between them cannot pass.
        global.SetScale(C_TypedScalarGlobal::ScaleX, scaleX);
        global.SetScale(C_TypedScalarGlobal::ScaleY, scaleY);
        global.SetScale(C_TypedScalarGlobal::ScaleZ, Hn::LinearScale(3, 1, QStringLiteral("s"), QString()));
        global.SetScale(C_TypedScalarGlobal::ScaleI, speed);

        ScratchFile file;
        TypedScalar_Write(buffer.get(), 3, file, packType);
        // Writing leaves the position at the end, whereas TypedScalar_Read begins with the record
        // count at the start.
        std::rewind(file);
        auto back = imageBuffer(3, 5, 3, 2);
        TypedScalar_Read(back.get(), file, packType);

        for (const char* name : {"TS:Speed", "TS:Count", "TS:Weight", "TS:Level"})
        {
            EXPECT_EQ(componentBytes(*back, name), componentBytes(*buffer, name)) << name << " pack " << packType;
            // The index is looked up separately in each buffer, so the order in which the reader
            // creates components does not matter.
            const int c = buffer->GetFrame(0)->GetComponentIndex(name);
            EXPECT_EQ(back->GetFrame(0)->GetComponentScale(back->GetFrame(0)->GetComponentIndex(name)),
                      buffer->GetFrame(0)->GetComponentScale(c))
                << name;
        }
        const C_TypedScalarGlobal read(back.get(), "Temp");
        unsigned int sizes[4] = {};
        // Asserted, because the sizes are only meaningful if the global was found.
        ASSERT_TRUE(read.GetSize(sizes[0], sizes[1], sizes[2], sizes[3]));
        EXPECT_EQ(std::vector<unsigned int>(sizes, sizes + 4), (std::vector<unsigned int>{4, 3, 2, 5}));
        // Compares 120 floats bit by bit.
        EXPECT_EQ(std::memcmp(read.GetPlaneWithVolumeData()->GetDataPointer(),
                              global.GetPlaneWithVolumeData()->GetDataPointer(), 4 * 3 * 2 * 5 * sizeof(float)),
                  0);
        for (auto axis : {C_TypedScalarGlobal::ScaleX, C_TypedScalarGlobal::ScaleY, C_TypedScalarGlobal::ScaleZ,
                          C_TypedScalarGlobal::ScaleI})
            EXPECT_EQ(read.GetScale(axis), global.GetScale(axis)) << axis;
    }
}

// Covers types that change on the way through the file: unsigned char and unsigned int both come
// back as unsigned short, while signed int keeps its type.
TEST(IM7TypedScalarRecords, NarrowAndWideIntegerTypes)
{
    auto buffer = imageBuffer(1, 3, 1, 1);
    I_Frame* frame = buffer->GetFrame(0);
    // A component without the "TS:" prefix is stored too, and is found as "TS:Flags" after
    // reading.
    frame->AddComponent("Flags", DT_BYTE, {});
    frame->AddComponent("TS:Big", DT_UINT32, {});
    frame->AddComponent("TS:Signed", DT_INT32, {});
    fill<unsigned char>(*buffer, "Flags", [](unsigned, unsigned, unsigned, unsigned x) { return 250 + x; });
    // 65535 is the largest value that still fits the 16 bits of the file.
    fill<unsigned int>(*buffer, "TS:Big", [](unsigned, unsigned, unsigned, unsigned x) {
        return std::vector<unsigned int>{65535u, 0u, 12u}[x];
    });
    fill<int>(*buffer, "TS:Signed", [](unsigned, unsigned, unsigned, unsigned x) { return -1 - int(x); });

    ScratchFile file;
    TypedScalar_Write(buffer.get(), 1, file, BUFFER_PACK_NONE);
    // The element code of the first record is at 4 + 20: the record count takes 4 bytes, then come
    // four sizes and the frame-bound flag of 4 bytes each.
    const std::string written = file.contents();
    // The unsigned char component is stored as unsigned short (element code -4).
    EXPECT_EQ(written.substr(4 + 20, 4), i32(-4));
    auto back = imageBuffer(1, 3, 1, 1);
    TypedScalar_Read(back.get(), file, BUFFER_PACK_NONE);
    // The expected bytes are two per value, as the data type is not turned back into DT_BYTE.
    EXPECT_EQ(componentBytes(*back, "TS:Flags"),
              std::make_pair(DT_WORD, le<std::uint16_t>(250) + le<std::uint16_t>(251) + le<std::uint16_t>(252)));
    EXPECT_EQ(componentBytes(*back, "TS:Big"),
              std::make_pair(DT_WORD, le<std::uint16_t>(65535) + le<std::uint16_t>(0) + le<std::uint16_t>(12)));
    EXPECT_EQ(componentBytes(*back, "TS:Signed"), std::make_pair(DT_INT32, i32(-1) + i32(-2) + i32(-3)));

    // Both modes store unsigned chars and unsigned ints losslessly as unsigned shorts;
    // an unsigned int beyond them is refused before its record or plane is begun.
    ScratchFile planes;
    const std::uint64_t table = TypedScalar_WriteAllPlanes(buffer.get(), 1, planes, BUFFER_PACK_NONE);
    auto planesBack = imageBuffer(1, 3, 1, 1);
    // Plane mode is entered through its table, not through the first record.
    RTE::FileSystem::SetPosition(planes, table);
    TypedScalar_ReadAllPlanes(planesBack.get(), planes);
    EXPECT_EQ(componentBytes(*planesBack, "TS:Flags"), componentBytes(*back, "TS:Flags"));
    EXPECT_EQ(componentBytes(*planesBack, "TS:Big"), componentBytes(*back, "TS:Big"));
    // 65536 is the first value beyond the range and UINT_MAX the last one. Cut to 16 bits they
    // would silently become 0 and 65535.
    for (const unsigned int beyond : {65536u, UINT_MAX})
    {
        // Just the middle pixel is too large, so looking at the first value of a plane would not
        // be enough to refuse it.
        fill<unsigned int>(*buffer, "TS:Big",
                           [&](unsigned, unsigned, unsigned, unsigned x) { return x == 1 ? beyond : 1u; });
        const QString refused = QStringLiteral("Can't store typed scalar with name Big: its value %1 does not fit the "
                                               "unsigned 16-bit values of the file.")
                                    .arg(beyond);
        ScratchFile records;
        EXPECT_EQ(thrownMessage<RTE::Exception>(
                      [&] { TypedScalar_WriteSingle(buffer.get(), 1, records, "TS:Big", BUFFER_PACK_NONE); }),
                  refused);
        // An empty file shows that the values are examined before the head is written; otherwise
        // half a record would be left behind.
        EXPECT_EQ(records.contents(), "");
        ScratchFile plane;
        EXPECT_EQ(thrownMessage<RTE::Exception>(
                      [&] { TypedScalar_WriteSinglePlane(plane, buffer->GetFrame(0), 0, "TS:Big", BUFFER_PACK_NONE); }),
                  refused);
        EXPECT_EQ(plane.contents(), "");
    }
}

// The name alone does not identify a record. The frame-bound flag in the head decides whether the
// reader fills a component or a global, so the two must not replace each other.
TEST(IM7TypedScalarRecords, ComponentAndGlobalOfOneNameBothSurvive)
{
    auto buffer = speedBuffer();
    C_TypedScalarGlobal global = CreateTypedScalarGlobal(buffer.get(), "Speed", DT_INT32, 1, 1, 1, 1);
    dynamic_cast<I_Plane<int>&>(*global.GetPlaneWithVolumeData()).SetPixel(0, 0, 42);
    ScratchFile file;
    TypedScalar_Write(buffer.get(), 2, file, BUFFER_PACK_NONE);
    std::rewind(file);
    auto back = imageBuffer(2, 2, 1, 1);
    TypedScalar_Read(back.get(), file, BUFFER_PACK_NONE);
    EXPECT_EQ(componentBytes(*back, "TS:Speed"), componentBytes(*buffer, "TS:Speed"));
    const C_TypedScalarGlobal read(back.get(), "Speed");
    // Asserted because the next line dereferences the plane.
    ASSERT_NE(read.GetPlaneWithVolumeData(), nullptr);
    EXPECT_EQ(read.GetPlaneWithVolumeData()->GetPixelInt32(0, 0), 42);
}

TEST(IM7TypedScalarRecords, PlaneSectionRoundTrip)
{
    for (BufferPackType_t packType : {BUFFER_PACK_NONE, BUFFER_PACK_ZLIB, BUFFER_PACK_LZ4, BUFFER_PACK_IMX})
    {
        // Two frames of two slices give four plane records per component, eight in all.
        auto buffer = imageBuffer(2, 4, 3, 2);
        CreateTypedScalarFrameBound(buffer.get(), "Speed", DT_DOUBLE);
        CreateTypedScalarFrameBound(buffer.get(), "Level", DT_WORD);
        fill<double>(*buffer, "TS:Speed",
                     [](unsigned f, unsigned z, unsigned y, unsigned x) { return f / 3.0 - z + y * x; });
        // The decimal digits spell frame, slice, row and column: 1123 is frame 1, slice 1, row 2,
        // column 3. A plane stored in the wrong place is recognisable from its values.
        fill<unsigned short>(*buffer, "TS:Level", [](unsigned f, unsigned z, unsigned y, unsigned x) {
            return f * 1000 + z * 100 + y * 10 + x;
        });
        buffer->GetFrame(1)->SetComponentScale(buffer->GetFrame(1)->GetComponentIndex("TS:Level"), speed);
        // Plane mode covers components of the frames; a global volume is skipped without an error.
        CreateTypedScalarGlobal(buffer.get(), "NotInPlaneMode", DT_FLOAT, 1, 1, 1, 1);

        ScratchFile file;
        // Four bytes in front make the section start at a position other than 0, as it would
        // inside a larger file.
        std::fwrite("lead", 1, 4, file);
        const std::uint64_t table = TypedScalar_WriteAllPlanes(buffer.get(), 2, file, packType);
        RTE::FileSystem::SetPosition(file, table);
        auto back = imageBuffer(2, 4, 3, 2);
        // Unlike TypedScalar_Read, this call gets no pack type, so the reader has to learn the
        // packing from the file.
        TypedScalar_ReadAllPlanes(back.get(), file);
        EXPECT_EQ(componentBytes(*back, "TS:Speed"), componentBytes(*buffer, "TS:Speed")) << packType;
        EXPECT_EQ(componentBytes(*back, "TS:Level"), componentBytes(*buffer, "TS:Level")) << packType;
        // A new component takes the scale of its first plane record.
        EXPECT_EQ(back->GetFrame(1)->GetComponentScale(back->GetFrame(1)->GetComponentIndex("TS:Level")), speed);
        EXPECT_FALSE(HasTypedScalarGlobal(back.get(), "NotInPlaneMode"));
    }
}

// ---------------------------------------------------------------------------------------
// Refusals and damaged sections

TEST(IM7TypedScalarRecords, WhatCannotBeWritten)
{
    // Each refusal is compared by its full message. Missing names raise VerificationFailed,
    // whereas unknown components and pack types raise RTE::Exception.
    auto buffer = imageBuffer(1, 2, 1, 1);
    buffer->GetFrame(0)->AddComponent("Flags", DT_BYTE, {});
    ScratchFile file;
    // The prefix on its own counts as an empty name, just like "" in the plane writer below.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [&] { TypedScalar_WriteSingle(buffer.get(), 1, file, "TS:", BUFFER_PACK_NONE); }),
              QStringLiteral("Can't store a scalarfield without name."));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [&] { TypedScalar_WriteSinglePlane(file, buffer->GetFrame(0), 0, "", BUFFER_PACK_NONE); }),
              QStringLiteral("Can't store a scalarfield without name."));
    EXPECT_EQ(thrownMessage<RTE::Exception>(
                  [&] { TypedScalar_WriteSinglePlane(file, buffer->GetFrame(0), 0, "TS:Missing", BUFFER_PACK_NONE); }),
              QStringLiteral("Typed scalar of name Missing does not exist."));
    EXPECT_EQ(thrownMessage<RTE::Exception>(
                  [&] { TypedScalar_WriteSingle(buffer.get(), 1, file, "TS:Missing", BUFFER_PACK_NONE); }),
              QStringLiteral("Typed scalar of name Missing does not exist."));
    // The cast makes a pack type that the writer does not know, one above the highest code used in
    // these tests.
    EXPECT_EQ(thrownMessage<RTE::Exception>(
                  [&] { TypedScalar_WriteSingle(buffer.get(), 1, file, "Flags", BufferPackType_t(21)); }),
              QStringLiteral("Can't write data of typed scalar."));

    // An attribute named "TS:..." that holds no volume is no typed scalar: nothing is written for it.
    auto attributes = imageBuffer(1, 2, 1, 1);
    attributes->SetAttribute("TS:Text", AT_STRING);
    ScratchFile section;
    TypedScalar_Write(attributes.get(), 1, section, BUFFER_PACK_NONE);
    // The section still begins with its record count, which is 0.
    EXPECT_EQ(section.contents(), le<std::uint32_t>(0));
}

TEST(IM7TypedScalarRecords, DamagedRecords)
{
    auto source = speedBuffer();
    ScratchFile file;
    TypedScalar_WriteSingle(source.get(), 2, file, "Speed", BUFFER_PACK_NONE);
    const std::string record = file.contents();
    // Six 4-byte fields come before the name length: width, height, depth, frame count,
    // frame-bound flag and element code, at 0, 4, 8, 12, 16 and 20.
    const std::size_t nameAt = 24;
    // The data are the last four floats, two frames of two pixels.
    const std::size_t dataAt = record.size() - 16;
    // Overwrites as many bytes as the value has, so the record keeps its length and the other
    // offsets stay valid.
    const auto withField = [&record](std::size_t at, const std::string& value) {
        std::string damaged = record;
        damaged.replace(at, value.size(), value);
        return damaged;
    };
    // For the name "Speed" the terminating zero is at nameAt + 4 + 5, and the first scale record
    // begins at nameAt + 10 with its length. These offsets change with the name.
    const struct
    {
        const char* name;
        std::string bytes;
        // Frames of the buffer read into, which may differ from the count in the record. Both more
        // and fewer frames than recorded are refused.
        unsigned int frames;
        // Empty when the record must read without an exception, as for the intact one that proves
        // the undamaged bytes are valid.
        std::optional<QString> message;
    } cases[] = {
        {"intact", record, 2, std::nullopt},
        {"more frames than the buffer", withField(12, le<std::uint32_t>(3)), 2, noFit},
        {"other width than the frames", withField(0, le<std::uint32_t>(3)), 2, noFit},
        {"frames of the buffer beyond the record", record, 3, noFit},
        {"data cut short", record.substr(0, record.size() - 1), 2, sectionEnds},
        {"name length negative", withField(nameAt, i32(-2)), 2, sectionEnds},
        {"name length huge", withField(nameAt, i32(INT_MAX)), 2, sectionEnds},
        {"name without terminating zero", withField(nameAt + 4 + 5, "x"), 2,
         QStringLiteral("Typed scalar name without terminating zero.")},
        {"unknown element code", withField(20, i32(99)), 2, QStringLiteral("Can't read this data format yet.")},
        {"frame-bound RGB data", withField(20, i32(-11)), 2,
         QStringLiteral("TypedScalar_ReadSingle: Can't read data type 2")},
        {"scale record beyond the file", withField(nameAt + 10, i32(100000)), 2, sectionEnds},
        {"cut in the head", record.substr(0, 10), 2, sectionEnds},
    };
    for (const auto& c : cases)
    {
        // A fresh buffer per case keeps components from an earlier, partly read record out of the
        // next one.
        auto buffer = imageBuffer(c.frames, 2, 1, 1);
        ScratchFile damaged(c.bytes);
        const auto message =
            thrownMessage<RTE::Exception>([&] { TypedScalar_ReadSingle(buffer.get(), damaged, BUFFER_PACK_NONE); });
        EXPECT_EQ(message, c.message) << c.name;
    }

    // A global record whose sizes ask for more data than the file holds, and one whose
    // sizes overflow, are refused before anything is allocated.
    std::string global = record;
    // Clearing the flag at offset 16 turns the record into a global one, whose sizes need not
    // match the frames.
    global.replace(16, 4, i32(0));
    // The first pair asks for 100000 * 100000 * 1 * 2 floats, 80 GB. The second exceeds 64 bits,
    // so a plain product could wrap round to a small size and seem to fit.
    for (const std::string& sizes : {le<std::uint32_t>(100000) + le<std::uint32_t>(100000),
                                     le<std::uint32_t>(UINT_MAX) + le<std::uint32_t>(UINT_MAX)})
    {
        std::string huge = global;
        huge.replace(0, 8, sizes);
        auto buffer = imageBuffer(2, 2, 1, 1);
        ScratchFile damaged(huge);
        EXPECT_EQ(
            thrownMessage<RTE::Exception>([&] { TypedScalar_ReadSingle(buffer.get(), damaged, BUFFER_PACK_NONE); }),
            sectionEnds);
        // Here the packed size of 8 agrees with the 8 bytes that follow, so the element count
        // alone is out of proportion to the file.
        ScratchFile packed(huge.substr(0, dataAt) + i32(2) + le<std::uint32_t>(8) + "12345678");
        EXPECT_EQ(
            thrownMessage<RTE::Exception>([&] { TypedScalar_ReadSingle(buffer.get(), packed, BUFFER_PACK_ZLIB); }),
            sectionEnds);
    }

    // A global record of no elements (width 0) reads as an empty volume; the frames
    // keep their components.
    std::string empty = global;
    // With width 0 the product of the sizes is 0 and no data bytes are needed, although 16 are
    // still there.
    empty.replace(0, 4, le<std::uint32_t>(0));
    auto buffer = imageBuffer(2, 2, 1, 1);
    ScratchFile emptyRecord(empty);
    EXPECT_EQ(
        thrownMessage<RTE::Exception>([&] { TypedScalar_ReadSingle(buffer.get(), emptyRecord, BUFFER_PACK_NONE); }),
        std::nullopt);
    // -1 means that no such component exists: the global record did not create one in the frame.
    EXPECT_EQ(buffer->GetFrame(0)->GetComponentIndex("TS:Speed"), -1);
}

TEST(IM7TypedScalarRecords, DamagedPlaneSections)
{
    auto source = speedBuffer();
    ScratchFile file;
    const std::uint64_t table = TypedScalar_WriteAllPlanes(source.get(), 2, file, BUFFER_PACK_NONE);
    const std::string section = file.contents();
    // The plane records stay intact in front; each case appends a different table at the same
    // position.
    const std::string records = section.substr(0, table);
    // The first two cases promise more positions than the table holds. The third has a valid first
    // position and a second one at 1 GiB, far behind the end.
    const struct
    {
        const char* name;
        std::string tableBytes;
        QString message;
    } cases[] = {
        {"count beyond the table", le<std::uint32_t>(1000) + le<std::uint64_t>(0), sectionEnds},
        {"huge count", le<std::uint32_t>(UINT_MAX), sectionEnds},
        {"position beyond the file", le<std::uint32_t>(1) + le<std::uint64_t>(0) + le<std::uint64_t>(1u << 30),
         sectionEnds},
    };
    for (const auto& c : cases)
    {
        auto buffer = imageBuffer(2, 2, 1, 1);
        ScratchFile damaged(records + c.tableBytes);
        // Reading starts at the replaced table, so its count and positions are what the reader
        // sees first.
        RTE::FileSystem::SetPosition(damaged, table);
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { TypedScalar_ReadAllPlanes(buffer.get(), damaged); }), c.message)
            << c.name;
    }

    // A component of another type than the plane record's is not overwritten.
    auto buffer = imageBuffer(2, 2, 1, 1);
    // The records hold floats while the existing component is double. Section and table are
    // undamaged here, so the refusal comes from the buffer's own component.
    CreateTypedScalarFrameBound(buffer.get(), "Speed", DT_DOUBLE);
    ScratchFile intact(section);
    RTE::FileSystem::SetPosition(intact, table);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { TypedScalar_ReadAllPlanes(buffer.get(), intact); }), noFit);
}
} // namespace
