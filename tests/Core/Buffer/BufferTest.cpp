/*
 * Tests the frame container behind I_Buffer: attributes kept by name, an ordered list of frames,
 * moves inside one buffer and between two, image series in one shared block, copies and
 * comparison. Many cases build a buffer with newBuffer(), fill it through addFrames() and read the
 * order back with names(), so that one string comparison checks the whole list. Refused calls are
 * checked by the text thrownMessage() returns, with isIndexError() for messages that carry an
 * index and its upper bound. ForeignBuffer implements the same interface separately and shows
 * which operations need a C_Buffer and which get by with I_Buffer.
 */
#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameFactory.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameProfileInterface.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/FrameRGB32.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneFactory.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QVariant>

#include <memory>
#include <typeinfo>

using namespace BufferApi;
using TestSupport::thrownMessage;

namespace
{
// The raw pointer from CreateBuffer() belongs to the caller, so it is wrapped at once and is freed
// even when an ASSERT leaves the test early.
std::unique_ptr<I_Buffer> newBuffer()
{
    return std::unique_ptr<I_Buffer>(CreateBuffer());
}

//! Appends frames named after the letters, each 1 × 1 × 1.
void addFrames(I_Buffer& buffer, const std::string& names)
{
    // The buffer owns each new frame; the returned pointer serves just to set the name. "PQR"
    // gives three frames at the indexes 0, 1 and 2.
    for (char name : names)
        buffer.CreateFrameImage(1, 1, 1, DT_BYTE)->SetName(std::string(1, name));
}

// Joins the frame names in index order. The result shows frame borders clearly as long as each
// name is one letter, which addFrames() ensures.
std::string names(const I_Buffer& buffer)
{
    std::string result;
    for (unsigned i = 0; i < buffer.GetFrameCount(); ++i)
        result += buffer.GetFrame(i)->GetName();
    return result;
}

//! Whether the message is an index error of the buffer with that text, index and upper bound.
bool isIndexError(const std::optional<QString>& message, const QString& text, unsigned index, unsigned upper)
{
    // An empty optional means that nothing was thrown, which counts as a mismatch and not as an
    // error in the test.
    if (!message)
        return false;
    // The text is escaped because its full stops would otherwise match any character, and the line
    // number is left open so that edits to the buffer's source do not break the tests. The arg()
    // calls fill the lowest marker first, so the text itself must not contain a marker such as %2.
    const QRegularExpression form(QStringLiteral("^%1 %2 out of bounds 0 - %3 \\[line \\d+ in file C_Buffer\\]$")
                                      .arg(QRegularExpression::escape(text))
                                      .arg(index)
                                      .arg(upper));
    return form.match(*message).hasMatch();
}

TEST(Buffer, NewBufferIsEmpty)
{
    auto buffer = newBuffer();
    EXPECT_EQ(buffer->GetFrameCount(), 0u);
    EXPECT_TRUE(buffer->GetAttributes().empty());
    // Reading past the end yields a null pointer or false here, whereas the moving and replacing
    // calls tested below throw for a bad index.
    EXPECT_EQ(buffer->GetFrame(0), nullptr);
    EXPECT_FALSE(buffer->IsVectorFrame(0));
    C_FrameImage stranger(1, 1, 1, DT_BYTE);
    // The largest 32-bit unsigned value is the answer for a frame the buffer does not hold; it
    // can't be mistaken for index 0.
    EXPECT_EQ(buffer->FindFrame(&stranger), 4294967295u);
    buffer->AddFrame(nullptr);
    EXPECT_EQ(buffer->GetFrameCount(), 0u);
    // Deleting at an index that does not exist has to pass without an exception; the test has no
    // other check for it.
    buffer->DeleteFrame(0);
}

TEST(Buffer, Attributes)
{
    auto buffer = newBuffer();
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { buffer->AddAttribute(nullptr); }),
              QStringLiteral("Attribute does not exist"));
    buffer->AddAttribute(new C_Attribute<int>("A"));
    // A second attribute of the same name replaces the first, so the map still has one entry and
    // its type is now float.
    buffer->AddAttribute(new C_Attribute<float>("A"));
    EXPECT_EQ(buffer->GetAttributes().size(), 1u);
    EXPECT_EQ(buffer->GetAttribute("A")->GetAttributeType(), AT_FLOAT);
    EXPECT_EQ(buffer->SetAttribute("A", AT_DOUBLE)->GetAttributeType(), AT_DOUBLE);
    EXPECT_EQ(buffer->GetAttribute("A")->GetAttributeType(), AT_DOUBLE);

    I_AttributeVolume* volume = buffer->CreateAttributeVolume("V", 2, 3, 4, 5, DT_WORD);
    ASSERT_NE(volume, nullptr);
    // The volume is stored as one plane whose rows hold the last three sizes: 3 × 4 × 5 = 60. By
    // the same rule 65536 × 65536 × 1 would need 2^32 rows, one more than the largest 32-bit
    // unsigned value.
    EXPECT_EQ(volume->GetPlane()->GetSizeY(), 60u);
    // A volume too large to describe is refused and the attribute stored before stays.
    EXPECT_THROW(buffer->CreateAttributeVolume("V", 2, 65536, 65536, 1, DT_WORD), RTE::InvalidArgumentError);
    EXPECT_EQ(buffer->GetAttribute("V"), volume);

    EXPECT_NE(buffer->CreateAttributePlane("P", 4, 1, DT_DOUBLE), nullptr);
    // The second call meets a name that is already gone and must do nothing.
    buffer->DeleteAttribute("P");
    buffer->DeleteAttribute("P");
    EXPECT_EQ(buffer->GetAttribute("P"), nullptr);
    buffer->DeleteAttributes();
    EXPECT_TRUE(buffer->GetAttributes().empty());
}

