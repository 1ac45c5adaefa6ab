// Canvas resize: the top-left region of pixels and validity, zeros and invalid pixels
// beyond the source, scales and attributes copied, and "RealFrameSize" kept consistent.

#include "Core/DataObjects/Image.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/FrameProcessingAttributes.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Utils/LinearScale.h"

#include "SizeComparison.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace DataObjects;
using Size = Math::Size2T<unsigned int>;

namespace
{
//! 100 × 100 pixels of value x + 1000 y, pixel (x, y) invalid where x + y is divisible by 7.
Image<int> source100()
{
    // The third argument starts the mask all valid, so the loop alone decides which pixels are
    // invalid.
    Image<int> image(100, 100, true);
    for (unsigned int y = 0; y < 100; ++y)
        for (unsigned int x = 0; x < 100; ++x)
        {
            // The column fills the last three digits and the row the ones above, so a pixel taken
            // with a wrong row stride is noticed: (5, 2) holds 2005.
            image(x, y) = int(x + 1000 * y);
            image.SetMaskValid(x, y, (x + y) % 7 != 0);
        }
    return image;
}

// An absent attribute comes back as nullopt, which keeps "not written" apart from a list that
// happens to be empty.
std::optional<std::vector<int>> realFrameSize(const ImageVariant& image)
{
    if (!image.GetAttributes().contains("RealFrameSize"))
        return std::nullopt;
    return image.GetAttributes().attributeValue("RealFrameSize").value<std::vector<int>>();
}
} // namespace

TEST(ImageResize, KeepsTheTopLeftRegion)
{
    Image<int> source = source100();
    source.SetScaleY(Hn::LinearScale(0.1, 3, QStringLiteral("mm"), QStringLiteral("y")));
    source.GetAttributes().setValue("Key", 8);
    source.GetScalarFields().Add(QStringLiteral("f"));

    // Same size, a crop on both axes, and a mix that pads columns 100 to 119 while it drops rows
    // 80 to 99.
    for (const Size size : {Size(100, 100), Size(60, 40), Size(120, 80)})
    {
        const auto resized = ResizeImage(source, size);
        // The downcast relies on ResizeImage keeping the source's pixel type, here int.
        const auto& typed = static_cast<const Image<int>&>(*resized);
        ASSERT_EQ(typed.GetSize(), size);
        for (unsigned int y = 0; y < size.height; ++y)
            for (unsigned int x = 0; x < size.width; ++x)
            {
                // Pixel (110, 5) lies beyond the source, so it must be 0 and invalid. Pixel (5, 2)
                // lies inside but is invalid as 5 + 2 is divisible by 7.
                const bool inside = x < 100 && y < 100;
                ASSERT_EQ(typed(x, y), inside ? int(x + 1000 * y) : 0) << x << ", " << y;
                ASSERT_EQ(typed.IsMaskValid(x, y), inside && (x + y) % 7 != 0) << x << ", " << y;
            }
        EXPECT_EQ(typed.GetScaleY(), source.GetScaleY());
        EXPECT_EQ(typed.GetAttributes().attributeValue("Key").value<int>(), 8);
        // The source's field "f" is not carried over: the result has an empty collection that
        // already has the target's size.
        EXPECT_TRUE(typed.GetScalarFields().empty());
        EXPECT_EQ(typed.GetScalarFields().GetSizeOfScalarFields(), size);
    }
    // A canvas that exceeds the source on neither axis gets no attribute. One larger axis is
    // enough to write it, with the smaller of source and target per axis: 120 × 80 gives {100,
    // 80}.
    EXPECT_EQ(realFrameSize(*ResizeImage(source, Size(100, 100))), std::nullopt);
    EXPECT_EQ(realFrameSize(*ResizeImage(source, Size(60, 40))), std::nullopt);
    EXPECT_EQ(realFrameSize(*ResizeImage(source, Size(120, 80))), (std::vector<int>{100, 80}));
    EXPECT_EQ(realFrameSize(*ResizeImage(source, Size(0, 50))), std::nullopt);
    // Height 150 exceeds 100, so the list is written even though the canvas has no pixels:
    // {min(100, 0), min(100, 150)}.
    EXPECT_EQ(realFrameSize(*ResizeImage(source, Size(0, 150))), (std::vector<int>{0, 100}));
}

