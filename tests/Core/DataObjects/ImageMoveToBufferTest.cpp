/*
 * Checks how images, bare image data and scalar fields hand their memory to frames. Memory the
 * source owns must arrive at the same address and leave a null pointer behind, while borrowed
 * memory must be copied and stay with its owner. The tests therefore note addresses or values
 * first, make the call, then compare them with the frame's planes and with what the source still
 * holds. Where a call fails on clashing names or half way through, the source must still have its
 * memory.
 */
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/ImageMoveToBuffer.h"

#include "ImageToFrameTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace DataObjects;
using namespace FrameConversionTests;
using BufferApi::I_Frame;
using BufferApi::I_FrameImage;

namespace
{
// Empty fixture for the typed tests, which run once per type in PixelTypes. GoogleTest appends an
// index to typed suite names, so the plain tests further down can use the same suite name.
template <typename T>
class ImageToFrameMove : public ::testing::Test
{
};
TYPED_TEST_SUITE(ImageToFrameMove, PixelTypes);

TYPED_TEST(ImageToFrameMove, OwnedMemoryChangesHandsWithoutACopy)
{
    using T = TypeParam;
    Image<T> image = sampleImage<T>(4, 3, 2);
    // Values are copied out first because the image has no pixels left to compare after the move.
    const std::vector<T> pixels = pixelsOf(image);
    const std::vector<unsigned char> flags = flagsOf(image.GetMask());
    const std::vector<float> speed = fieldValues<float>(image.GetScalarFields(), "Speed");
    const void* pixelMemory = image.GetRawPointer();
    const void* maskMemory = image.GetMask().GetRawPointer();
    const void* speedMemory = image.GetScalarFields().template GetT<float>(QStringLiteral("Speed"))->begin();

    // The cast to ImageVariant hides the pixel type, which then has to be found at run time. The
    // returned raw pointer belongs to the caller, here FramePtr.
    const FramePtr frame(CreateFrameFromImage(std::move(static_cast<ImageVariant&>(image)), true));
    EXPECT_EQ(frame->GetDataType(), BufferApi::GetDataType<T>());
    EXPECT_EQ(planeMemory(*frame, PIXEL, 0), pixelMemory);
    EXPECT_EQ(planeMemory(*frame, MASK, 0), maskMemory);
    EXPECT_EQ(planeMemory(*frame, "TS:Speed", 0), speedMemory);
    EXPECT_EQ(planeValues<T>(*frame, PIXEL, 0), pixels);
    EXPECT_EQ(planeValues<unsigned char>(*frame, MASK, 0), flags);
    EXPECT_EQ(planeValues<float>(*frame, "TS:Speed", 0), speed);
    EXPECT_TRUE(
        sameScale(frame->GetComponentScale(frame->GetComponentIndex("TS:Speed")), scale(2.0, 0.0, "m/s", "speed")));
    EXPECT_TRUE(sameScale(frame->GetScaleX(), image.GetScaleX()));
    EXPECT_EQ(BufferAttributes(*frame).attributeValue("Name").value<std::string>(), "image 2");
    // The image keeps its sizes over null pointers.
    EXPECT_EQ(image.GetRawPointer(), nullptr);
    EXPECT_EQ(image.GetWidth(), 4u);
    EXPECT_EQ(image.GetMask().GetRawPointer(), nullptr);
    EXPECT_EQ(image.GetScalarFields().template GetT<float>(QStringLiteral("Speed"))->begin(), nullptr);
    EXPECT_TRUE(image.GetScalarFields().Contains(QStringLiteral("Count")));
}

TYPED_TEST(ImageToFrameMove, BorrowedMemoryIsCopiedAndStaysWithItsOwner)
{
    using T = TypeParam;
    std::vector<T> pixels{1, 2, 3, 4, 5, 6};
    std::vector<bool> valid{true, false, true, true, false, true};
    // std::vector<bool> packs its elements and has no bool array to point at, hence the copy into
    // flags.
    bool flags[6];
    std::copy(valid.begin(), valid.end(), flags);
    // An image built over outside pointers does not own them, and these belong to the test, so the
    // frame must not take them over.
    Image<T> image(pixels.data(), flags, 3, 2);
    const FramePtr frame(CreateFrameFromImageT(std::move(image), true));
    EXPECT_NE(planeMemory(*frame, PIXEL, 0), pixels.data());
    EXPECT_EQ(planeValues<T>(*frame, PIXEL, 0), pixels);
    EXPECT_EQ(planeValues<unsigned char>(*frame, MASK, 0), (std::vector<unsigned char>{1, 0, 1, 1, 0, 1}));
    EXPECT_EQ(image.GetRawPointer(), pixels.data());
    EXPECT_EQ(image.GetMask().GetRawPointer(), flags);
}

TEST(ImageDataToFrameMove, OwnedDataMovesBorrowedDataIsCopiedBothGetThePresetScales)
{
    ImageData<unsigned short> owned(3, 2, 7);
    const unsigned short* memory = owned.GetRawPointer();
    const FramePtr frame(CreateFrameFromImageData(std::move(static_cast<ImageDataVariant&>(owned))));
    EXPECT_EQ(planeMemory(*frame, PIXEL, 0), memory);
    EXPECT_EQ(owned.GetRawPointer(), nullptr);
    EXPECT_EQ(owned.GetWidth(), 3u);
    EXPECT_TRUE(sameScale(frame->GetScaleX(), Hn::LinearScale(Hn::ScalePreset::X)));
    EXPECT_TRUE(sameScale(frame->GetScaleI(), Hn::LinearScale(Hn::ScalePreset::I)));
    EXPECT_FALSE(frame->HasMask());

    std::vector<unsigned short> values{1, 2, 3, 4, 5, 6};
    // The final false leaves ownership with the vector; a frame that took this pointer would free
    // memory that is not its own.
    ImageData<unsigned short> borrowed(values.data(), 3, 2, false);
    const std::unique_ptr<BufferApi::I_Buffer> buffer = CreateBufferFromImageData(std::move(borrowed));
    ASSERT_EQ(buffer->GetFrameCount(), 1u);
    EXPECT_EQ(planeValues<unsigned short>(*buffer->GetFrame(0), PIXEL, 0), values);
    EXPECT_EQ(borrowed.GetRawPointer(), values.data());
    EXPECT_TRUE(sameScale(buffer->GetFrame(0)->GetScaleY(), Hn::LinearScale(Hn::ScalePreset::Y)));
}

TEST(ImageToFrameMove, WithoutMaskTheLazyMaskIsNotMadeWithItItIsMadeAndMoved)
{
    // Two equal images are needed, since the first call takes the pixels of the image it gets.
    const auto lazyImage = [] {
        return Image<float>(ImageData<float>(3, 2, 1.0f), std::make_unique<LazyMask>(3, 2, true));
    };
    Image<float> image = lazyImage();
    ASSERT_FALSE(image.IsMaskSpawned());
    Image<float> twin = lazyImage();
    // With false the mask is neither stored in the frame nor created in the image.
    const FramePtr plain(CreateFrameFromImageT(std::move(image), false));
    EXPECT_FALSE(plain->HasMask());
    EXPECT_FALSE(image.IsMaskSpawned());
    // With true the mask is created, 3 * 2 = 6 flags of value 1, and its memory then moves, which
    // leaves null in the image.
    const FramePtr masked(CreateFrameFromImageT(std::move(twin), true));
    EXPECT_EQ(planeValues<unsigned char>(*masked, MASK, 0), std::vector<unsigned char>(6, 1));
    EXPECT_EQ(twin.GetMask().GetRawPointer(), nullptr);
}

TEST(ImageToFrameMove, EmptyImageIsRefusedBeforeItsMemoryMoves)
{
    ImageData<int> empty(0, 4);
    // The delete frees the frame should the call unexpectedly succeed; otherwise the exception
    // skips it.
    const Thrown refusal = thrown([&] { delete CreateFrameFromImageDataT(std::move(empty)); });
    EXPECT_EQ(refusal.kind, "VerificationFailed");
    EXPECT_EQ(refusal.message, QStringLiteral("Image frame: width is 0."));
    ImageData<int> flat(4, 0);
    EXPECT_EQ(thrown([&] { delete CreateFrameFromImageDataT(std::move(flat)); }).message,
              QStringLiteral("Image frame: height is 0."));
}

// ---------------------------------------------------------------------------------------
// Scalar fields

struct CollidingNames
{
    const char* name;
    // Two different field names that turn into the same component name once converted for the
    // frame.
    QString first;
    QString second;
};

void PrintTo(const CollidingNames& c, std::ostream* os)
{
    *os << c.name;
}

class ScalarFieldNameCollision : public ::testing::TestWithParam<CollidingNames>
{
};

TEST_P(ScalarFieldNameCollision, IsRefusedBeforeAnythingMoves)
{
    Image<float> image = sampleImage<float>(3, 2, 0, false);
    image.GetScalarFields().AddT<float>(GetParam().first);
    image.GetScalarFields().AddT<int>(GetParam().second);
    const float* pixels = image.GetRawPointer();
    const void* first = image.GetScalarFields().GetT<float>(GetParam().first)->begin();
    const Thrown refusal = thrown([&] { delete CreateFrameFromImageT(std::move(image), true); });
    EXPECT_EQ(refusal.kind, "VerificationFailed");
    EXPECT_TRUE(refusal.message.contains(QStringLiteral("would both be stored as typed scalar")))
        << refusal.message.toStdString();
    // The clash must be found before the first pointer changes hands: pixels, mask and the first
    // field are where they were.
    EXPECT_EQ(image.GetRawPointer(), pixels);
    EXPECT_TRUE(image.GetMask().HasOwnerShip());
    EXPECT_NE(image.GetMask().GetRawPointer(), nullptr);
    EXPECT_EQ(image.GetScalarFields().GetT<float>(GetParam().first)->begin(), first);

    // The same clash on the path that moves a collection without an image; the one component
    // counted at the end is the one the frame was created with.
    ScalarFields fields(3, 2);
    fields.AddT<float>(GetParam().first);
    fields.AddT<int>(GetParam().second);
    const FramePtr frame(BufferApi::CreateImageFrame(BufferApi::DT_FLOAT, 3, 2, 1));
    EXPECT_EQ(thrown([&] { MoveScalarFieldsToFrame(std::move(fields), *frame); }).kind, "VerificationFailed");
    EXPECT_EQ(frame->GetComponentCount(), 1);
}

// Length 7 keeps the NUL and the x in the QString, yet a C string stops after "Speed". Characters
// outside Latin-1 become a question mark, so the Greek mu before the m collides with a literal
// "?m", and the two different Greek letters of the last pair both end up as "?".
INSTANTIATE_TEST_SUITE_P(
    Names, ScalarFieldNameCollision,
    ::testing::Values(CollidingNames{"CutAtNul", QStringLiteral("Speed"), QString::fromLatin1("Speed\0x", 7)},
                      CollidingNames{"OutsideLatin1", QStringLiteral("?m"), QString::fromUtf8("\xCE\xBCm")},
                      CollidingNames{"BothOutsideLatin1", QString::fromUtf8("\xCE\xB1"),
                                     QString::fromUtf8("\xCE\xB2")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScalarFieldsToFrameMove, SizeIsCheckedFirstEvenForAnEmptyCollection)
{
    const FramePtr frame(BufferApi::CreateImageFrame(BufferApi::DT_FLOAT, 3, 2, 1));
    // The collection has no fields, so this refusal depends on size alone, 3 x 3 against 3 x 2;
    // with equal sizes an empty collection adds nothing.
    EXPECT_EQ(thrown([&] { MoveScalarFieldsToFrame(ScalarFields(3, 3), *frame); }).message,
              QStringLiteral("Size of scalar field and frame size must be equal!"));
    MoveScalarFieldsToFrame(ScalarFields(3, 2), *frame);
    EXPECT_EQ(frame->GetComponentCount(), 1);
}

TEST(ScalarFieldsToFrameMove, ReplacesTheFramesTypedScalarAndSetsTheFieldScale)
{
    const FramePtr frame(BufferApi::CreateImageFrame(BufferApi::DT_FLOAT, 3, 2, 1));
    // The existing component is double and the field int, so the type read back shows a
    // replacement and not a write into the old planes.
    frame->AddComponent("TS:A", BufferApi::DT_DOUBLE, {});
    ScalarFields fields(3, 2);
    auto a = fields.AddT<int>(QStringLiteral("A"), nullptr);
    (*a)[4] = 9;
    a->SetScaleI(scale(5.0, 1.0, "K", "temperature"));
    const void* memory = a->begin();
    MoveScalarFieldsToFrame(std::move(fields), *frame);
    const int index = frame->GetComponentIndex("TS:A");
    EXPECT_EQ(frame->GetComponentType(index), BufferApi::DT_INT32);
    EXPECT_EQ(planeMemory(*frame, "TS:A", 0), memory);
    EXPECT_EQ(planeValues<int>(*frame, "TS:A", 0)[4], 9);
    EXPECT_TRUE(sameScale(frame->GetComponentScale(index), scale(5.0, 1.0, "K", "temperature")));

    // The single-field form leaves the scale as a new component has it.
    ImageData<double> data(3, 2, 0.5);
    // Passed without std::move, yet the function takes the memory out of data, as the null pointer
    // afterwards shows.
    MoveScalarFieldToFrame(data, *frame, QStringLiteral("B"));
    EXPECT_EQ(data.GetRawPointer(), nullptr);
    EXPECT_EQ(planeValues<double>(*frame, "TS:B", 0), std::vector<double>(6, 0.5));
    EXPECT_EQ(frame->GetComponentScale(frame->GetComponentIndex("TS:B")).getFactor(), 1.0);
}

//! An image frame that refuses the typed scalar "TS:B", as a frame out of memory would.
class RefusingFrame : public BufferApi::C_FrameImage
{
public:
    RefusingFrame() : C_FrameImage(3, 2, 1, BufferApi::DT_FLOAT) {}
    int AddComponent(const std::string& name, BufferApi::E_DataType type,
                     const std::vector<void*>& planeMemory) override
    {
        // Throws before the base class adds anything; other names are passed on, so a field like A
        // can be stored.
        if (name == "TS:B")
            RTE_THROW(RTE::Exception, QStringLiteral("refused"));
        return C_FrameImage::AddComponent(name, type, planeMemory);
    }
};

TEST(ScalarFieldsToFrameMove, FailureHalfWayGivesTheMemoryBack)
{
    RefusingFrame frame;
    ScalarFields fields(3, 2);
    auto a = fields.AddT<float>(QStringLiteral("A"), nullptr);
    auto b = fields.AddT<float>(QStringLiteral("B"), nullptr);
    (*a)[0] = 1.5f;
    const float* memoryA = a->begin();
    const float* memoryB = b->begin();
    EXPECT_EQ(thrown([&] { MoveScalarFieldsToFrame(std::move(fields), frame); }).message, QStringLiteral("refused"));
    // A negative index means no such component: the frame holds nothing of A, and pointer, value
    // and ownership are with the field. If field and frame both owned the block, it would be freed
    // twice.
    EXPECT_LT(frame.GetComponentIndex("TS:A"), 0);
    EXPECT_EQ(a->begin(), memoryA);
    EXPECT_EQ((*a)[0], 1.5f);
    EXPECT_TRUE(a->GetDataT().HasOwnerShip());
    EXPECT_EQ(b->begin(), memoryB);
}

TEST(ScalarFieldsToFrameMove, MultiPlaneFieldIsTakenOnlyWhenEveryPlaneOwnsItsMemory)
{
    const FramePtr frame(BufferApi::CreateImageFrame(BufferApi::DT_FLOAT, 2, 2, 2));
    std::vector<int> borrowed{5, 6, 7, 8};
    std::vector<std::shared_ptr<ImageDataVariant>> planes{
        std::make_shared<ImageData<int>>(2, 2, 1), std::make_shared<ImageData<int>>(borrowed.data(), 2, 2, false)};
    const void* owned = static_cast<ImageData<int>&>(*planes[0]).GetRawPointer();
    MoveScalarFieldMultiPlaneToFrame<int>(planes, *frame, QStringLiteral("N"), scale(2.0, 0.0, "", "n"));
    // One borrowed plane makes the call copy the whole field, so plane 0 also keeps its memory
    // although it owns it.
    EXPECT_NE(planeMemory(*frame, "TS:N", 0), owned);
    EXPECT_EQ(static_cast<ImageData<int>&>(*planes[0]).GetRawPointer(), owned);
    EXPECT_EQ(planeValues<int>(*frame, "TS:N", 1), borrowed);
    EXPECT_EQ(frame->GetComponentScale(frame->GetComponentIndex("TS:N")).getFactor(), 2.0);

    // Now both planes own their memory. Plane 0 still has its original block, since the first call
    // only copied it, and the second call replaces the planes of TS:N with the two blocks.
    planes[1] = std::make_shared<ImageData<int>>(2, 2, 3);
    const void* second = static_cast<ImageData<int>&>(*planes[1]).GetRawPointer();
    MoveScalarFieldMultiPlaneToFrame<int>(planes, *frame, QStringLiteral("N"), scale(1.0, 0.0, "", "n"));
    EXPECT_EQ(planeMemory(*frame, "TS:N", 0), owned);
    EXPECT_EQ(planeMemory(*frame, "TS:N", 1), second);
    EXPECT_EQ(static_cast<ImageData<int>&>(*planes[1]).GetRawPointer(), nullptr);

    // One plane is left for a frame of depth 2, so the count check refuses the call.
    planes.pop_back();
    EXPECT_EQ(thrown([&] {
                  MoveScalarFieldMultiPlaneToFrame<int>(planes, *frame, QStringLiteral("M"), scale(1, 0, "", ""));
              }).message,
              QStringLiteral("scalar field planes and frame size z has to be equal!"));
}
} // namespace
