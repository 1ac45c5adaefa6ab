/*
 * Checks how vector buffers are written to file, both byte by byte and by reading them back. A
 * test fills a Shape, has makeVectors build a buffer from it, stores that through
 * StoreBufferLibFile, then compares the raw bytes with an independently built expectation or the
 * reloaded buffer with the original. The byte checks rest on a 256-byte header at the start, data
 * after it, and a table of section positions in the last 256 bytes. Other tests cover refused
 * input, the size of allocations during a store, and the scales of scalar fields. Files are
 * written to paths from tempFile.
 */
#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"
#include "Core/Sets/DataObjectSerialization/StoreBufferLibFile.h"

#include "support/TestSupport.h"

#include "AllocationLimit.h"

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/Buffer.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using DataObjects::AttributeValue;
using DataObjects::tVectorComponent;
using DataObjects::VectorBuffer;
using DataObjects::VectorField;

namespace
{
using Bytes = std::string;

// Sizes of a test buffer. The tests change single members and leave the rest, so the byte counts
// they spell out depend on these defaults: changing one means recalculating those numbers.
struct Shape
{
    // Gives 3 * 2 = 6 points per plane and two frames, so anything that is kept per frame can
    // differ between frames.
    unsigned int width = 3, height = 2, depth = 1, frames = 2;
    // With equal grids the header leaves its Y and Z grid entries at 0; the grid test overrides
    // these values to reach the other case.
    unsigned int gridX = 8, gridY = 8, gridZ = 8;
    bool threeComponents = false;
    // Must be at least 1, because makeVectors takes a remainder by it when it spreads the active
    // choices.
    unsigned int choices = 1;
};

//! Vector frames whose every value tells where it lies (frame, plane, choice, component,
//! point), some points disabled, active choices spread over the choices, masks, scales
//! and attributes per frame and a global attribute.
std::shared_ptr<VectorBuffer> makeVectors(const Shape& s)
{
    // The buffer is created with its full size first; the loops below only fill memory that the
    // frames and planes already own.
    auto buffer = std::make_shared<VectorBuffer>(s.width, s.height, s.depth, s.frames, s.gridX, s.gridY, s.gridZ,
                                                 s.threeComponents, s.choices);
    const unsigned int points = s.width * s.height;
    for (unsigned int f = 0; f < s.frames; ++f)
    {
        DataObjects::VectorVolume& volume = buffer->getFrame(f);
        for (unsigned int z = 0; z < s.depth; ++z)
        {
            VectorField& field = volume.getPlane(z);
            for (unsigned int c = 0; c < s.choices; ++c)
                for (int k = 0; k < (s.threeComponents ? 3 : 2); ++k)
                {
                    // Each pair of component and choice has its own array of width * height
                    // floats, stored row by row. Frame 1, plane 0, choice 2, component 1, point 4
                    // gets 1000 + 0 + 20 + 1 + 0.5 = 1021.5. Steps of 1/8 are exact in a float, so
                    // comparing bytes later is meaningful. Within a plane, values of neighbouring
                    // components stay distinct up to eight points; larger planes repeat some of
                    // them.
                    float* values = field.GetRawPointer(static_cast<tVectorComponent>(k), c);
                    for (unsigned int i = 0; i < points; ++i)
                        values[i] = float(f * 1000 + z * 100 + c * 10 + unsigned(k)) + float(i) / 8.0f;
                }
            for (unsigned int i = 0; i < points; ++i)
            {
                // In frame 0, plane 0 this disables points 0 and 3. Adding f and z shifts the
                // pattern, so flags taken from the wrong frame or plane show up.
                field.GetEnabledRawPointer()[i] = (i + f + z) % 3 != 0;
                // With one choice the remainder is 0 for all points; with four, points 0 to 5 of
                // the first plane get 0, 1, 2, 3, 0, 1.
                field.GetActiveChoiceRawPointer()[i] = int((i + z + f) % s.choices);
                // The mask is addressed by x and y, so the running index is split: with width 3,
                // point 5 is x 2, y 1. Frame 0 has invalid masks at points 1 and 5, a pattern
                // different from that of the enabled flags, so mixing up the two is noticed.
                field.SetMaskValid(i % s.width, i / s.width, (i + f) % 4 != 1);
            }
        }
        // Factor and offset depend on the frame in one of the two scales each way, so a reader
        // that applied the first frame's scales to all frames would fail the comparison.
        volume.SetScaleX(Hn::LinearScale(0.5 + f, 1, QStringLiteral("mm"), QStringLiteral("X")));
        volume.SetScaleI(Hn::LinearScale(2, -0.25 * f, QStringLiteral("m/s"), QStringLiteral("V")));
        volume.GetAttributes().setAV("Gain", AttributeValue(int(f) + 1));
    }
    buffer->GetGlobalAttributes().setAV("Camera", AttributeValue("Left"));
    return buffer;
}

// The name is placed in a folder obtained anew on each call. The refusal test counts the files in
// that folder, so it needs one that starts out empty.
QString tempFile(const QString& name)
{
    return QDir(TestSupport::makeTempFolder()).filePath(name);
}

// Returns the whole file, or an empty string when it can't be opened; a following call of at()
// then reports the failure, since the bytes it wants are not there.
Bytes readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

// Reads a value of type T at a byte offset, in the byte order of the machine. Copying with memcpy
// allows offsets that are not aligned for T. Reading past the end records a test failure and
// returns zero instead of touching memory outside the string, and the test goes on.
template <typename T>
T at(const Bytes& bytes, std::size_t offset)
{
    T value{};
    EXPECT_LE(offset + sizeof(T), bytes.size());
    if (offset + sizeof(T) <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The count is in elements, not bytes. The length is passed explicitly, so zero bytes inside the
// data don't end the string early.
template <typename T>
Bytes bytesOf(const T* values, std::size_t count)
{
    return Bytes(reinterpret_cast<const char*>(values), count * sizeof(T));
}

// Runs one store with a new writer, so no setting or error carries over from an earlier call. The
// error info is returned by value and stays usable after the writer is gone; callers look at its
// success member.
SetApi::StoreBufferLibFile::ErrorInfo store(const VectorBuffer& buffer, const QString& path, int packType,
                                            bool planeWise)
{
    SetApi::StoreBufferLibFile writer(path);
    writer.setPackType(static_cast<BufferApi::BufferPackType_t>(packType));
    writer.setPlaneWiseStorage(planeWise);
    writer.store(buffer);
    return writer.error();
}

//! The section-table entry of the file (0 attributes, 8 plane table, 24 typed scalars, ...).
std::uint64_t section(const Bytes& file, std::size_t offset)
{
    // The offset counts from the start of the table, which begins 256 bytes before the end of the
    // file. An entry of 0 means that the section is absent.
    return at<std::uint64_t>(file, file.size() - 256 + offset);
}

//! The single data block of an unpacked file as the layout rule gives it: per frame R
//! blocks of Z planes, the choice block first when there are several choices (enabled:
//! active choice + 1, disabled: 0), then U, V (and W) of every choice.
Bytes expectedBlock(const VectorBuffer& buffer)
{
    // Choices, components and plane size are taken from frame 0 and used for all frames, so the
    // buffer must have at least one frame and its frames must agree in them. The result has frames
    // * R * depth * points * 4 bytes, where R is choices * components, plus 1 when there are
    // several choices.
    Bytes block;
    const DataObjects::VectorVolume& first = buffer.getFrame(0);
    const unsigned int choices = first.GetChoicesCount();
    const int components = first.HasVz() ? 3 : 2;
    const std::size_t points = std::size_t(first.GetWidth()) * first.GetHeight();
    for (unsigned int f = 0; f < buffer.getFrameCount(); ++f)
    {
        const DataObjects::VectorVolume& volume = buffer.getFrame(f);
        if (choices > 1)
            for (unsigned int z = 0; z < volume.GetDepth(); ++z)
            {
                const VectorField& field = volume.getPlane(z);
                for (std::size_t i = 0; i < points; ++i)
                {
                    // The selector is stored as a float like the vectors. An enabled point with
                    // active choice 2 becomes 3.0, and a disabled point becomes 0 whatever its
                    // choice is; the added 1 keeps choice 0 apart from disabled.
                    const float selector =
                        field.GetEnabledRawPointer()[i] ? float(field.GetActiveChoiceRawPointer()[i] + 1) : 0.0f;
                    block += bytesOf(&selector, 1);
                }
            }
        // The plane loop is the innermost, so U of all planes comes before V of the first plane.
        // Swapping the loops would give the right size but the wrong order.
        for (unsigned int c = 0; c < choices; ++c)
            for (int k = 0; k < components; ++k)
                for (unsigned int z = 0; z < volume.GetDepth(); ++z)
                    block += bytesOf(volume.getPlane(z).GetRawPointer(static_cast<tVectorComponent>(k), c), points);
    }
    return block;
}

// Compares factor and offset exactly, without a tolerance: a scale has to survive the file
// unchanged.
void expectSameScale(const Hn::LinearScale& read, const Hn::LinearScale& written, const std::string& what)
{
    EXPECT_EQ(read.getFactor(), written.getFactor()) << what;
    EXPECT_EQ(read.getOffset(), written.getOffset()) << what;
    EXPECT_EQ(read.getUnit(), written.getUnit()) << what;
    EXPECT_EQ(read.getDescription(), written.getDescription()) << what;
}

//! Vectors of every choice, enabled flags, the active choice of enabled points, masks,
//! frame scales and attributes.
void expectSameVectors(const VectorBuffer& read, const VectorBuffer& written, const std::string& what)
{
    // The ASSERT checks on counts and sizes end this function before the loops below use the
    // written sizes to index into the read buffer. They don't end the calling test.
    ASSERT_EQ(read.getFrameCount(), written.getFrameCount()) << what;
    for (unsigned int f = 0; f < written.getFrameCount(); ++f)
    {
        const DataObjects::VectorVolume& in = read.getFrame(f);
        const DataObjects::VectorVolume& out = written.getFrame(f);
        ASSERT_EQ(in.GetWidth(), out.GetWidth()) << what;
        ASSERT_EQ(in.GetHeight(), out.GetHeight()) << what;
        ASSERT_EQ(in.GetDepth(), out.GetDepth()) << what;
        ASSERT_EQ(in.GetChoicesCount(), out.GetChoicesCount()) << what;
        ASSERT_EQ(in.HasVz(), out.HasVz()) << what;
        EXPECT_EQ(in.GetGridX(), out.GetGridX()) << what;
        EXPECT_EQ(in.GetGridY(), out.GetGridY()) << what;
        EXPECT_EQ(in.GetGridZ(), out.GetGridZ()) << what;
        const std::string frame = what + ", frame " + std::to_string(f);
        expectSameScale(in.GetScaleX(), out.GetScaleX(), frame + " x");
        expectSameScale(in.GetScaleI(), out.GetScaleI(), frame + " i");
        // Compared as text, so the attribute may come back with another value type as long as it
        // prints the same.
        EXPECT_EQ(in.GetAttributes().attributeValue("Gain").toString(),
                  out.GetAttributes().attributeValue("Gain").toString())
            << frame;
        const std::size_t points = std::size_t(out.GetWidth()) * out.GetHeight();
        for (unsigned int z = 0; z < out.GetDepth(); ++z)
        {
            const VectorField& a = in.getPlane(z);
            const VectorField& b = out.getPlane(z);
            for (unsigned int c = 0; c < out.GetChoicesCount(); ++c)
                for (int k = 0; k < (out.HasVz() ? 3 : 2); ++k)
                    EXPECT_EQ(bytesOf(a.GetRawPointer(static_cast<tVectorComponent>(k), c), points),
                              bytesOf(b.GetRawPointer(static_cast<tVectorComponent>(k), c), points))
                        << frame << ", plane " << z << ", choice " << c << ", component " << k;
            for (unsigned int y = 0; y < out.GetHeight(); ++y)
                for (unsigned int x = 0; x < out.GetWidth(); ++x)
                {
                    EXPECT_EQ(a.IsEnabled(x, y), b.IsEnabled(x, y)) << frame << " at " << x << "," << y;
                    EXPECT_EQ(a.IsMaskValid(x, y), b.IsMaskValid(x, y)) << frame << " at " << x << "," << y;
                    // The choice block holds 0 for a disabled point, which loses its active
                    // choice, so only enabled points can be expected to keep theirs.
                    if (b.IsEnabled(x, y))
                    {
                        EXPECT_EQ(a.GetActiveChoice(x, y), b.GetActiveChoice(x, y)) << frame << " at " << x << "," << y;
                    }
                }
        }
    }
    // Compared with the literal that makeVectors sets, not with the written buffer, so the buffer
    // must come from there.
    EXPECT_EQ(read.GetGlobalAttributes().attributeValue("Camera").toString(), QStringLiteral("Left")) << what;
}
} // namespace

TEST(StoreBufferLibFileVectors, OneChoiceTwoComponentsIsUThenVWithTheEnabledFlagsAsTypedScalar)
{
    Shape shape;
    // Two planes make the order visible: with a single one, U and V per plane would look the same
    // as all U planes followed by all V planes.
    shape.depth = 2;
    const auto buffer = makeVectors(shape);
    const QString path = tempFile(QStringLiteral("v.vc7"));
    ASSERT_TRUE(store(*buffer, path, 0, false).success);
    const Bytes file = readAll(path);

    EXPECT_EQ(at<std::int16_t>(file, 4), 2);  // format: one choice, U and V
    EXPECT_EQ(at<std::int16_t>(file, 36), 1); // enabled flags as typed scalar
    const Bytes block = expectedBlock(*buffer);
    // Frames * components * planes * points * bytes per float, which is 192. Spelling it out
    // guards against expectedBlock and the writer being wrong in the same way about the size.
    ASSERT_EQ(block.size(), std::size_t(2 * 2 * 2 * 6 * 4));
    EXPECT_EQ(file.substr(256, block.size()), block);
    // The attributes follow the data block directly, here at 256 + 192 = 448. The plane table
    // entry below is 0 because the storage is not plane-wise.
    EXPECT_EQ(section(file, 0), 256 + block.size());
    EXPECT_EQ(section(file, 8), 0u);
    // The typed-scalar section holds the record "isValid".
    const std::uint64_t typedScalars = section(file, 24) != 0 ? section(file, 24) : section(file, 32);
    // The section may be given by either of two table entries. With both at 0 the search below
    // would start at the beginning of the file and prove nothing about the section.
    ASSERT_NE(typedScalars, 0u);
    EXPECT_NE(file.find("isValid", typedScalars), std::string::npos);

    const std::unique_ptr<VectorBuffer> read = SetApi::loadDataObjectFromFile<VectorBuffer>(path);
    ASSERT_NE(read, nullptr);
    expectSameVectors(*read, *buffer, "2C, one choice");
}

TEST(StoreBufferLibFileVectors, FourChoicesThreeComponentsHaveThirteenBlocksWithTheChoiceBlockFirst)
{
    Shape shape;
    shape.threeComponents = true;
    shape.choices = 4;
    shape.depth = 2;
    const auto buffer = makeVectors(shape);
    // A disabled point gets 0 in the choice block, an enabled one with active choice 0 gets 1.
    VectorField& field = buffer->GetVectorField(0, 0);
    // The leftover choice 2 must not reach the file as 3. The next point is the counterpart:
    // enabled with choice 0, it must be told apart from a disabled one.
    field.GetEnabledRawPointer()[0] = false;
    field.GetActiveChoiceRawPointer()[0] = 2;
    field.GetEnabledRawPointer()[1] = true;
    field.GetActiveChoiceRawPointer()[1] = 0;

    const QString path = tempFile(QStringLiteral("v.vc7"));
    ASSERT_TRUE(store(*buffer, path, 0, false).success);
    const Bytes file = readAll(path);
    EXPECT_EQ(at<std::int16_t>(file, 4), 6);
    // No typed scalar for the enabled flags here, as the 0 in the choice block already marks
    // disabled points.
    EXPECT_EQ(at<std::int16_t>(file, 36), 0);
    const Bytes block = expectedBlock(*buffer);
    // Thirteen blocks are one choice block plus 4 choices * 3 components, which makes 1248 bytes
    // in total.
    ASSERT_EQ(block.size(), std::size_t(2 * 13 * 2 * 6 * 4));
    EXPECT_EQ(file.substr(256, block.size()), block);
    EXPECT_EQ(at<float>(file, 256), 0.0f);
    EXPECT_EQ(at<float>(file, 260), 1.0f);

    const std::unique_ptr<VectorBuffer> read = SetApi::loadDataObjectFromFile<VectorBuffer>(path);
    ASSERT_NE(read, nullptr);
    expectSameVectors(*read, *buffer, "3C, four choices");
}

// Plane-wise storage gives each plane its own set of records, found through a table of 64-bit
// positions. The test follows each position and compares both the 16-byte record head and the data
// behind it.
TEST(StoreBufferLibFileVectors, PlaneWiseBlocksHaveTheirRecordsInFixedOrder)
{
    struct Case
    {
        bool threeComponents;
        unsigned int choices;
        // Record type and name in the order in which a plane's table entries must list them. The
        // comparison goes by this order, so moving a line changes the expected layout.
        std::vector<std::pair<std::int16_t, std::string>> records;
    };
    const Case cases[] = {
        {false, 1, {{4, "U0"}, {4, "V0"}, {1, "ENABLED"}}},
        {true,
         4,
         {{5, "ACTIVE_CHOICE"},
          {4, "U0"},
          {4, "V0"},
          {4, "W0"},
          {4, "U1"},
          {4, "V1"},
          {4, "W1"},
          {4, "U2"},
          {4, "V2"},
          {4, "W2"},
          {4, "U3"},
          {4, "V3"},
          {4, "W3"},
          {1, "ENABLED"}}},
    };
    for (const Case& c : cases)
    {
        Shape shape;
        shape.threeComponents = c.threeComponents;
        shape.choices = c.choices;
        shape.depth = 2;
        const auto buffer = makeVectors(shape);
        const QString path = tempFile(QStringLiteral("v.vc7"));
        ASSERT_TRUE(store(*buffer, path, 0, true).success);
        const Bytes file = readAll(path);
        const std::string what = std::to_string(c.choices) + " choices";
        EXPECT_EQ(at<std::int16_t>(file, 0), 1) << what;
        EXPECT_EQ(at<std::int16_t>(file, 36), 0) << what;

        const std::size_t blocks = c.records.size();
        const std::size_t points = shape.width * shape.height;
        const std::uint64_t table = section(file, 8);
        // The table has one 8-byte entry per frame, plane and record and ends exactly where the
        // attributes begin: 2 * 2 * 3 * 8 = 96 bytes in the first case, 2 * 2 * 14 * 8 = 448 in
        // the second.
        ASSERT_EQ(table + shape.frames * shape.depth * blocks * 8, section(file, 0)) << what;
        for (unsigned int f = 0; f < shape.frames; ++f)
            for (unsigned int z = 0; z < shape.depth; ++z)
            {
                const VectorField& field = buffer->GetVectorField(f, z);
                for (std::size_t i = 0; i < blocks; ++i)
                {
                    // Entries run through the records of a plane, then the planes, then the
                    // frames. In frame 1, plane 0 with 14 records, record 2 is entry (1 * 2 + 0) *
                    // 14 + 2 = 30, at byte 240 of the table.
                    const std::uint64_t position =
                        at<std::uint64_t>(file, table + ((f * shape.depth + z) * blocks + i) * 8);
                    const auto& [type, name] = c.records[i];
                    Bytes record = Bytes(reinterpret_cast<const char*>(&type), 2) + name;
                    // The head is the two-byte type followed by the name, filled up with zeros to
                    // 16 bytes. The longest name, ACTIVE_CHOICE, takes 2 + 13 = 15 and still fits.
                    record.resize(16, '\0');
                    EXPECT_EQ(file.substr(position, 16), record) << what << " block " << i;
                    // Unlike in the choice block, the active choice is stored as it is, without
                    // the added 1, and the enabled flags have their own record. For vectors the
                    // name selects the source: in W3 the letter gives component 2 and the digit
                    // choice 3.
                    Bytes data;
                    if (name == "ENABLED")
                        data = bytesOf(reinterpret_cast<const char*>(field.GetEnabledRawPointer()), points);
                    else if (name == "ACTIVE_CHOICE")
                        data = bytesOf(field.GetActiveChoiceRawPointer(), points);
                    else
                        data =
                            bytesOf(field.GetRawPointer(static_cast<tVectorComponent>(std::string("UVW").find(name[0])),
                                                        unsigned(name[1] - '0')),
                                    points);
                    EXPECT_EQ(file.substr(position + 16, data.size()), data) << what << " block " << i;
                }
            }

        const std::unique_ptr<VectorBuffer> read = SetApi::loadDataObjectFromFile<VectorBuffer>(path);
        ASSERT_NE(read, nullptr) << what;
        expectSameVectors(*read, *buffer, what + ", plane-wise");
    }
}

TEST(StoreBufferLibFileVectors, SeparateGridsInYAndZSetTheGridFlag)
{
    struct Case
    {
        unsigned int gridX, gridY, gridZ;
        // Expected header values at offsets 28, 32 and 34. When the three grids are equal, the
        // flags lack the value 2 and both grid entries are 0; as soon as one differs, 5 becomes 7
        // and both are filled in.
        std::int16_t flags, atY, atZ;
    };
    const Case cases[] = {
        {16, 16, 8, 7, 16, 8},
        {8, 8, 8, 5, 0, 0},
        {8, 12, 8, 7, 12, 8},
    };
    for (const Case& c : cases)
    {
        Shape shape;
        shape.depth = 2;
        shape.gridX = c.gridX;
        shape.gridY = c.gridY;
        shape.gridZ = c.gridZ;
        const auto buffer = makeVectors(shape);
        const QString path = tempFile(QStringLiteral("v.vc7"));
        ASSERT_TRUE(store(*buffer, path, 0, false).success);
        const Bytes file = readAll(path);
        EXPECT_EQ(at<std::int16_t>(file, 26), std::int16_t(c.gridX));
        EXPECT_EQ(at<std::int16_t>(file, 28), c.flags);
        EXPECT_EQ(at<std::int16_t>(file, 32), c.atY);
        EXPECT_EQ(at<std::int16_t>(file, 34), c.atZ);
        const std::unique_ptr<VectorBuffer> read = SetApi::loadDataObjectFromFile<VectorBuffer>(path);
        ASSERT_NE(read, nullptr);
        // In the case of equal grids the file has 0 for Y and Z, so the reader has to take 8 from
        // the X grid instead.
        EXPECT_EQ(read->getFrame(0).GetGridY(), c.gridY);
        EXPECT_EQ(read->getFrame(0).GetGridZ(), c.gridZ);
    }
}

TEST(StoreBufferLibFileVectors, RefusalsLeaveTheFileThatWasThere)
{
    Shape shape;
    const auto good = makeVectors(shape);
    Shape twoChoices = shape;
    twoChoices.choices = 2;
    Shape larger = shape;
    larger.width = 4;
    // A buffer whose volumes were moved out has no frames.
    VectorBuffer moved(*good);
    // Must stay alive and separate from the emptied buffer: the check at the end of the test shows
    // that the frames went here and that the refused stores left them alone.
    const VectorBuffer taken(std::move(moved));
    const auto withTwoChoices = makeVectors(twoChoices);
    // Both mixed buffers start with the same good frame and differ only in the second, so a check
    // that looked at the first frame alone would miss them.
    const VectorBuffer differentSizes = VectorBuffer::CreateWithDifferentVolumeSizes(
        {good->getFrameSPtr(0), makeVectors(larger)->getFrameSPtr(0)}, nullptr);
    Shape threeComponents = shape;
    threeComponents.threeComponents = true;
    const VectorBuffer differentComponents = VectorBuffer::CreateWithDifferentVolumeSizes(
        {good->getFrameSPtr(0), makeVectors(threeComponents)->getFrameSPtr(0)}, nullptr);

    const QString prefix = QStringLiteral("Can't store data object of type VectorBuffer: ");
    const std::pair<const VectorBuffer*, QString> cases[] = {
        {&moved, QStringLiteral("Can't store a frame without vector data.")},
        {withTwoChoices.get(), QStringLiteral("Can't store the header.")},
        {&differentSizes, QStringLiteral("Can't store a vector field with frames of different size.")},
        {&differentComponents,
         QStringLiteral("Can't store a vector field whose frames differ in choices or components.")},
    };
    for (const auto& [buffer, message] : cases)
    {
        const QString path = tempFile(QStringLiteral("v.vc7"));
        // A valid file is put in place first, so that the refused store has something it could
        // damage. Afterwards its bytes must be the same, and it must be the only file in the
        // folder, with no partial output beside it.
        ASSERT_TRUE(store(*good, path, 0, false).success);
        const Bytes before = readAll(path);
        const SetApi::StoreBufferLibFile::ErrorInfo error = store(*buffer, path, 0, false);
        EXPECT_FALSE(error.success) << message.toStdString();
        EXPECT_FALSE(error.retryable) << message.toStdString();
        EXPECT_EQ(error.message, prefix + message);
        EXPECT_EQ(readAll(path), before) << message.toStdString();
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files).size(), 1) << message.toStdString();
    }
    EXPECT_EQ(taken.getFrameCount(), shape.frames);
}