TEST(Buffer, AnAttributeTheFactoryCannotMakeLeavesNoEntry)
{
    auto buffer = newBuffer();
    buffer->SetAttribute("A", AT_INT32);
    // A failed SetAttribute() still removes the int attribute stored under the name: the result is
    // null and "A" no longer counts as an entry.
    EXPECT_EQ(buffer->SetAttribute("A", E_AttributeType(0)), nullptr);
    EXPECT_EQ(buffer->GetAttributes().count("A"), 0u);
    // Here the name is new. Looking it up with the map's operator[] and leaving the null result in
    // place would show up as a non-empty map.
    EXPECT_EQ(buffer->SetAttribute("B", E_AttributeType(12)), nullptr);
    EXPECT_TRUE(buffer->GetAttributes().empty());
    // Copying and comparing never meet an empty entry.
    C_Buffer copy(dynamic_cast<C_Buffer&>(*buffer));
    EXPECT_TRUE(copy == dynamic_cast<C_Buffer&>(*buffer));
}

TEST(Buffer, MovingFramesInsideTheBuffer)
{
    // Without replace the two frames swap places: 0 and 2 turn "PQR" into "RQP". With replace the
    // moved frame takes over the destination and its old place closes: P overwrites R and leaves
    // "QP", while 2 to 0 puts R over P and leaves "RQ".
    const struct
    {
        unsigned source, destination;
        bool replace;
        const char* result;
    } cases[] = {
        {0, 2, false, "RQP"}, {0, 2, true, "QP"}, {2, 0, true, "RQ"}, {1, 2, false, "PRQ"}, {1, 0, true, "Q R"}};
    for (const auto& c : cases)
    {
        auto buffer = newBuffer();
        addFrames(*buffer, "PQR");
        buffer->MoveFrame(c.source, c.destination, c.replace);
        std::string expected = c.result;
        // The blank in "Q R" is dropped before comparing, so this row expects "QR".
        expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
        EXPECT_EQ(names(*buffer), expected) << c.source << " " << c.destination << " " << c.replace;
    }

    auto one = newBuffer();
    addFrames(*one, "P");
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { one->MoveFrame(0, 0, false); }),
              QStringLiteral("Frames must be different"));
    EXPECT_TRUE(isIndexError(thrownMessage<RTE::Exception>([&] { one->MoveFrame(0, 1, false); }),
                             QStringLiteral("The destination index is out of bounds."), 1, 0));
    // The upper bound in the message is the frame count minus one, which wraps to 4294967295 for
    // an empty buffer. The same arguments 0 and 0 gave "Frames must be different" above, so the
    // source index is checked before the two indexes are compared.
    auto empty = newBuffer();
    EXPECT_TRUE(isIndexError(thrownMessage<RTE::Exception>([&] { empty->MoveFrame(0, 0, false); }),
                             QStringLiteral("The source index is out of bounds."), 0, 4294967295u));
}

