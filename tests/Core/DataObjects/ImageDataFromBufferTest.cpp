// Pixel storage over the planes of frames and buffers: views borrow the plane's memory,
// take-overs own it, and nothing is copied either way.

#include "Core/DataObjects/ImageDataFromBuffer.h"

#include "Core/Common/ThrownMessage.h"

#include "FrameConversionTestSupport.h"

#include <gtest/gtest.h>

using namespace DataObjects;
using namespace FrameConversionTests;

namespace
{
// The fixture is empty; it only gives the typed suite a class to instantiate once for each type in
// PixelTypes.
template <typename T>
class ImageDataFromBufferTyped : public testing::Test
{
};
TYPED_TEST_SUITE(ImageDataFromBufferTyped, PixelTypes);
} // namespace

TYPED_TEST(ImageDataFromBufferTyped, ViewsBorrowAndTakeOversOwnThePlanesMemory)
{
    using T = TypeParam;
    const BufferApi::E_DataType type = BufferApi::GetDataType<T>();
    // Two frames with two planes each give four planes, so each of the four take-over forms
    // further down can empty a different one.
    auto buffer = makeBuffer(type, 2, 3, 2, 2);
    BufferApi::I_FrameImage& frame1 = imageFrame(*buffer, 1);
    void* plane = planeMemory(*buffer, 1, "PIXEL", 1);

    // Every view form lends the same memory; writing through a view writes the plane.
    ImageData<T> byBuffer = GetImageDataT<T>(*buffer, 1, 1);
    ImageData<T> byFrame = GetImageDataT<T>(frame1, 1);
    ImageData<T> byPlane = GetImageDataT<T>(*frame1.GetComponent("PIXEL")->GetPlane(1));
    const std::unique_ptr<ImageDataVariant> untyped = GetImageData(*buffer, 1, 1);
    const std::unique_ptr<const ImageDataVariant> readOnly = GetImageData(std::as_const(frame1), 1);
    // The casts to references throw std::bad_cast if an untyped view has another pixel type, which
    // fails the test before any address is compared.
    for (const ImageData<T>* view : std::initializer_list<const ImageData<T>*>{
             &byBuffer, &byFrame, &byPlane, &dynamic_cast<const ImageData<T>&>(*untyped),
             &dynamic_cast<const ImageData<T>&>(*readOnly)})
    {
        EXPECT_EQ(static_cast<const void*>(view->GetRawPointer()), plane);
        EXPECT_FALSE(view->HasOwnerShip());
        EXPECT_EQ(view->GetWidth(), 3u);
        EXPECT_EQ(view->GetHeight(), 2u);
    }
    EXPECT_EQ(untyped->GetDataType(), type);
    using Other = std::conditional_t<std::is_same_v<T, double>, float, double>;
    // Other differs from T for every T: it is float when T is double and double otherwise, so this
    // pointer cast has to give null.
    EXPECT_EQ(dynamic_cast<const ImageData<Other>*>(untyped.get()), nullptr);
    // Writes through a view and reads through the frame: x 2, y 1 on plane 1 must show the 99. The
    // value is expected again after the take-over of that plane.
    byFrame.SetPixel(2, 1, T(99));
    EXPECT_EQ(frame1.GetPixelDouble(2, 1, 1), 99.0);

    // Each take-over form moves the pointer of its plane out and leaves the size.
    void* frame0Plane0 = planeMemory(*buffer, 0, "PIXEL", 0);
    void* frame0Plane1 = planeMemory(*buffer, 0, "PIXEL", 1);
    void* frame1Plane0 = planeMemory(*buffer, 1, "PIXEL", 0);
    // std::move is only a cast here. The buffer and the frame stay alive, and each call empties
    // just the plane it names, so the same objects can be passed again for the next plane.
    ImageData<T> takenByBuffer = GetImageDataT<T>(std::move(*buffer), 0, 0);
    std::unique_ptr<ImageDataVariant> takenUntyped = GetImageData(std::move(*buffer), 0, 1);
    ImageData<T> takenByFrame = GetImageDataT<T>(std::move(frame1), 1);
    ImageData<T> takenByPlane = GetImageDataT<T>(std::move(*frame1.GetComponent("PIXEL")->GetPlane(0)));
    EXPECT_EQ(static_cast<void*>(takenByBuffer.GetRawPointer()), frame0Plane0);
    EXPECT_EQ(static_cast<void*>(dynamic_cast<ImageData<T>&>(*takenUntyped).GetRawPointer()), frame0Plane1);
    EXPECT_EQ(static_cast<void*>(takenByFrame.GetRawPointer()), plane);
    EXPECT_EQ(static_cast<void*>(takenByPlane.GetRawPointer()), frame1Plane0);
    for (unsigned int f = 0; f < 2; ++f)
        for (unsigned int z = 0; z < 2; ++z)
        {
            EXPECT_EQ(planeMemory(*buffer, f, "PIXEL", z), nullptr);
            EXPECT_EQ(imageFrame(*buffer, f).GetComponent("PIXEL")->GetPlane(z)->GetSizeX(), 3u);
        }
    EXPECT_TRUE(takenByBuffer.HasOwnerShip());
    EXPECT_TRUE(takenUntyped->HasOwnerShip());

    // Destroying the buffer must not touch the planes taken out of it, since the storages own them
    // now. The views made earlier point into the same memory, but they borrow it and free nothing.
    buffer.reset();
    EXPECT_EQ(takenByBuffer.GetPixel(2, 1), T(pixelValue(0, 0, 2, 1))) << "the data outlives the buffer";
    EXPECT_EQ(takenByFrame.GetPixel(2, 1), T(99));
    EXPECT_EQ(takenByPlane.GetPixel(1, 0), T(pixelValue(1, 0, 1, 0)));
}

