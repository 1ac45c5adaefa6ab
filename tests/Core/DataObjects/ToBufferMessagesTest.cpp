// The messages of the conversions between frames and images that differ by a character or
// by their exception class, side by side, so that none drifts into its twin.

#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/DataObjects/ImageFromBuffer.h"
#include "Core/DataObjects/ImageMoveToBuffer.h"
#include "Core/DataObjects/ImageToBuffer.h"
#include "Core/DataObjects/ImageVolumeToFrame.h"

#include "ImageToFrameTestSupport.h"
#include "ScalarFieldTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace DataObjects;
using namespace FrameConversionTests;

namespace
{
//! An image frame whose "PIXEL" component answers no plane 0, as a frame without planes.
class FrameWithoutPlanes : public BufferApi::C_FrameImage
{
public:
    // Width, height, depth and element type equal those of the volume that is copied into this
    // frame, so the missing plane is the one thing that can be refused.
    FrameWithoutPlanes() : C_FrameImage(2, 2, 1, BufferApi::DT_FLOAT) {}
    BufferApi::I_PlaneBase* GetComponentPlane(int component, unsigned int z) const override
    {
        // The pixel component is answered with null for whatever z is asked; other components
        // still get their planes from the base class.
        return component == GetComponentIndex(COMPONENT_PIXEL) ? nullptr
                                                               : C_FrameImage::GetComponentPlane(component, z);
    }
};

// One row of the table: a conversion and the failure it must end in. Class and text are both held,
// because a text alone would not tell two exceptions of different classes apart.
struct TwinMessage
{
    const char* name;
    // Builds its own frame and data when called, so the rows share no state and can run in any
    // order.
    std::function<void()> run;
    // Class name as `thrown` reports it, compared as text.
    const char* kind;
    // Compared character by character after conversion from Latin-1. Several rows differ from
    // their twin by nothing but the final exclamation mark.
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TwinMessage. Failures then show the row's name.
void PrintTo(const TwinMessage& c, std::ostream* os)
{
    *os << c.name;
}

class ConversionMessage : public ::testing::TestWithParam<TwinMessage>
{
};

TEST_P(ConversionMessage, IsExactlyItsOwn)
{
    // The operation runs once and yields class and text together, so a right text thrown by the
    // wrong class still fails.
    const Thrown got = thrown(GetParam().run);
    EXPECT_EQ(got.kind, GetParam().kind);
    EXPECT_EQ(got.message, QString::fromLatin1(GetParam().message));
}

FramePtr wordFrame()
{
    // Two planes of unsigned short: indices 0 and 1 are valid and 2 is the first one past the end.
    // The FramePtr takes over the new frame.
    return FramePtr(BufferApi::CreateImageFrame(BufferApi::DT_WORD, 2, 2, 2));
}

// The last argument turns the row's name into the test's name, so names must be unique and consist
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Twins, ConversionMessage,
    ::testing::Values(TwinMessage{"ZPlaneOfAView",
                                  [] {
                                      const FramePtr frame = wordFrame();
                                      // The element type fits the frame, which leaves the plane
                                      // index 2 as the sole reason to refuse.
                                      GetImageT<unsigned short>(*frame, 2, false);
                                  },
                                  "VerificationFailed", "Z-Plane for given frame not valid"},
                      TwinMessage{"ZPlaneOfAVolumeCopy",
                                  [] {
                                      FrameWithoutPlanes frame;
                                      CopyImageVolumeToFrameT(sampleVolume<float>(2, 2, 1, 0, false), frame);
                                  },
                                  "VerificationFailed", "Z-Plane for given frame not valid!"},
                      TwinMessage{"PlaneTypeOfAView",
                                  [] {
                                      const FramePtr frame = wordFrame();
                                      // Plane 0 exists, so the check of the index passes and the
                                      // float request meets a plane of words.
                                      GetImageT<float>(*frame, 0, false);
                                  },
                                  "VerificationFailed", "Pixel-plane of given frame has not the required type"},
                      TwinMessage{"PlaneTypeOfAVolumeCopy",
                                  [] {
                                      const FramePtr frame = wordFrame();
                                      // Volume and frame are both 2 x 2 x 2; with equal sizes the
                                      // refusal can come from the element type alone.
                                      CopyImageVolumeToFrameT(sampleVolume<float>(2, 2, 2, 0, false), *frame);
                                  },
                                  "VerificationFailed", "Pixel-plane of given frame has not the required type!"},
                      TwinMessage{"PlaneTypeOfAnImageCopy",
                                  [] {
                                      const FramePtr frame = wordFrame();
                                      // The same mismatch of float against word, met when a single
                                      // image is copied, has a wording of its own.
                                      CopyImageDataToFrameT(ImageData<float>(2, 2, 0.0f), *frame, 0);
                                  },
                                  "VerificationFailed", "Date type of image and image plane must be equal."},
                      TwinMessage{"StorageOfNoPixelType",
                                  [] {
                                      struct Coded : ImageData<float>
                                      {
                                          // The storage is real float data; just the type it
                                          // reports is altered by the override below.
                                          Coded() : ImageData<float>(2, 2, 0.0f) {}
                                          BufferApi::E_DataType GetDataType() const override
                                          {
                                              return BufferApi::DT_RGB;
                                          }
                                      } data;
                                      // The delete frees the frame should the call succeed against
                                      // expectation. When the call throws, it is not reached.
                                      delete CreateFrameFromImageData(data);
                                  },
                                  "Exception", "Unsupported image data type"},
                      TwinMessage{"ScalarFieldOfNoPixelType",
                                  [] {
                                      const FramePtr frame(BufferApi::CreateImageFrame(BufferApi::DT_FLOAT, 2, 2, 1));
                                      DataObjects::ScalarFields fields(2, 2);
                                      // Here a field inside the container carries the unsupported
                                      // type, while the frame is a plain float frame of the same 2
                                      // x 2 size.
                                      fields.Add(QStringLiteral("C"), std::make_unique<ScalarFieldTests::RgbCodedField>(
                                                                          2, 2, ScalarFieldTests::identity));
                                      MoveScalarFieldsToFrame(std::move(fields), *frame);
                                  },
                                  "Exception", "Image has unsupported data type"},
                      TwinMessage{"VolumeOfAnotherDepth",
                                  [] {
                                      const FramePtr frame(BufferApi::CreateImageFrame(BufferApi::DT_FLOAT, 2, 2, 2));
                                      // One plane against the frame's two. Width, height and
                                      // element type agree, so the depth decides.
                                      ImageVolume<float> volume = sampleVolume<float>(2, 2, 1, 0, false);
                                      MoveScalarFieldsFromVolumeToFrame(volume, *frame);
                                  },
                                  "VerificationFailed", "Size of volume and frame size must be equal!"}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
