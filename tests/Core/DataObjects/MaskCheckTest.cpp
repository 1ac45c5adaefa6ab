#include "Core/DataObjects/MaskCheck.h"

#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace DataObjects;

TEST(AllValuesValid, Masks)
{
    EXPECT_TRUE(AllValuesValid(Mask(0, 0)));
    EXPECT_TRUE(AllValuesValid(Mask(0, 5)));
    Mask mask(3, 2, true);
    EXPECT_TRUE(AllValuesValid(mask));
    mask.SetValid(2, 1, false); // the last element
    EXPECT_FALSE(AllValuesValid(mask));
    mask.SetValid(2, 1, true);
    mask.SetValid(0, 0, false);
    EXPECT_FALSE(AllValuesValid(mask));

    // Flags lent by a frame may hold any non-zero byte for valid.
    unsigned char bytes[3] = {1, 255, 2};
    EXPECT_TRUE(AllValuesValid(Mask(reinterpret_cast<bool*>(bytes), 3, 1, false)));
}

TEST(AllValuesValid, Images)
{
    Image<float> lazy(ImageData<float>(3, 2, 0.0f), std::make_unique<LazyMask>(3, 2, true));
    EXPECT_TRUE(AllValuesValid(lazy));
    EXPECT_TRUE(lazy.IsMaskSpawned());
    lazy.SetMaskValid(1, 1, false);
    EXPECT_FALSE(AllValuesValid(lazy));
    EXPECT_TRUE(AllValuesValid(Image<int>(0, 0, true)));
}

TEST(AllValuesValid, Volumes)
{
    ImageVolume<int> volume(Math::Size3T<unsigned int>(3, 2, 3), 0, true);
    EXPECT_TRUE(AllValuesValid(volume));
    volume.SetMaskValid(2, 1, 2, false); // last element of the last plane
    EXPECT_FALSE(AllValuesValid(volume));

    // Planes whose masks were never created count as valid and hold created masks afterwards.
    std::vector<Image<int>::SPtr> planes;
    for (int i = 0; i < 2; ++i)
        planes.push_back(std::make_shared<Image<int>>(ImageData<int>(2, 2, 0), std::make_unique<LazyMask>(2, 2, true)));
    const ImageVolume<int> lazy(planes);
    ASSERT_FALSE(lazy.getPlane(1).IsMaskSpawned());
    EXPECT_TRUE(AllValuesValid(lazy));
    EXPECT_TRUE(lazy.getPlane(1).IsMaskSpawned());

    ImageVolume<int> moved(std::move(volume));
    EXPECT_TRUE(AllValuesValid(volume)); // no z-planes
}

TEST(AllValuesValid, ImageBuffers)
{
    EXPECT_TRUE(AllValuesValid(ImageBuffer<int>()));
    ImageBuffer<unsigned short> buffer(3, 2, 2, 3, true);
    EXPECT_TRUE(AllValuesValid(buffer));
    // The last element of the last plane of the second frame.
    buffer.getFrame(1).SetMaskValid(2, 1, 1, false);
    EXPECT_FALSE(AllValuesValid(static_cast<const ImageBufferVariant&>(buffer)));

    // Planes whose masks were never created count as valid, and have them afterwards.
    std::vector<std::unique_ptr<Image<float>>> lazy;
    for (int i = 0; i < 2; ++i)
        lazy.push_back(
            std::make_unique<Image<float>>(ImageData<float>(2, 2, 0.0f), std::make_unique<LazyMask>(2, 2, true)));
    const Image<float>* plane = lazy[1].get();
    const ImageBuffer<float> frames(std::move(lazy), AttributesContainer());
    EXPECT_FALSE(plane->IsMaskSpawned());
    EXPECT_TRUE(AllValuesValid(frames));
    EXPECT_TRUE(plane->IsMaskSpawned());
}

TEST(AllValuesValid, VectorData)
{
    // One invalid element in the last place of each kind of vector object; a disabled
    // point does not count, only the mask does.
    VectorField field(3, 2, 8, 8, true, 4);
    field.SetEnabled(0, 0, false);
    EXPECT_TRUE(AllValuesValid(field));
    field.SetMaskValid(2, 1, false);
    EXPECT_FALSE(AllValuesValid(field));

    VectorVolume volume(3, 2, 3, 8, 8, 1, false, 1);
    EXPECT_TRUE(AllValuesValid(volume));
    volume.SetMaskValid(2, 1, 2, false);
    EXPECT_FALSE(AllValuesValid(volume));

    VectorBuffer buffer(Math::Size3T<unsigned int>(3, 2, 2), 3, 8, 8, 1, true, 2);
    EXPECT_TRUE(AllValuesValid(buffer));
    buffer.getFrame(2).SetMaskValid(2, 1, 1, false);
    EXPECT_FALSE(AllValuesValid(buffer));

    VectorBuffer moved(std::move(buffer));
    EXPECT_TRUE(AllValuesValid(buffer)); // no frames
}