TEST(Buffer, ReplacingFrames)
{
    auto buffer = newBuffer();
    addFrames(*buffer, "PQR");
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { buffer->ReplaceFrame(0, nullptr); }),
              QStringLiteral("The new frame must not be NULL."));
    // The frame belongs to the test until a ReplaceFrame() call succeeds. The refused call with
    // index 5 must therefore leave it alive, since it is handed in again afterwards.
    auto* spare = new C_FrameImage(1, 1, 1, DT_BYTE);
    spare->SetName("S");
    EXPECT_TRUE(isIndexError(thrownMessage<RTE::Exception>([&] { buffer->ReplaceFrame(5, spare); }),
                             QStringLiteral("The index is out of bounds."), 5, 2));
    buffer->ReplaceFrame(1, spare);
    EXPECT_EQ(names(*buffer), "PSR");
    EXPECT_EQ(buffer->FindFrame(spare), 1u);
    // Handing in the frame already at the index keeps it.
    buffer->ReplaceFrame(1, spare);
    // Deleting the old frame without first comparing it with the new one would leave a dangling
    // pointer at this index.
    EXPECT_EQ(buffer->GetFrame(1)->GetName(), "S");
}

TEST(Buffer, MovingFramesBetweenBuffers)
{
    auto target = newBuffer();
    addFrames(*target, "AB");
    auto source = newBuffer();
    addFrames(*source, "PQR");

    // A destination equal to the frame count appends: "AB" has two frames, so P lands at index 2.
    target->MoveFrameFromBuffer(*source, 0, 2);
    EXPECT_EQ(names(*target), "ABP");
    EXPECT_EQ(names(*source), "QR");
    // A destination below the count overwrites the frame there instead of inserting: R takes the
    // place of A and the count stays at three.
    target->MoveFrameFromBuffer(*source, 1, 0);
    EXPECT_EQ(names(*target), "RBP");
    EXPECT_EQ(names(*source), "Q");

    EXPECT_TRUE(isIndexError(thrownMessage<RTE::Exception>([&] { target->MoveFrameFromBuffer(*source, 1, 0); }),
                             QStringLiteral("The source index is out of bounds."), 1, 0));
    // The reported bound is 3 for three frames, not 2 as with the other index errors, because the
    // position just behind the last frame is a valid destination.
    EXPECT_TRUE(isIndexError(thrownMessage<RTE::Exception>([&] { target->MoveFrameFromBuffer(*source, 0, 4); }),
                             QStringLiteral("The destination index is out of bounds."), 4, 3));
    // The bad destination was found before the frame was taken out, so Q is still in the source.
    EXPECT_EQ(names(*source), "Q");

    // From the buffer itself to the end: the frame ends up appended, never lost.
    target->MoveFrameFromBuffer(*target, 0, 3);
    // Index 3 was the append position of "RBP". Once R is taken out two frames are left and 3 lies
    // beyond their end, yet R still goes to the end.
    EXPECT_EQ(names(*target), "BPR");
    target->MoveFrameFromBuffer(*target, 0, 2);
    // Index 2 named the last frame before the move and is the append position after it. R is
    // therefore not overwritten: "BPR" becomes "PRB".
    EXPECT_EQ(names(*target), "PRB");
}