TEST(StoreBufferLibFileVectors, RoundTripsThroughBothReaders)
{
    struct Kind
    {
        bool threeComponents;
        unsigned int choices;
        std::int16_t format;
    };
    // Components and choices determine the format number in the header: one choice gives 2 or 4,
    // four choices give 1 or 6.
    const Kind kinds[] = {{false, 1, 2}, {true, 1, 4}, {false, 4, 1}, {true, 4, 6}};
    // Requested pack type and the one the header records for float data.
    const std::pair<int, std::int16_t> packTypes[] = {{0, 0}, {2, 2}, {20, 20}, {19, 0}, {4098, 2}};
    for (const Kind& kind : kinds)
        for (const bool planeWise : {false, true})
            for (const auto& [packType, recorded] : packTypes)
            {
                const std::string what = "format " + std::to_string(kind.format) + (planeWise ? ", plane-wise" : "") +
                                         ", pack " + std::to_string(packType);
                Shape shape;
                shape.threeComponents = kind.threeComponents;
                shape.choices = kind.choices;
                shape.depth = 2;
                // Three frames against two planes, so exchanging the two dimensions can't go
                // unnoticed.
                shape.frames = 3;
                shape.width = 5;
                const auto buffer = makeVectors(shape);
                const QString path = tempFile(QStringLiteral("v.vc7"));
                const SetApi::StoreBufferLibFile::ErrorInfo error = store(*buffer, path, packType, planeWise);
                ASSERT_TRUE(error.success) << what << ": " << error.message.toStdString();
                const Bytes file = readAll(path);
                EXPECT_EQ(at<std::int16_t>(file, 2), recorded) << what;
                EXPECT_EQ(at<std::int16_t>(file, 4), kind.format) << what;

                const std::unique_ptr<VectorBuffer> read = SetApi::loadDataObjectFromFile<VectorBuffer>(path);
                ASSERT_NE(read, nullptr) << what;
                expectSameVectors(*read, *buffer, what + " (data-object reader)");

                // The second way back goes through the general buffer import and a conversion.
                // Comparing both results with the original shows that the file doesn't depend on
                // one reader's interpretation.
                std::shared_ptr<const BufferApi::I_Buffer> imported(BufferApi::ImportBuffer(path, {}));
                ASSERT_NE(imported, nullptr) << what;
                const std::shared_ptr<VectorBuffer> converted = DataObjects::createVectorBufferFromBuffer(imported);
                expectSameVectors(*converted, *buffer, what + " (buffer reader)");
            }
}

