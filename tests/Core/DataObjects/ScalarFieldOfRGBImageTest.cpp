/*
 * Checks how a scalar field attached to an RGB image is turned into an image of its own. The new
 * image takes its pixels and intensity scale from the field, and the mask, the X and Y scales and
 * the attributes from the carrier image. One creator is given the element type, the other finds it
 * from the field at run time, and both refuse a field whose size differs from the carrier's. The
 * tests start from the same small carrier, and the first also changes each side afterwards to show
 * that the result is a separate copy.
 */
#include "Core/DataObjects/ScalarFieldAccess.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/RGBImage.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Utils/LinearScale.h"

#include <gtest/gtest.h>

#include <memory>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
//! A 4 × 3 RGB image with non-preset scales, an attribute and one invalid mask flag.
RGBImage Carrier()
{
    RGBImage image(4, 3, Rgb16(1, 2, 3), true);
    image.SetMaskValid(3, 2, false);
    image.SetScaleX(Hn::LinearScale(0.5, 1.0, "mm", "x"));
    image.SetScaleY(Hn::LinearScale(0.25, -1.0, "mm", "y"));
    image.SetScaleI(Hn::LinearScale(3.0, 0.0, "lux", "brightness"));
    image.GetAttributes().setValue("Camera", QStringLiteral("north"));
    return image;
}
} // namespace

TEST(ScalarFieldOfRGBImage, CreatedImageCopiesFieldAndMask)
{
    RGBImage carrier = Carrier();
    // Adding by name alone gives a float field; the cast relies on that. The reference points into
    // the carrier's collection, so the carrier has to outlive it.
    auto& field = CastScalarFieldTo<float>(*carrier.GetScalarFields().Add(QStringLiteral("peak")));
    field.SetPixel(2, 1, 7.5f);
    field.SetScaleI(Hn::LinearScale(2.0, 0.5, "K", "heat"));

    const std::unique_ptr<ImageVariant> created = CreateImageVariantFromScalarFieldT<float>(field, carrier);
    // A cast to a reference throws on a wrong pixel type, so the test fails here instead of
    // reading a null pointer.
    auto& image = dynamic_cast<Image<float>&>(*created);
    EXPECT_EQ(image.GetWidth(), 4u);
    EXPECT_EQ(image.GetHeight(), 3u);
    EXPECT_EQ(image.GetPixel(2, 1), 7.5f);
    EXPECT_FALSE(image.IsMaskValid(3, 2));
    EXPECT_TRUE(image.IsMaskValid(2, 2));
    EXPECT_EQ(image.GetScaleX(), carrier.GetScaleX());
    EXPECT_EQ(image.GetScaleY(), carrier.GetScaleY());
    // The intensity scale describes the values, so it is the field's "heat" and not the carrier's
    // "brightness".
    EXPECT_EQ(image.GetScaleI(), field.GetScaleI());
    // An RGB image has no Z scale: factor 1, offset 0, no unit, no description.
    EXPECT_EQ(image.GetScaleZ(), Hn::LinearScale(1.0, 0.0, QString(), QString()));
    EXPECT_EQ(image.GetAttributes().attributeValue("Camera").value<QString>(), QStringLiteral("north"));
    // The carrier's own fields, here "peak", are not passed on.
    EXPECT_TRUE(image.GetScalarFields().empty());

    // Nothing is shared with the field or the carrier.
    image.SetPixel(2, 1, -1.0f);
    image.SetMaskValid(0, 0, false);
    image.GetAttributes().setValue("Camera", QStringLiteral("south"));
    image.GetScaleX().setOffset(9.0);
    EXPECT_EQ(field.GetPixel(2, 1), 7.5f);
    EXPECT_TRUE(carrier.IsMaskValid(0, 0));
    EXPECT_EQ(carrier.GetAttributes().attributeValue("Camera").value<QString>(), QStringLiteral("north"));
    EXPECT_EQ(carrier.GetScaleX().getOffset(), 1.0);
    // The other direction: a later write to the field must not reach the image, where this pixel
    // still has the 0 it was created with.
    field.SetPixel(1, 1, 3.0f);
    EXPECT_EQ(image.GetPixel(1, 1), 0.0f);
}

TEST(ScalarFieldOfRGBImage, UntypedCreatorKeepsTheElementType)
{
    RGBImage carrier = Carrier();
    const BufferApi::E_DataType types[] = {BufferApi::DT_BYTE,  BufferApi::DT_DOUBLE, BufferApi::DT_FLOAT,
                                           BufferApi::DT_INT32, BufferApi::DT_UINT32, BufferApi::DT_WORD};
    for (const BufferApi::E_DataType type : types)
    {
        SCOPED_TRACE(type);
        // The carrier is reused for all types, so each field gets its own name from the type code.
        const QString name = QStringLiteral("f%1").arg(int(type));
        const auto field = carrier.GetScalarFields().Add(type, name, nullptr);
        // The visitor restores the element type that the untyped handle hides. The value 42 is
        // exact in all six types, so one expected number serves them all.
        visitScalarField([]<typename T>(ScalarField<T>& typed) { typed.SetPixel(1, 2, T(42)); }, *field);
        const std::unique_ptr<ImageVariant> image = CreateImageVariantFromScalarField(*field, carrier);
        EXPECT_EQ(image->GetDataType(), type);
        EXPECT_EQ(getImageDataLine(image->GetImageData(), 2)[1], 42.0);
        EXPECT_EQ(getImageDataLine(image->GetImageData(), 2)[0], 0.0);
        EXPECT_EQ(image->GetScaleZ().getUnit(), QString());
        EXPECT_EQ(image->GetScaleZ().getDescription(), QString());
        EXPECT_EQ(image->GetScaleY(), carrier.GetScaleY());
        EXPECT_FALSE(image->GetMask().IsValid(3, 2));
    }
}

TEST(ScalarFieldOfRGBImage, FieldOfAnotherSizeIsRefused)
{
    const RGBImage carrier = Carrier();
    // Only the height differs, 4 against the carrier's 3, so comparing widths alone would let this
    // field pass.
    ScalarFields fields(4, 4);
    const auto field = fields.Add(QStringLiteral("peak"));
    const QString message = QStringLiteral("size of scalar field and image has to be identical!");
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [&] { CreateImageVariantFromScalarFieldT<float>(CastScalarFieldTo<float>(*field), carrier); }),
              message);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { CreateImageVariantFromScalarField(*field, carrier); }),
              message);
}