TEST(ImageResize, LazyMaskOfTheSourceStaysUncreated)
{
    Image<float> lazy(ImageData<float>(4, 3, 2.0f), std::make_unique<LazyMask>(4, 3, true));
    // From 4 × 3 to 5 × 2 adds column 4 and drops row 2, so both effects meet in row 1, checked
    // below.
    const auto resized = ResizeImageT(lazy, Size(5, 2));
    EXPECT_FALSE(lazy.IsMaskSpawned());
    for (unsigned int x = 0; x < 5; ++x)
    {
        EXPECT_EQ(resized->IsMaskValid(x, 1), x < 4);
        EXPECT_EQ((*resized)(x, 1), x < 4 ? 2.0f : 0.0f);
    }
}

namespace
{
struct RealFrameCase
{
    // Also becomes part of the generated test name, so it has to consist of letters and digits and
    // be unique.
    const char* name;
    std::optional<std::vector<int>> kept; // the source's "RealFrameSize" list
    Size target;
    // nullopt stands for a result without the attribute.
    std::optional<std::vector<int>> expected;
};

//! Test parameters print as their names, not as bytes.
void PrintTo(const RealFrameCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResizeRealFrameSize : public testing::TestWithParam<RealFrameCase>
{
};
} // namespace

TEST_P(ResizeRealFrameSize, AfterTheResize)
{
    // Pixel values play no part in these cases; the 100 × 100 size is what the targets are
    // measured against.
    Image<unsigned char> source(100, 100, 1, true);
    if (GetParam().kept)
        source.GetAttributes().setValue("RealFrameSize", *GetParam().kept);
    const auto resized = ResizeImage(source, GetParam().target);
    EXPECT_EQ(realFrameSize(*resized), GetParam().expected);
}

// A list with both entries is cut to the target per axis, so {80, 100} on 90 × 90 becomes {80,
// 90}, while {50, 40} already fits 60 × 60. A one-entry list is carried over unchanged whatever
// the target size.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResizeRealFrameSize,
    testing::Values(
        RealFrameCase{"SameSizeWrittenAgain", std::vector<int>{80, 100}, Size(100, 100), std::vector<int>{80, 100}},
        RealFrameCase{"CanvasBeyondRealData", std::vector<int>{80, 100}, Size(90, 90), std::vector<int>{80, 90}},
        RealFrameCase{"RealDataBeyondCrop", std::vector<int>{80, 100}, Size(70, 70), std::vector<int>{70, 70}},
        RealFrameCase{"RealDataInsideCrop", std::vector<int>{50, 40}, Size(60, 60), std::vector<int>{50, 40}},
        RealFrameCase{"ShortListLeftAsCopied", std::vector<int>{80}, Size(100, 100), std::vector<int>{80}},
        RealFrameCase{"ShortListOnOtherSize", std::vector<int>{80}, Size(120, 120), std::vector<int>{80}}),
    [](const testing::TestParamInfo<RealFrameCase>& info) { return std::string(info.param.name); });

TEST(ImageResize, TextRealFrameSizeLeftAsCopied)
{
    Image<unsigned char> source(10, 10, 1, true);
    // The attribute can hold another type than a list of ints; such a value must pass through with
    // its type and text intact.
    source.GetAttributes().setValue("RealFrameSize", std::string("8 x 10"));
    const auto resized = ResizeImage(source, Size(10, 10));
    EXPECT_EQ(resized->GetAttributes().attributeValue("RealFrameSize").value<std::string>(), "8 x 10");
}

TEST(RealFrameSizeAttribute, ReadAndWritten)
{
    Image<unsigned char> image(1, 1, 0, true);
    Attributes& attributes = image.GetAttributes();
    // Without the attribute the second argument is returned as the fallback.
    EXPECT_EQ(GetRealFrameSize(attributes, Size(3, 4)), Size(3, 4));
    // Entries after the first two are ignored, so the 7 has no effect.
    attributes.setValue("RealFrameSize", std::vector<int>{640, 480, 7});
    EXPECT_EQ(GetRealFrameSize(attributes, Size(3, 4)), Size(640, 480));
    // A list of floats does not count as a size, so the fallback is returned again.
    attributes.setValue("RealFrameSize", std::vector<float>{640, 480});
    EXPECT_EQ(GetRealFrameSize(attributes, Size(3, 4)), Size(3, 4));
    // The list stores ints, so 4294967295 (2^32 - 1) is kept as -1. Reading converts it back to
    // unsigned, which restores the same number.
    setRealFrameSize(attributes, Size(4294967295u, 12));
    EXPECT_EQ(attributes.attributeValue("RealFrameSize").value<std::vector<int>>(), (std::vector<int>{-1, 12}));
    EXPECT_EQ(GetRealFrameSize(attributes, Size(3, 4)), Size(4294967295u, 12));
}