//! A buffer of another implementation.
class ForeignBuffer : public I_Buffer
{
public:
    // The changing calls do nothing and the creating calls return null, so the state a caller sees
    // is fixed: one frame and no attributes.
    void AddAttribute(I_AttributeBase*) override {}
    void AddFrame(I_Frame*) override {}
    void Clear() override {}
    void CopyAttributes(const std::map<std::string, I_AttributeBase*>&) override {}
    void CopyBuffer(const I_Buffer*) override {}
    I_AttributePlane* CreateAttributePlane(const std::string&, unsigned, unsigned, E_DataType) override
    {
        return nullptr;
    }
    I_AttributeVolume* CreateAttributeVolume(const std::string&, unsigned, unsigned, unsigned, unsigned,
                                             E_DataType) override
    {
        return nullptr;
    }
    I_Frame* CreateFrame(I_Frame*, bool) override { return nullptr; }
    I_FrameImage* CreateFrameImage(I_PlaneBase*) override { return nullptr; }
    I_FrameImage* CreateFrameImage(unsigned, unsigned, unsigned, E_DataType) override { return nullptr; }
    bool CreateMultiFrameImage(unsigned, unsigned, E_DataType, unsigned) override { return false; }
    I_FrameProfile* CreateFrameProfile(unsigned, unsigned, E_DataType) override { return nullptr; }
    I_FrameRGB32* CreateFrameRGB32(unsigned, unsigned, unsigned) override { return nullptr; }
    I_FrameVector2C* CreateFrameVector2C(unsigned, unsigned, unsigned, int, E_DataType, unsigned, unsigned,
                                         unsigned) override
    {
        return nullptr;
    }
    I_FrameVector3C* CreateFrameVector3C(unsigned, unsigned, unsigned, int, E_DataType, unsigned, unsigned,
                                         unsigned) override
    {
        return nullptr;
    }
    void DeleteAttribute(const std::string&) override {}
    void DeleteAttributes() override {}
    void DeleteFrame(unsigned) override {}
    void DeleteAllFrames() override {}
    unsigned FindFrame(I_Frame*) const override { return 4294967295u; }
    // The map is returned by reference, so it has to be a member that lives as long as the buffer,
    // even though it stays empty.
    const std::map<std::string, I_AttributeBase*>& GetAttributes() const override { return m_attributes; }
    I_AttributeBase* GetAttribute(const std::string&) const override { return nullptr; }
    // Must agree with GetFrameCount(): index 0 is the one frame, anything above it is null.
    I_Frame* GetFrame(unsigned index) const override { return index == 0 ? m_frame.get() : nullptr; }
    unsigned GetFrameCount() const override { return 1; }
    void MoveBuffer(I_Buffer&) override {}
    void MoveFrame(unsigned, unsigned, bool) override {}
    void MoveFrameFromBuffer(I_Buffer&, unsigned, unsigned) override {}
    void ReplaceFrame(unsigned, I_Frame*) override {}
    I_AttributeBase* SetAttribute(const std::string&, E_AttributeType) override { return nullptr; }
    bool IsVectorFrame(unsigned) const override { return false; }

private:
    std::map<std::string, I_AttributeBase*> m_attributes;
    std::unique_ptr<I_Frame> m_frame = std::make_unique<C_FrameImage>(1, 1, 1, DT_BYTE);
};

