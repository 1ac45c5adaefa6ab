#include "Core/DataObjects/MaskCheck.h"

#include "Core/DataObjects/Image.h"

#include <gtest/gtest.h>

#include <memory>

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