TEST(ImageDataFromBuffer, TypedScalarsOfVectorFramesReadLikeThoseOfImageFrames)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    BufferApi::I_Frame* frame = buffer->CreateFrameVector2C(3, 2, 1, 1, BufferApi::DT_FLOAT, 1, 1, 1);
    BufferApi::CreateTypedScalarInFrame(frame, "Q", BufferApi::DT_INT32);
    // The scalar created as "Q" is stored as component "TS:Q": the raw lookup needs the prefix,
    // while the conversion functions take the plain name.
    void* memory = frame->GetComponent("TS:Q")->GetPlane(0)->GetDataPointer();
    EXPECT_EQ(static_cast<void*>(GetImageDataFromTypedScalarT<int>(*frame, "Q", 0).GetRawPointer()), memory);
    ImageData<int> taken = GetImageDataFromTypedScalarT<int>(std::move(*frame), "Q", 0);
    EXPECT_EQ(static_cast<void*>(taken.GetRawPointer()), memory);
    // The buffer still owns the frame, so it can be queried after the move; its plane object
    // remains, but without data.
    EXPECT_EQ(frame->GetComponent("TS:Q")->GetPlane(0)->GetDataPointer(), nullptr);
}

TEST(ImageDataFromBuffer, RefusedTakeOverKeepsThePlanesMemory)
{
    auto buffer = makeBuffer(BufferApi::DT_FLOAT, 1, 3, 2, 1, {.typedScalars = {{"Q", BufferApi::DT_FLOAT}}});
    // The state is recorded before the refused calls, so that a take-over which detached a pointer
    // before checking the type would show up as a difference.
    const auto before = snapshot(*buffer);
    BufferApi::I_FrameImage& frame = imageFrame(*buffer, 0);
    // The pixels and the scalar are both float, so a request for double must be refused, even
    // though the plane itself exists.
    EXPECT_TRUE(
        TestSupport::thrownMessage<RTE::VerificationFailed>([&] { GetImageDataT<double>(std::move(*buffer), 0, 0); }));
    EXPECT_TRUE(TestSupport::thrownMessage<RTE::VerificationFailed>(
        [&] { GetImageDataFromTypedScalarT<double>(std::move(frame), "Q", 0); }));
    EXPECT_EQ(snapshot(*buffer), before);

    // A plane given up once has nothing left: a second take-over and a view both fail.
    GetImageDataT<float>(std::move(frame), 0);
    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // two lambdas would have different types and could not share one initializer list.
    for (auto attempt : {+[](BufferApi::I_FrameImage& f) { GetImageDataT<float>(std::move(f), 0); },
                         +[](BufferApi::I_FrameImage& f) { GetImageDataT<float>(f, 0); }})
        EXPECT_EQ(TestSupport::thrownMessage<RTE::VerificationFailed>([&] { attempt(frame); }),
                  QStringLiteral("data-pointer is null"));
}