TEST(Buffer, MovingWholeBuffers)
{
    auto target = newBuffer();
    addFrames(*target, "AB");
    target->SetAttribute("T", AT_INT32);
    auto source = newBuffer();
    addFrames(*source, "PQ");
    source->SetAttribute("S", AT_STRING);
    // Remembered so that the test can tell a moved frame from a copied one: the same address must
    // turn up in the target.
    I_Frame* p = source->GetFrame(0);

    target->MoveBuffer(*source);
    EXPECT_EQ(names(*target), "PQ");
    EXPECT_EQ(target->GetFrame(0), p);
    // One attribute is left, so "T" was discarded together with the frames A and B; moving
    // replaces the contents and does not merge them.
    EXPECT_EQ(target->GetAttributes().size(), 1u);
    EXPECT_NE(target->GetAttribute("S"), nullptr);
    EXPECT_EQ(source->GetFrameCount(), 0u);
    EXPECT_TRUE(source->GetAttributes().empty());
    // The emptied source has to stay usable, with its list starting again at index 0.
    addFrames(*source, "X");
    EXPECT_EQ(names(*source), "X");
    // Moving a buffer into itself has to be a no-op. Clearing the target first would lose the very
    // frames to be moved.
    target->MoveBuffer(*target);
    EXPECT_EQ(names(*target), "PQ");

    // A foreign source is refused before anything of the target is lost.
    ForeignBuffer foreign;
    // std::bad_cast is what a dynamic_cast to a reference throws when the type does not fit. The
    // conversion has to come before the target is cleared, or P and Q would be lost.
    EXPECT_THROW(target->MoveBuffer(foreign), std::bad_cast);
    EXPECT_EQ(names(*target), "PQ");
    EXPECT_EQ(target->GetAttributes().size(), 1u);
    EXPECT_THROW(target->MoveFrameFromBuffer(foreign, 0, 0), std::bad_cast);
    EXPECT_EQ(names(*target), "PQ");
    // Copying needs only the interface.
    target->CopyBuffer(&foreign);
    // P and Q have given way to a copy of the one foreign frame.
    EXPECT_EQ(target->GetFrameCount(), 1u);
}

TEST(Buffer, MultiFrameImagesShareOneBlock)
{
    auto buffer = newBuffer();
    ASSERT_TRUE(buffer->CreateMultiFrameImage(3, 2, DT_FLOAT, 3));
    ASSERT_EQ(buffer->GetFrameCount(), 3u);
    // Converted to bytes so that the distance between the images can be counted in bytes below.
    auto* first = static_cast<unsigned char*>(dynamic_cast<I_FrameImage*>(buffer->GetFrame(0))->GetRawPointer(0));
    for (unsigned i = 0; i < 3; ++i)
    {
        auto* image = dynamic_cast<I_FrameImage*>(buffer->GetFrame(i));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetSizeZ(), 1u);
        EXPECT_EQ(image->GetDataType(), DT_FLOAT);
        // One image takes 3 × 2 pixels of 4 bytes, 24 bytes in all, so the images start at the
        // offsets 0, 24 and 48 of the block.
        EXPECT_EQ(static_cast<unsigned char*>(image->GetRawPointer(0)), first + i * 24);
        EXPECT_EQ(image->GetPixelDouble(2, 1, 0), 0.0);
        // Marks the last pixel of the images with 0.5, 1.5 and 2.5, so that they can be told apart
        // after the moves.
        image->SetPixelDouble(2, 1, 0, i + 0.5);
    }
    // A count of zero is a success that adds nothing.
    EXPECT_TRUE(buffer->CreateMultiFrameImage(3, 2, DT_FLOAT, 0));
    EXPECT_EQ(buffer->GetFrameCount(), 3u);

    // The block outlives the buffer it was made in, whichever way its frames leave.
    auto moved = newBuffer();
    moved->MoveBuffer(*buffer);
    auto single = newBuffer();
    // Takes the image marked 2.5. After the first image is deleted as well, index 0 of moved is
    // the one marked 1.5, and that is the one copied below.
    single->MoveFrameFromBuffer(*moved, 2, 0);
    buffer.reset();
    moved->DeleteFrame(0);
    std::unique_ptr<I_Frame> copy(moved->GetFrame(0)->CopyFrame(true));
    moved.reset();
    auto* last = dynamic_cast<I_FrameImage*>(single->GetFrame(0));
    EXPECT_EQ(last->GetPixelDouble(2, 1, 0), 2.5);
    EXPECT_EQ(dynamic_cast<I_FrameImage&>(*copy).GetPixelDouble(2, 1, 0), 1.5);
    // With both other buffers gone, the frame in single is the last of the three. It must still be
    // able to write to the block, not just read it.
    last->SetPixelDouble(0, 0, 0, 7);
    EXPECT_EQ(last->GetPixelDouble(0, 0, 0), 7.0);
}

