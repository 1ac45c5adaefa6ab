/*
 * Checks particles that carry a list of scalar values, addressed by index or through a static
 * table that maps names to indices. The fixture fills that table before each test and empties it
 * afterwards, because it is shared by all particles and would otherwise leak into later tests. The
 * last test needs no table and covers the time list of double-frame particles.
 */
#include "Core/DataObjects/ParticleWithScalars.h"

#include "Core/Common/Exception.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace DataObjects;

namespace
{
class ParticleWithScalarsTest : public testing::Test
{
protected:
    void SetUp() override { ParticleWithScalars::initScalarMap({"u", "v", "w"}); }
    void TearDown() override { ParticleWithScalars::initScalarMap({}); }
};

TEST_F(ParticleWithScalarsTest, RepeatedNameKeepsItsLastIndex)
{
    ParticleWithScalars::initScalarMap({"a", "b", "a"});
    EXPECT_EQ(ParticleWithScalars::getScalarIndex("a"), 2u);
    EXPECT_EQ(ParticleWithScalars::getScalarIndex("b"), 1u);
    EXPECT_FALSE(ParticleWithScalars::getScalarIndex("x").has_value());
    EXPECT_FALSE(ParticleWithScalars::getScalarIndex("u").has_value()) << "the table is replaced whole";
}

TEST_F(ParticleWithScalarsTest, EmptyScalarsBecomeOneNaNPerName)
{
    // An empty list is filled to the table's size, whereas a list with values keeps its length
    // even if shorter than the table.
    const ParticleWithScalars blank(Particle(1, 2, 3, 4), {});
    ASSERT_EQ(blank.getScalars().size(), 3u);
    for (const float value : blank.getScalars())
        EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(ParticleWithScalars().getScalars().size(), 3u);
    EXPECT_EQ(ParticleWithScalars(1, 2, 3, 4, {1.0f, 2.0f}).getScalars(), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(ParticleWithScalars(Math::Point3T<float>(1, 2, 3), 4, {1.0f}).GetPosition(),
              Math::Point3T<float>(1, 2, 3));
}

TEST_F(ParticleWithScalarsTest, NamedAccessExtendsToTheTable)
{
    ParticleWithScalars particle(1, 2, 3, 4, {1.0f, 2.0f});
    EXPECT_THROW(particle.getScalar("w"), RTE::OutOfRangeError) << "beyond this particle's values";
    // An unknown name stores nothing, but the call still extends the list to three values, the new
    // one being 0.
    particle.setScalar("x", 5.0f);
    EXPECT_EQ(particle.getScalars(), (std::vector<float>{1.0f, 2.0f, 0.0f}));
    particle.setScalar("w", 5.0f);
    EXPECT_EQ(particle.getScalars(), (std::vector<float>{1.0f, 2.0f, 5.0f}));
    EXPECT_EQ(particle.getScalar("w"), 5.0f);
    // Reading an unknown name gives NaN; a known name without a value throws, as above.
    EXPECT_TRUE(std::isnan(particle.getScalar("x")));
    particle.setScalar(1u, 9.0f);
    EXPECT_EQ(particle.getScalar(1u), 9.0f);
    EXPECT_THROW(particle.setScalar(3u, 1.0f), RTE::OutOfRangeError);
    EXPECT_THROW(particle.getScalar(3u), RTE::OutOfRangeError);
}

TEST(DoubleFrameParticles, TimesOfBothFramesShiftedByANegativeOffset)
{
    DoubleFrameParticles particles;
    particles.firstTimes = {0.0, 1.0};
    particles.secondTimes = {0.1, 1.1};
    // The negative offset is subtracted, so 0.0 becomes 0.5 and 0.1 becomes 0.6; a positive one
    // changes nothing.
    EXPECT_EQ(particles.getTimes(-0.5), (std::vector<double>{0.5, 1.5, 0.6, 1.6}));
    EXPECT_EQ(particles.getTimes(0.5), (std::vector<double>{0.0, 1.0, 0.1, 1.1}));
}
} // namespace