TEST(StoreBufferLibFileVectors, TheSingleBlockIsStreamedOneFrameAtATime)
{
    // Eight frames of four choices with three components (no enabled-flags record): no
    // allocation of the store may hold more than two frames (above the zlib stream's
    // working buffer of 1 MiB), so the block of all frames is never assembled.
    Shape shape;
    shape.threeComponents = true;
    shape.choices = 4;
    shape.width = 100;
    shape.height = 60;
    shape.depth = 2;
    shape.frames = 8;
    const auto buffer = makeVectors(shape);
    // 13 blocks * 2 planes * 6000 points * 4 bytes are 624000 bytes. The limit of two frames is
    // thus 1248000, above 1 MiB but far below the 4992000 bytes of all eight frames. The factor 13
    // holds only for four choices with three components.
    const std::size_t frameBytes = std::size_t(13) * shape.depth * shape.width * shape.height * sizeof(float);
    for (const int packType : {0, 2})
    {
        const QString path = tempFile(QStringLiteral("v.vc7"));
        {
            SetApi::StoreBufferLibFile writer(path);
            writer.setPackType(static_cast<BufferApi::BufferPackType_t>(packType));
            // Declared in an inner scope so that the limit ends before the file is loaded again;
            // reading needs larger allocations than the limit permits for the store.
            AllocationLimit::Guard guard(2 * frameBytes);
            EXPECT_TRUE(writer.store(*buffer)) << packType << ": " << writer.error().message.toStdString();
            // Success alone would not be enough, since a refused allocation could be caught and
            // worked around; 0 means that none was refused.
            EXPECT_EQ(guard.largestRefused(), 0u) << packType;
        }
        const std::unique_ptr<VectorBuffer> read = SetApi::loadDataObjectFromFile<VectorBuffer>(path);
        ASSERT_NE(read, nullptr) << packType;
        expectSameVectors(*read, *buffer, "streamed, pack " + std::to_string(packType));
    }
}