TEST(Buffer, MultiFrameColourImages)
{
    auto buffer = newBuffer();
    ASSERT_TRUE(buffer->CreateMultiFrameImage(2, 2, DT_RGB, 2));
    auto* second = dynamic_cast<I_FrameRGB32*>(buffer->GetFrame(1));
    ASSERT_NE(second, nullptr);
    second->SetRGB(1, 1, 0, RgbQuad{1, 2, 3, 4});
    auto* first = dynamic_cast<I_FrameRGB32*>(buffer->GetFrame(0));
    // An image has 2 × 2 = 4 pixels and (1, 1) is number 1 × 2 + 1 = 3 within it, so in the second
    // image it is element 4 + 3 = 7 counted from the start of the first.
    EXPECT_EQ(static_cast<RgbQuad*>(first->GetRawPointer(0))[7], (RgbQuad{1, 2, 3, 4}));
    // Deleting the first image must not free the block, although it begins at that image's
    // address.
    buffer->DeleteFrame(0);
    EXPECT_EQ(second->GetRGB(1, 1, 0), (RgbQuad{1, 2, 3, 4}));
}

TEST(Buffer, CreatingFrames)
{
    auto buffer = newBuffer();
    // The general image call makes a colour frame when the data type is DT_RGB, as the frame type
    // shows.
    I_FrameImage* rgb = buffer->CreateFrameImage(4, 3, 1, DT_RGB);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(dynamic_cast<C_Frame&>(*rgb).GetFrameType(), "FT_RGB");
    EXPECT_NE(buffer->CreateFrameRGB32(2, 2, 2), nullptr);
    // An unsupported type gives null and must not leave an empty place in the list, so the count
    // stays at two.
    EXPECT_EQ(buffer->CreateFrameImage(4, 3, 1, DT_UNKNOWN), nullptr);
    EXPECT_EQ(buffer->GetFrameCount(), 2u);

    std::unique_ptr<I_PlaneBase> plane(CreatePlane(DT_INT32, 5, 2));
    plane->SetPixelDouble(1, 1, 9);
    // Size and data type are taken from the plane, but not its pixels: the 9 written above reads
    // as 0 here. The plane stays the test's own.
    I_FrameImage* fromPlane = buffer->CreateFrameImage(plane.get());
    ASSERT_NE(fromPlane, nullptr);
    EXPECT_EQ(fromPlane->GetSizeX(), 5u);
    EXPECT_EQ(fromPlane->GetDataType(), DT_INT32);
    EXPECT_EQ(fromPlane->GetPixelDouble(1, 1, 0), 0.0);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { buffer->CreateFrameImage(nullptr); }),
              QStringLiteral("Source plane must not be NULL."));

    fromPlane->SetPixelDouble(1, 1, 0, 4);
    I_Frame* copy = buffer->CreateFrame(fromPlane, true);
    EXPECT_EQ(dynamic_cast<I_FrameImage&>(*copy).GetPixelDouble(1, 1, 0), 4.0);
    // With false the new frame has the same layout but zeroed pixels; with true, as above, the
    // value 4 comes along.
    I_Frame* structure = buffer->CreateFrame(fromPlane, false);
    EXPECT_EQ(dynamic_cast<I_FrameImage&>(*structure).GetPixelDouble(1, 1, 0), 0.0);
    // The frames so far are the two colour frames, fromPlane, copy and structure, at 0 to 4. The
    // refused null plane has taken no index.
    EXPECT_EQ(buffer->FindFrame(structure), 4u);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { buffer->CreateFrame(nullptr, true); }),
              QStringLiteral("Source frame must not be NULL."));
    I_FrameProfile* profiles = buffer->CreateFrameProfile(3, 2, DT_FLOAT);
    ASSERT_NE(profiles, nullptr);
    EXPECT_EQ(buffer->FindFrame(profiles), 5u);
    EXPECT_EQ(profiles->GetSizeX(), 3u);
    EXPECT_EQ(profiles->GetSizeY(), 2u);
    EXPECT_EQ(profiles->GetDataType(), DT_FLOAT);
}

