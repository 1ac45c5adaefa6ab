/*
 * Checks the collection that gathers the particles and values of selected tracks from a field, and
 * the small per-track scalar list next to it. Adding a track stores its particles as an entry and
 * widens the running value range. Asking for 100 percent returns that range, while a smaller share
 * goes through a histogram of 512 bins that trims both ends. The range table repeats the bin width
 * formula of the histogram, so the two have to change together.
 */
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleTrackCollection.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
// A collection or scalar list without values reports -Largest to Largest as its range.
constexpr float Largest = std::numeric_limits<float>::max();

// Builds two blocks of one snapshot each with a single scalar. The x scale maps v to -2v + 1; its
// negative factor reverses the order of bounds, which the scaled volume test depends on.
std::shared_ptr<const ParticleField> diameterField()
{
    auto field = std::make_shared<ParticleField>(2, 1, 1);
    field->m_scalarNames[0] = QStringLiteral("Diameter");
    field->m_scaleX = Hn::LinearScale(-2.0, 1.0, "mm", "x");
    field->CreateTrack(0, 0);
    return field;
}

ParticleTrackCollection withValues(std::vector<float> values)
{
    ParticleTrackCollection collection(diameterField(), QStringLiteral("algo"), true);
    // The particle count is taken from the values before they are moved away. There must be
    // particles at all, because values added without an entry do not reach the histogram.
    std::vector<Particle> particles(values.size());
    collection.AddTrack(1, std::move(particles), std::move(values), {}, {}, 0);
    return collection;
}

// NaN compares unequal to itself, so an equality check on the range could not recognize this
// result.
bool isNaNRange(const RTE::RangeT<float>& range)
{
    return std::isnan(range.min) && std::isnan(range.max);
}

TEST(ParticleTrackCollection, EmptyCollection)
{
    const ParticleTrackCollection collection(diameterField(), QStringLiteral("algo"), true);
    EXPECT_EQ(collection.TrackCount(), 0u);
    EXPECT_TRUE(isNaNRange(collection.GetScalarRangeWithHistogram(50)));
    // The full share is answered from the running range and gives the widest range when empty,
    // whereas the smaller shares above and below have nothing to count and give NaN.
    EXPECT_EQ(collection.GetScalarRangeWithHistogram(100), RTE::RangeT<float>(-Largest, Largest));
    EXPECT_TRUE(isNaNRange(collection.GetScalarRangeWithHistogram(0)));
    EXPECT_TRUE(collection.hasDiameterInformation());
    EXPECT_TRUE(collection.isTimeResolved());
    EXPECT_TRUE(collection.IsProcessedBy(QStringLiteral("algo")));
    EXPECT_FALSE(collection.IsProcessedBy(QStringLiteral("Algo")));
    EXPECT_EQ(thrownMessage<RTE::AssertionFailed>([&] { collection.GetTrackID(0); }),
              QStringLiteral("Assertion failed: 'index < TrackCount()'!"));
    EXPECT_THROW(ParticleTrackCollection(nullptr, QString(), false), RTE::InvalidArgumentError);
}

// One row of the range table. The expected limits are given as bin numbers counted from the
// smallest finite value, not as values.
struct RangeCase
{
    const char* name;
    std::vector<float> values;
    // Share of the values to keep; half of the remainder is cut at each end.
    float percent;
    float lowerBins;
    float upperBins;
};

// Lets GoogleTest print the case name in a failure instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& stream, const RangeCase& rangeCase)
{
    return stream << rangeCase.name;
}

class CollectionRange : public testing::TestWithParam<RangeCase>
{
};

TEST_P(CollectionRange, CutsHalfTheExcludedShareOnEachSide)
{
    const RangeCase& c = GetParam();
    const ParticleTrackCollection collection = withValues(c.values);
    // The limits start crossed over, so the first finite value replaces both.
    float minimum = Largest;
    float maximum = -Largest;
    for (const float v : c.values)
    {
        if (std::isfinite(v))
        {
            minimum = std::min(minimum, v);
            maximum = std::max(maximum, v);
        }
    }
    // The lower bound of 1e-5 keeps the bin width above zero when all values are equal.
    const float width = std::max(1e-5f, (maximum - minimum) * (1.0f / 512));
    const RTE::RangeT<float> range = collection.GetScalarRangeWithHistogram(c.percent);
    // Both limits are the starts of their bins, computed with the same float expression, which is
    // why they can be compared exactly.
    EXPECT_EQ(range.min, minimum + c.lowerBins * width);
    EXPECT_EQ(range.max, minimum + c.upperBins * width);
}

// Gives the values 0 to 511. The bin width is then 511/512, and value i lies i + i/511 bins above
// the minimum, which is bin i. Only 511 lands exactly on 512 and is counted in the last bin.
std::vector<float> oneValuePerBin()
{
    std::vector<float> values;
    for (int i = 0; i < 512; ++i)
        values.push_back(static_cast<float>(i));
    return values;
}

