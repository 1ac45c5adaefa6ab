/*
 * Checks the statistics that C_PlaneMinMaxHistogram gathers from planes and frames: minimum,
 * maximum and number of values, with an optional percentage that cuts outliers by means of a
 * histogram. The order is to construct with the percentage, set useMask or vectorQuantity if
 * needed, call Process once or several times, then Finish, and only then read the results. The
 * expected numbers follow from two rules: a percentage below 100 cuts the remaining share from
 * each end, and the result is then the lower edge of a histogram bin. Small planes with known
 * values keep these sums easy to do by hand.
 */
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneMinMaxHistogram.h"
#include "Core/Buffer/PlaneRGB.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace BufferApi;
using TestSupport::thrownMessage;

namespace
{
// The three results of one Finish, kept together so that a test can compare them after the
// statistics object has been finished again.
struct Range
{
    double min;
    double max;
    unsigned int count;
};

// Finishes the statistics and reads them out. Finish must come first, as the getters throw until
// it has been called.
Range finish(C_PlaneMinMaxHistogram& statistics, CMMode_t mode = CM_RANGE)
{
    statistics.Finish(mode);
    return {statistics.GetMin(), statistics.GetMax(), statistics.GetCount()};
}

// Builds a plane from values given row after row. There must be no more than w * h of them, since
// the copy does not check the plane's size.
template <typename T>
std::unique_ptr<C_Plane<T>> planeOf(unsigned int w, unsigned int h, const std::vector<T>& values)
{
    auto plane = std::make_unique<C_Plane<T>>(w, h);
    std::copy(values.begin(), values.end(), plane->Data());
    return plane;
}

// The values 0 to count - 1, one each, so that a rank in the sorted values equals the value
// itself.
std::vector<double> ramp(int count)
{
    std::vector<double> values;
    for (int i = 0; i < count; ++i)
        values.push_back(i);
    return values;
}

//! The lower edge of the bin that holds value when the histogram spans [origin, top].
double binEdge(double value, double origin, double top)
{
    // The span is split into 65536 bins. For value 1 in [0, 99] the quotient is 661.98, so the
    // edge is 661 * 99 / 65536 = 0.9985, slightly below the value. The top itself would give bin
    // 65536, one too many, so this helper suits values below the top.
    const double width = (top - origin) / 65536.0;
    return std::floor((value - origin) / width) * width + origin;
}

// One percentage with the range expected for the values 0 to 99; the label becomes part of the
// test's name, so it has to be unique and made of letters and digits.
struct PercentCase
{
    const char* label;
    double percentage;
    double min;
    double max;
};

//! Test parameters print as their names, not as bytes.
void PrintTo(const PercentCase& c, std::ostream* os)
{
    *os << c.label;
}

class Percentages : public ::testing::TestWithParam<PercentCase>
{
};

// The values 0 to 99, one each, in a double plane.
TEST_P(Percentages, CutBothEndsOfTheHistogram)
{
    const auto plane = planeOf<double>(10, 10, ramp(100));
    C_PlaneMinMaxHistogram statistics(GetParam().percentage);
    statistics.Process(plane.get(), nullptr);
    const Range r = finish(statistics);
    EXPECT_DOUBLE_EQ(r.min, GetParam().min);
    EXPECT_DOUBLE_EQ(r.max, GetParam().max);
    EXPECT_EQ(r.count, 100u);
}

// With 99, one value goes from each end, leaving 1 and 98. With 50, fifty values go from each end:
// the lower cut arrives at 50 and the upper one at 49, so the minimum lies above the maximum.
// Percentages above 100 and NaN act like 100 and give the exact extremes.
INSTANTIATE_TEST_SUITE_P(
    PlaneStatistics, Percentages,
    ::testing::Values(PercentCase{"Exact", 100, 0, 99}, PercentCase{"Above100", 250, 0, 99},
                      PercentCase{"NaN", std::nan(""), 0, 99},
                      PercentCase{"Ninety9", 99, binEdge(1, 0, 99), binEdge(98, 0, 99)},
                      PercentCase{"Half", 50, binEdge(50, 0, 99), binEdge(49, 0, 99)},
                      // 0 becomes 0.1: the cut of 99.9 values leaves the histogram's two ends crossed.
                      PercentCase{"Zero", 0, 99.0 - 99.0 / 65536, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PlaneStatistics, ModesAndSmallCases)
{
    const auto plane = planeOf<float>(2, 2, {1, 2, 3, 4});
    C_PlaneMinMaxHistogram exact(100);
    // Reading a result before Finish is an error that throws, not a zero.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { exact.GetMax(); }), QStringLiteral("Finish() not called"));
    EXPECT_THROW(exact.GetMin(), RTE::Exception);
    EXPECT_THROW(exact.GetCount(), RTE::Exception);
    exact.Process(plane.get(), nullptr);
    Range r = finish(exact);
    EXPECT_EQ(r.min, 1.0);
    EXPECT_EQ(r.max, 4.0);
    EXPECT_EQ(r.count, 4u);
    // Finish may be repeated with another mode on the same data. The symmetric mode takes the
    // larger magnitude, 4, for both ends; the zero mode replaces only the minimum.
    r = finish(exact, CM_SYMMETRIC);
    EXPECT_EQ(r.min, -4.0);
    EXPECT_EQ(r.max, 4.0);
    r = finish(exact, CM_ZERO_MIN);
    EXPECT_EQ(r.min, 0.0);
    EXPECT_EQ(r.max, 4.0);

    const auto fives = planeOf<int>(3, 1, {5, 5, 5});
    C_PlaneMinMaxHistogram equal(100);
    equal.Process(fives.get(), nullptr);
    r = finish(equal);
    EXPECT_EQ(r.min, 5.0);
    EXPECT_EQ(r.max, 6.0) << "equal values report the maximum as minimum + 1";

    C_PlaneMinMaxHistogram nothing(50);
    // The cast picks the overload for planes, as a bare nullptr would fit several. A null plane
    // adds nothing, and an empty statistic gives 0 for each result.
    nothing.Process(static_cast<I_PlaneBase*>(nullptr), nullptr);
    r = finish(nothing);
    EXPECT_EQ(r.min, 0.0);
    EXPECT_EQ(r.max, 0.0);
    EXPECT_EQ(r.count, 0u);

    // After a percentile Finish, a second one reports the exact extremes.
    const auto values = planeOf<double>(10, 10, ramp(100));
    // With 90, ten of the hundred values go from each end, so the first minimum lies near 10. The
    // second call no longer cuts.
    C_PlaneMinMaxHistogram twice(90);
    twice.Process(values.get(), nullptr);
    EXPECT_GT(finish(twice).min, 0.0);
    r = finish(twice);
    EXPECT_EQ(r.min, 0.0);
    EXPECT_EQ(r.max, 99.0);
}

TEST(PlaneStatistics, ColourPlanesCountTheirChannels)
{
    C_PlaneRGB plane(10, 10);
    plane.SetConstantValue(RgbQuad{7, 8, 9, 0});
    C_PlaneMinMaxHistogram exact(100);
    exact.Process(&plane, nullptr);
    // The exact range of a colour plane is the full channel range 0 to 255, not the 7 to 9 that
    // occur. The count is 100 pixels times three channels; the fourth byte is left out.
    const Range r = finish(exact);
    EXPECT_EQ(r.min, 0.0);
    EXPECT_EQ(r.max, 255.0);
    EXPECT_EQ(r.count, 300u);

    // The channels fill bins 7, 8 and 9 (a bin per channel value): cutting 20 % leaves 8.
    C_PlaneMinMaxHistogram cut(60);
    // At 60, 40 % or 120 of the 300 values go from each end. That uses up the 100 values of bin 7
    // from below and of bin 9 from above, and both cuts stop in bin 8.
    cut.Process(&plane, nullptr);
    const Range c = finish(cut);
    EXPECT_EQ(c.min, 8.0);
    EXPECT_EQ(c.max, 9.0) << "8 and 8 are reported as 8 and 9";
}

// Word planes are read by their own path; they must give what the general path gives
// for the same values in an int plane, with and without mask and histogram.
TEST(PlaneStatistics, WordPlanesAgreeWithTheGeneralPath)
{
    const unsigned int w = 37;
    const unsigned int h = 29;
    std::vector<unsigned short> words(w * h);
    std::vector<int> ints(w * h);
    std::vector<unsigned char> valid(w * h);
    // A fixed seed gives the same pseudo-random values in each run; the unsigned product wraps by
    // definition. Values and mask come from different bits of the seed, and about two thirds of
    // the pixels are valid.
    unsigned int seed = 12345;
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        seed = seed * 1103515245u + 12345u;
        words[i] = static_cast<unsigned short>(seed >> 12);
        ints[i] = words[i];
        valid[i] = (seed >> 5) % 3 != 0;
    }
    const auto wordPlane = planeOf<unsigned short>(w, h, words);
    const auto intPlane = planeOf<int>(w, h, ints);
    const auto mask = planeOf<unsigned char>(w, h, valid);
    for (const double percentage : {100.0, 99.5, 90.0, 50.0, 5.0})
        for (I_PlaneBase* m : {static_cast<I_PlaneBase*>(nullptr), static_cast<I_PlaneBase*>(mask.get())})
        {
            SCOPED_TRACE(::testing::Message() << percentage << (m ? " masked" : ""));
            C_PlaneMinMaxHistogram fromWords(percentage);
            C_PlaneMinMaxHistogram fromInts(percentage);
            fromWords.Process(wordPlane.get(), m);
            fromInts.Process(intPlane.get(), m);
            const Range a = finish(fromWords);
            const Range b = finish(fromInts);
            EXPECT_EQ(a.min, b.min);
            EXPECT_EQ(a.max, b.max);
            EXPECT_EQ(a.count, b.count);
            // Comparing the paths alone would miss an error common to both, so the count is also
            // checked against the mask. The mask holds 1 for valid, which is what is counted here.
            EXPECT_EQ(a.count, m ? unsigned(std::count(valid.begin(), valid.end(), 1)) : w * h);
        }
}

TEST(PlaneStatistics, FramesHonourTheirMaskOnlyWhenAsked)
{
    std::unique_ptr<I_Buffer> buffer(CreateBuffer());
    for (const E_DataType type : {DT_FLOAT, DT_WORD, DT_BYTE})
    {
        SCOPED_TRACE(int(type));
        I_FrameImage* frame = buffer->CreateFrameImage(3, 1, 2, type);
        ASSERT_NE(frame, nullptr);
        for (unsigned int z = 0; z < 2; ++z)
            for (unsigned int x = 0; x < 3; ++x)
                frame->SetPixelDouble(x, 0, z, 10 * z + x + 1); // 1 2 3 / 11 12 13
        ASSERT_TRUE(frame->CreateMask());
        // Masks out the 1 in slice 0 and the 13 in slice 1, the two overall extremes, so that
        // using the mask changes minimum, maximum and count together.
        frame->SetMask(0, 0, 0, false);
        frame->SetMask(2, 0, 1, false);

        // The frame has a mask now, but useMask has not been set, so all six values count.
        C_PlaneMinMaxHistogram all(100);
        all.Process(frame, I_FrameImage::COMPONENT_PIXEL);
        Range r = finish(all);
        EXPECT_EQ(r.min, 1.0);
        EXPECT_EQ(r.max, 13.0);
        EXPECT_EQ(r.count, 6u);

        C_PlaneMinMaxHistogram masked(100);
        masked.useMask = true;
        masked.Process(frame, I_FrameImage::COMPONENT_PIXEL);
        r = finish(masked);
        EXPECT_EQ(r.min, 2.0);
        EXPECT_EQ(r.max, 12.0);
        EXPECT_EQ(r.count, 4u);

        C_PlaneMinMaxHistogram slice(100);
        slice.useMask = true;
        // Slice 1 holds 11, 12 and the masked 13. Slice 5 does not exist and the null frame has no
        // data, so neither call adds to the count.
        slice.Process(frame, 1u);
        slice.Process(frame, 5u);
        slice.Process(static_cast<I_FrameImage*>(nullptr), 0u);
        r = finish(slice);
        EXPECT_EQ(r.min, 11.0);
        EXPECT_EQ(r.max, 12.0);
        EXPECT_EQ(r.count, 2u);

        C_PlaneMinMaxHistogram unknown(100);
        // A component name that the frame does not have adds nothing, and nor does a null frame.
        unknown.Process(frame, std::string("PIXELS"));
        unknown.Process(static_cast<I_Frame*>(nullptr), std::string("PIXEL"));
        EXPECT_EQ(finish(unknown).count, 0u);
    }
}

// A later plane below the histogram's origin is a low outlier, not a high one.
TEST(PlaneStatistics, LowValuesOfLaterPlanesCountAtTheBottom)
{
    std::vector<double> high;
    for (int i = 100; i < 200; ++i)
        high.push_back(i);
    const auto first = planeOf<double>(10, 10, high);
    const auto later = planeOf<double>(1, 1, {0.0});
    // At 99, 1.01 of the 101 values go from each end. From below, the 0 is one value and the cut
    // reaches 100; from above, 199 is one and the cut reaches 198. Had the 0 counted at the top,
    // the upper cut would have stopped at 199.
    C_PlaneMinMaxHistogram statistics(99);
    statistics.Process(first.get(), nullptr);
    statistics.Process(later.get(), nullptr);
    const Range r = finish(statistics);
    EXPECT_EQ(r.count, 101u);
    EXPECT_EQ(r.min, 100.0);
    EXPECT_DOUBLE_EQ(r.max, binEdge(198, 100, 199)) << "the top holds 199 and 198 only";
}

TEST(PlaneStatistics, NotANumberAndInfinitiesStayOutOfTheBinWidth)
{
    // The 100 finite values and four special ones fill the 13 x 8 plane exactly.
    std::vector<double> values = ramp(100);
    const double inf = std::numeric_limits<double>::infinity();
    values.push_back(inf);
    values.push_back(-inf);
    values.push_back(std::nan(""));
    values.push_back(std::nan(""));
    const auto plane = planeOf<double>(13, 8, values);

    C_PlaneMinMaxHistogram exact(100);
    exact.Process(plane.get(), nullptr);
    Range r = finish(exact);
    // The exact extremes include the infinities. NaN changes neither end but is counted, which
    // makes 104.
    EXPECT_EQ(r.min, -inf);
    EXPECT_EQ(r.max, inf);
    EXPECT_EQ(r.count, 104u);

    // -inf and both NaN count in bin 0 with 0, +inf in the last bin with 99.
    C_PlaneMinMaxHistogram cut(97.5);
    cut.Process(plane.get(), nullptr);
    r = finish(cut);
    EXPECT_EQ(r.min, 0.0);
    EXPECT_DOUBLE_EQ(r.max, binEdge(98, 0, 99));

    // Values far beyond the float-to-integer range land in the last bin.
    const auto huge = planeOf<float>(3, 1, {0.0f, 1.0f, 3e38f});
    C_PlaneMinMaxHistogram wide(60);
    wide.Process(huge.get(), nullptr);
    // These values come in a second plane, after the first has fixed the span of the histogram, so
    // they fall below its origin. The ends must stay finite even so.
    const auto below = planeOf<float>(2, 1, {-3e38f, -std::numeric_limits<float>::infinity()});
    wide.Process(below.get(), nullptr);
    r = finish(wide);
    EXPECT_TRUE(std::isfinite(r.min));
    EXPECT_TRUE(std::isfinite(r.max));
    EXPECT_EQ(r.count, 5u);
}

TEST(PlaneStatistics, CountsBeyondFourGigaValuesSaturate)
{
    // The sum is 1432 * 1024 * 1024 * 3 = 4504682496, above the 32-bit limit. A counter that
    // wrapped would report 209715200, which looks plausible, so the count must stop at the largest
    // value.
    C_PlaneMinMaxHistogram statistics(100);
    C_PlaneRGB plane(1024, 1024);
    // 3 values per pixel: 1432 planes are 4.5 giga values.
    for (int i = 0; i < 1432; ++i)
        statistics.Process(&plane, nullptr);
    EXPECT_EQ(finish(statistics).count, 4294967295u);
}

TEST(PlaneStatistics, VectorFramesContributeTheChosenQuantity)
{
    std::unique_ptr<I_Buffer> buffer(CreateBuffer());
    I_FrameVector3C* frame = buffer->CreateFrameVector3C(2, 2, 1, 1, DT_FLOAT, 1, 1, 1);
    ASSERT_NE(frame, nullptr);
    // Stored at x = i % 2, y = i / 2. The last vector, at (1, 1), is disabled below; its 100s
    // would show in each maximum if it were counted.
    const float vectors[4][3] = {{3, 4, 0}, {-1, 2, 2}, {5, -6, 1}, {100, 100, 100}};
    for (unsigned int i = 0; i < 4; ++i)
    {
        frame->SetVector(i % 2, i / 2, 0, vectors[i][0], vectors[i][1], vectors[i][2], 0);
        frame->SetVectorEnabled(int(i % 2), int(i / 2), 0, true);
    }
    frame->SetVectorEnabled(1, 1, 0, false);

    struct Case
    {
        int quantity;
        double min;
        double max;
    };
    // Quantities 0 to 2 are the three components and 3 is the length: 5, 3 and the root of 25 + 36
    // + 1 = 62. Quantity 7 is none of these and gives 0 and 1, the answer for equal values of 0.
    for (const Case c : {Case{0, -1, 5}, Case{1, -6, 4}, Case{2, 0, 2}, Case{3, 3, std::sqrt(62.0f)}, Case{7, 0, 1}})
    {
        SCOPED_TRACE(c.quantity);
        C_PlaneMinMaxHistogram statistics(100);
        statistics.vectorQuantity = c.quantity;
        statistics.Process(static_cast<I_FrameVector*>(frame), 0u);
        // The frame has only slice 0, so this call must leave the count at 3.
        statistics.Process(static_cast<I_FrameVector*>(frame), 1u);
        const Range r = finish(statistics);
        EXPECT_DOUBLE_EQ(r.min, c.min);
        EXPECT_DOUBLE_EQ(r.max, c.max);
        EXPECT_EQ(r.count, 3u) << "the disabled vector is skipped";
    }

    ASSERT_TRUE(frame->CreateMask());
    // Masks out the vector (3, 4, 0). The mask and the enabled flag both apply, so two vectors are
    // left, with first components -1 and 5.
    frame->SetMask(0, 0, 0, false);
    C_PlaneMinMaxHistogram masked(100);
    masked.useMask = true;
    masked.vectorQuantity = 0;
    masked.Process(static_cast<I_FrameVector*>(frame), 0u);
    const Range r = finish(masked);
    EXPECT_EQ(r.min, -1.0);
    EXPECT_EQ(r.max, 5.0);
    EXPECT_EQ(r.count, 2u);

    // useMask is not set here, so the masked vector counts again. At 50, 1.5 of the values -1, 3
    // and 5 go from each end, and both cuts stop at the bin of 3.
    C_PlaneMinMaxHistogram cut(50);
    cut.vectorQuantity = 0;
    cut.Process(static_cast<I_FrameVector*>(frame), 0u);
    const Range c = finish(cut);
    EXPECT_EQ(c.count, 3u);
    EXPECT_DOUBLE_EQ(c.min, binEdge(3, -1, 5));
    EXPECT_DOUBLE_EQ(c.max, binEdge(3, -1, 5) + 1) << "equal ends are reported as minimum and minimum + 1";
}
} // namespace