TEST(Buffer, VectorFramesGetTheirGrid)
{
    auto buffer = newBuffer();
    // The last three arguments are the grid in x, y and z. Zeros for y and z fall back on the
    // width given before them, so 8, 0, 0 becomes 8, 8, 8, while 8, 4, 2 is kept as given.
    I_FrameVector2C* vectors = buffer->CreateFrameVector2C(4, 4, 1, 1, DT_FLOAT, 8, 0, 0);
    ASSERT_NE(vectors, nullptr);
    EXPECT_EQ(vectors->GetVectorGridX(), 8u);
    EXPECT_EQ(vectors->GetVectorGridY(), 8u);
    EXPECT_EQ(vectors->GetVectorGridZ(), 8u);
    I_FrameVector2C* other = buffer->CreateFrameVector2C(4, 4, 1, 1, DT_FLOAT, 8, 4, 2);
    EXPECT_EQ(other->GetVectorGridY(), 4u);
    EXPECT_EQ(other->GetVectorGridZ(), 2u);
    buffer->CreateFrameImage(1, 1, 1, DT_BYTE);
    EXPECT_TRUE(buffer->IsVectorFrame(0));
    EXPECT_FALSE(buffer->IsVectorFrame(2));
}

TEST(Buffer, SharedHandlesAreKnownMetaTypes)
{
    // Both the written-out type and the alias must lead to the same meta type, because Qt may have
    // just the text to go by, as in string-based queued connections. An unregistered name yields
    // an invalid type and fails the comparison.
    const struct
    {
        const char* name;
        QMetaType type;
    } cases[] = {{"std::shared_ptr<BufferApi::I_Buffer>", QMetaType::fromType<Buffer>()},
                 {"std::shared_ptr<const BufferApi::I_Buffer>", QMetaType::fromType<BufferConst>()},
                 {"BufferApi::Buffer", QMetaType::fromType<Buffer>()},
                 {"BufferApi::BufferConst", QMetaType::fromType<BufferConst>()}};
    for (const auto& c : cases)
        EXPECT_EQ(QMetaType::fromName(c.name), c.type) << c.name;
    const Buffer handle(CreateBuffer());
    const QVariant variant = QVariant::fromValue(handle);
    // Shared pointers compare by address, so this proves that the variant carries the same buffer
    // and not a copy of it.
    EXPECT_EQ(variant.value<Buffer>(), handle);
}

TEST(Buffer, CopiesAndEquality)
{
    C_Buffer target;
    addFrames(target, "P");
    C_Buffer source;
    addFrames(source, "X");
    source.SetAttribute("A", AT_DOUBLE);

    C_Buffer assigned;
    addFrames(assigned, "P");
    assigned = source;
    // Assignment appends to the frames already there, "P" and "X" giving "PX", whereas
    // CopyBuffer() below replaces them and leaves "X".
    EXPECT_EQ(names(assigned), "PX");
    EXPECT_NE(assigned.GetFrame(1), source.GetFrame(0));

    target.CopyBuffer(&source);
    EXPECT_EQ(names(target), "X");
    EXPECT_NE(target.GetFrame(0), source.GetFrame(0));
    EXPECT_TRUE(target == source);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { target.CopyBuffer(nullptr); }),
              QStringLiteral("Source buffer must not be NULL."));
    // Copying from itself must leave the content alone; clearing before copying would empty source
    // and target at once.
    target.CopyBuffer(&target);
    EXPECT_EQ(names(target), "X");

    C_Buffer copy(source);
    EXPECT_TRUE(copy == source);
    copy.GetFrame(0)->SetName("Y");
    // Renaming one frame is enough to make the buffers differ, so the comparison takes in frame
    // names.
    EXPECT_TRUE(copy != source);
    EXPECT_TRUE(C_Buffer() == C_Buffer());

    // RemoveFrameFromList() drops the entry without deleting the frame, so somebody else has to
    // own it. The pointer is fetched first because index 0 is empty afterwards; DeleteFrame() in
    // its place would free the frame twice.
    std::unique_ptr<I_Frame> removed(copy.GetFrame(0));
    copy.RemoveFrameFromList(0);
    EXPECT_EQ(copy.GetFrameCount(), 0u);
    EXPECT_EQ(removed->GetName(), "Y");
    copy.Clear();
    EXPECT_TRUE(copy.GetAttributes().empty());
}
} // namespace