// For 90 percent of 512 values, 25.6 are cut at each end. Counting from below passes that in bin
// 25 and from above in bin 486. With two values, 99 percent cuts only 0.01 at each end, so the
// first and last bins remain. Equal values share bin 0, so both limits equal the value itself.
INSTANTIATE_TEST_SUITE_P(Table, CollectionRange,
                         testing::Values(RangeCase{"OneValuePerBin", oneValuePerBin(), 90.0f, 25.0f, 486.0f},
                                         RangeCase{"MaximumLandsInTheLastBin", {0.0f, 512.0f}, 99.0f, 0.0f, 511.0f},
                                         RangeCase{"AllValuesEqual", {3.0f, 3.0f, 3.0f}, 50.0f, 0.0f, 0.0f},
                                         RangeCase{"NonFiniteValuesAreIgnored",
                                                   {0.0f, 512.0f, std::numeric_limits<float>::infinity(),
                                                    std::numeric_limits<float>::quiet_NaN()},
                                                   99.0f,
                                                   0.0f,
                                                   511.0f}),
                         [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(ParticleTrackCollection, EntriesKeepCopiesRadiiAndTheWidenedRange)
{
    ParticleTrackCollection collection(diameterField(), QStringLiteral("algo"), true);
    // Without particles no entry is made, yet the value still widens the full range; the
    // histogram, which goes over the entries, finds nothing.
    collection.AddTrack(5, {}, {-7.0f}, {}, {}, 0);
    EXPECT_EQ(collection.TrackCount(), 0u);
    EXPECT_EQ(collection.GetScalarRangeWithHistogram(100), RTE::RangeT<float>(-7.0f, -7.0f));
    EXPECT_TRUE(isNaNRange(collection.GetScalarRangeWithHistogram(50))) << "values without entry are not counted";
    collection.AddTrack(9, {Particle(1, 2, 3, 4), Particle(5, 6, 7, 8)}, {1.0f, 2.0f}, {2.0f, 4.0f},
                        {{1, 1, 1}, {2, 2, 2}}, 17);
    ASSERT_EQ(collection.TrackCount(), 1u);
    EXPECT_EQ(collection.GetTrackID(0), 9u);
    EXPECT_EQ(collection.GetRadiiForTrack(0), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(collection.GetParticlesForTrack(0)[1], Particle(5, 6, 7, 8));
    EXPECT_EQ(collection.ParticleCountForTrack(0), 2u);
    EXPECT_EQ(collection.GetHeadParticleIndex(0), 17u);
    // The range covers both calls: -7 from the track without entry and 2 from the one stored.
    EXPECT_EQ(collection.GetScalarRangeWithHistogram(100), RTE::RangeT<float>(-7.0f, 2.0f));

    collection.SetVolumeBounds(Math::BoundingBoxT<double>(0, 1, 0, 1, 0, 1));
    const auto scaled = collection.GetScaledVolumeBounds();
    // The x scale turns 0 into 1 and 1 into -1, so the limits have to be put back in order; y and
    // z keep 0 to 1.
    EXPECT_EQ(scaled.GetMin(), Math::Point3T<double>(-1, 0, 0));
    EXPECT_EQ(scaled.GetMax(), Math::Point3T<double>(1, 1, 1));

    collection.Clear();
    EXPECT_EQ(collection.TrackCount(), 0u);
    // Clearing also drops the x scale taken from the field and falls back to the preset.
    EXPECT_EQ(collection.GetScaleX(), Hn::LinearScale(Hn::ScalePreset::X));
    EXPECT_EQ(collection.GetScalarRangeWithHistogram(100), RTE::RangeT<float>(-Largest, Largest));
    EXPECT_EQ(collection.GetVolumeBounds().GetMax(), Math::Point3T<double>(1, 1, 1));
}

TEST(ParticleTrackScalars, ValuesAndRange)
{
    ParticleTrackScalars scalars(7, 3);
    EXPECT_EQ(scalars.GetScalars(), (std::vector<float>{0, 0, 0}));
    scalars.SetScalar(1, 5.0f);
    // The untouched zeros count as values, so the range starts at 0 and not at 5.
    EXPECT_EQ(scalars.GetValueRange(), RTE::RangeT<float>(0.0f, 5.0f));
    EXPECT_EQ(thrownMessage<RTE::OutOfRangeError>([&] { scalars.SetScalar(3, 1.0f); }),
              QStringLiteral("Scalar index 3 out of range."));
    EXPECT_EQ(ParticleTrackScalars(1, 0).GetValueRange(), RTE::RangeT<float>(-Largest, Largest));
}
} // namespace