TEST(StoreBufferLibFileVectors, ScalarFieldsKeepTheirFrameScalesWithAndWithoutMasks)
{
    // The frame-scale entries of typed scalars name them by their component index, which
    // follows the vector components, the active choice, the enabled flags and the mask:
    // a wrong first index gives the fields the wrong scales when read back.
    struct Case
    {
        bool threeComponents;
        unsigned int choices;
        bool masks;
    };
    const Case cases[] = {
        {false, 1, true},
        {false, 1, false},
        {true, 4, true},
        {true, 4, false},
    };
    for (const Case& c : cases)
    {
        Shape shape;
        shape.threeComponents = c.threeComponents;
        shape.choices = c.choices;
        shape.depth = 2;
        const auto buffer = makeVectors(shape);
        buffer->AddScalarField(QStringLiteral("Speed"), BufferApi::DT_FLOAT);
        for (unsigned int f = 0; f < shape.frames; ++f)
            for (unsigned int z = 0; z < shape.depth; ++z)
            {
                // The cast succeeds only when the field's value type is float, which has to match
                // the type passed to AddScalarField.
                auto field = std::dynamic_pointer_cast<DataObjects::ScalarField<float>>(
                    buffer->GetVectorField(f, z).GetScalarFields().Get(QStringLiteral("Speed")));
                ASSERT_NE(field, nullptr);
                // The scale differs between frames but not between the planes of one frame, in
                // line with its being stored per frame.
                field->SetScaleI(Hn::LinearScale(1.5 + f, -0.5 * f, QStringLiteral("m/s"), QStringLiteral("Speed")));
                for (unsigned int y = 0; y < shape.height; ++y)
                    for (unsigned int x = 0; x < shape.width; ++x)
                        field->SetPixel(x, y, float(f * 100 + z * 10 + y * shape.width + x) + 0.5f);
            }

        const std::string what =
            std::to_string(c.choices) + " choices, " + (c.masks ? "masks stored" : "masks not stored");
        const QString path = tempFile(QStringLiteral("v.vc7"));
        {
            SetApi::StoreBufferLibFile writer(path);
            // Has to be set before the store. Running with and without masks matters because the
            // mask comes before the scalar fields in the component numbering.
            if (!c.masks)
                writer.disableMaskStorage();
            ASSERT_TRUE(writer.store(*buffer)) << what << ": " << writer.error().message.toStdString();
        }
        const std::unique_ptr<VectorBuffer> read = SetApi::loadDataObjectFromFile<VectorBuffer>(path);
        ASSERT_NE(read, nullptr) << what;
        for (unsigned int f = 0; f < shape.frames; ++f)
            for (unsigned int z = 0; z < shape.depth; ++z)
            {
                // as_const selects the const access for both buffers, so the comparison only reads
                // them. expectSameVectors is not used here, because it also compares masks, which
                // half of the cases don't store.
                const auto written = std::dynamic_pointer_cast<const DataObjects::ScalarField<float>>(
                    std::as_const(*buffer).GetVectorField(f, z).GetScalarFields().Get(QStringLiteral("Speed")));
                const auto back = std::dynamic_pointer_cast<const DataObjects::ScalarField<float>>(
                    std::as_const(*read).GetVectorField(f, z).GetScalarFields().Get(QStringLiteral("Speed")));
                ASSERT_NE(back, nullptr) << what << ", frame " << f;
                expectSameScale(back->GetScaleI(), written->GetScaleI(), what + ", frame " + std::to_string(f));
                for (unsigned int y = 0; y < shape.height; ++y)
                    for (unsigned int x = 0; x < shape.width; ++x)
                        EXPECT_EQ(back->GetPixel(x, y), written->GetPixel(x, y)) << what << " at " << x << "," << y;
            }
    }
}
