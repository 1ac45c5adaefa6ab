/*
 * Checks the value types that hold the particles of one moment: the bytes and equality of a
 * Particle, the arrays of a ParticleSnapshot, and the factories that create particle shapes by id.
 * A snapshot keeps particles, one value array per scalar, and optional shapes side by side, and
 * the tests follow how these grow, fall out of step and are dropped together. Constant and
 * non-constant access to a scalar array differ: the non-constant one sizes the array to the
 * particle count, so the order of accesses within a test matters. Storage tests compare buffer
 * addresses taken before and after a handover to show that memory is reused while contents are
 * not.
 */
#include "Core/DataObjects/Particle.h"
#include "Core/DataObjects/ParticleSnapshot.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
// Compares the raw memory of a particle with a fixed byte table, so a reordered field, a changed
// width or added padding fails here. The value 1.5f, for example, is 0x3FC00000 and must appear as
// 00 00 C0 3F at offset 8.
TEST(Particle, StoredRecordIsThirtyTwoBytesInTheSetLayout)
{
    Particle particle(1.5f, -2.0f, 3.25f, 7.0f);
    particle.SetTrackId(0x0102030405060708ULL);
    particle.SetPreviousParticleIndex(0x11223344u);
    particle.SetNextParticleIndex(0x55667788u);
    // Has to stop the test on a mismatch, because the copy below reads exactly 32 bytes from the
    // object.
    ASSERT_EQ(sizeof(Particle), 32u);
    unsigned char bytes[32];
    std::memcpy(bytes, &particle, sizeof bytes);
    // Little-endian fields at 0, 8, 12, 16, 20, 24 and 28.
    const unsigned char expected[32] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0xC0,
                                        0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x50, 0x40, 0x00, 0x00,
                                        0xE0, 0x40, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55};
    EXPECT_EQ(std::memcmp(bytes, expected, 32), 0);
}

// The invalid ids are the all-ones values of their types: 2^64 - 1 for the track id and 2^32 - 1
// for both links. Index 0 therefore stays a valid particle and track.
TEST(Particle, DefaultPrintsInvalidIdsAndOrigin)
{
    std::ostringstream text;
    text << Particle();
    EXPECT_EQ(text.str(), "(18446744073709551615, (0,0,0), 0, 4294967295, 4294967295)");
}

// Equality covers position and intensity only. Tests that care about track ids or links must
// compare those separately.
TEST(Particle, EqualityIgnoresTrackAndLinks)
{
    Particle a(1, 2, 3, 4);
    Particle b(Math::Point3T<float>(1, 2, 3), 4);
    b.SetTrackId(5);
    b.SetNextParticleIndex(6);
    b.SetPreviousParticleIndex(7);
    EXPECT_EQ(a, b);
    b.SetIntensity(4.5f);
    EXPECT_NE(a, b);
    EXPECT_NE(Particle(1, 2, 3, 4), Particle(1, 2, 3.5f, 4));
}

TEST(ParticleSnapshot, AddParticleKeepsScalarsAndShapesAlongside)
{
    ParticleSnapshot snapshot(3);
    Particle linked(1, 1, 1, 1);
    linked.SetTrackId(9);
    snapshot.AddParticle(linked);
    // The first particle came without scalars and gets 0 in each array; this one brings 1, 2 and
    // 3. Both ways of adding keep every array as long as the particle list.
    snapshot.AddParticle(Particle(2, 2, 2, 2), {1.0f, 2.0f, 3.0f});
    EXPECT_EQ(snapshot.GetParticle(0).GetTrackId(), 9u) << "added unchanged";
    for (unsigned int s = 0; s < 3; ++s)
    {
        EXPECT_EQ(snapshot.GetScalar(0, s), 0.0f);
        EXPECT_EQ(snapshot.GetScalar(1, s), s + 1.0f);
    }
    // The scalar count is checked before anything is stored, so the refused call leaves two
    // particles and arrays of two values.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] {
                  snapshot.AddParticle(Particle(), {1.0f, 2.0f});
              }),
              QStringLiteral("Number of scalars in the particle (2) is not equal to this ParticleField (3)"));
    EXPECT_EQ(snapshot.size(), 2u);
    EXPECT_EQ(snapshot.dataScalars(2).size(), 2u);
    EXPECT_FALSE(snapshot.HasShape(1));
    // Each particle counts 32 bytes for its record plus 4 bytes for each of its three scalars: 2 *
    // 44 = 88.
    EXPECT_EQ(snapshot.GetSizeOfData(), 2u * (3 * 4 + 32));
}

TEST(ParticleSnapshot, ClearKeepsTimeAndScalarCountAndAddingRecreatesTheArrays)
{
    ParticleSnapshot snapshot(2, RTE::TimeStamp(100, 5), {Particle(1, 2, 3, 4)});
    snapshot.clear();
    EXPECT_TRUE(snapshot.empty());
    EXPECT_EQ(snapshot.GetParticleScalarCount(), 2u);
    EXPECT_EQ(snapshot.GetTimeStamp(), RTE::TimeStamp(100, 5));
    // The scalar count is still 2, yet index 0 is refused: the check goes by the list of arrays,
    // which clear() dropped, and not by the count.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { snapshot.GetScalar(0, 0); }),
              QStringLiteral("Scalar index out of range."));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { snapshot.dataScalars(0); }), QString());

    // Appending after an unload must not index arrays that are gone.
    snapshot.AddParticle(Particle(5, 5, 5, 5), {7.0f, 8.0f});
    EXPECT_EQ(snapshot.GetScalar(0, 1), 8.0f);
    // Adding a particle extends the shape list as well, so the entry exists and is null. After a
    // plain resize() the same call would fail its assertion.
    EXPECT_EQ(snapshot.GetShape(0), nullptr);

    ParticleSnapshot bulk(2);
    bulk.resize(4, false);
    bulk.createDataScalars();
    // Must come before the next line: reading through the constant form shows the array as
    // created, still empty, while the non-constant form sizes it to four values.
    EXPECT_TRUE(std::as_const(bulk).dataScalars(0).empty());
    EXPECT_EQ(bulk.dataScalars(0).size(), 4u) << "the non-const access sizes the array";
    // Array 1 was never opened for writing and is still empty, so the failure concerns the
    // particle index although particle 0 exists.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { bulk.GetScalar(0, 1); }),
              QStringLiteral("Particle index out of range."));
}

TEST(ParticleSnapshot, ParticleWithScalarsOfAShortArrayFailsAsGetScalar)
{
    ParticleSnapshot snapshot(2);
    snapshot.resize(3, false);
    snapshot.createDataScalars();
    // Opening array 0 for writing sizes it to three values, which makes index 2 valid. Array 1
    // stays empty until the same is done for it below.
    snapshot.dataScalars(0)[2] = 4.0f;
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { snapshot.GetParticleWithScalars(2); }),
              QStringLiteral("Particle index out of range."));
    snapshot.dataScalars(1)[2] = 6.0f;
    EXPECT_EQ(snapshot.GetParticleWithScalars(2).scalars, (std::vector<float>{4.0f, 6.0f}));
    // An index beyond the particles is an assertion failure, unlike the failed verification for a
    // scalar array that is too short.
    EXPECT_EQ(thrownMessage<RTE::AssertionFailed>([&] { snapshot.GetParticleWithScalars(3); }),
              QStringLiteral("Assertion failed: 'particleIndex < m_particles.size()'!"));
}

// Minimal shape whose serialized form is simply the bytes it holds, so a test can tell from
// Serialize() which factory made it.
struct Shape : I_ParticleShape
{
    // Inside the initializer the argument name hides the member, so it is the argument that is
    // moved into the member.
    explicit Shape(QByteArray bytes = {}) : bytes(std::move(bytes)) {}
    unsigned short GetShapeId() const override { return 7; }
    QByteArray Serialize() const override { return bytes; }
    void Deserialize(const QByteArray& data) override { bytes = data; }
    QByteArray bytes;
};

TEST(ParticleSnapshot, ShapesAreSizedOnDemandAndSharedByCopies)
{
    ParticleSnapshot snapshot(0);
    snapshot.resize(5, false);
    // After resize() no shape entry exists yet. HasShape() answers false for that, while
    // GetShape() insists on an entry.
    EXPECT_FALSE(snapshot.HasShape(4));
    EXPECT_EQ(thrownMessage<RTE::AssertionFailed>([&] { snapshot.GetShape(4); }),
              QStringLiteral("Assertion failed: 'particleIndex < m_shapes.size()'!"));
    auto shape = std::make_shared<Shape>("abc");
    snapshot.SetShape(2, shape);
    EXPECT_TRUE(snapshot.HasShape(2));
    EXPECT_FALSE(snapshot.HasShape(1));
    const ParticleSnapshot copy = snapshot;
    // Compares pointers: a copied snapshot refers to the same shape object and does not clone it.
    EXPECT_EQ(copy.GetShape(2), shape);
    ParticleSnapshot other = snapshot;
    other.SetShape(2, nullptr);
    EXPECT_EQ(other, snapshot) << "shapes are not compared";
}

TEST(ParticleSnapshot, EqualityComparesTimeParticlesAndScalars)
{
    const ParticleSnapshot base(1, RTE::TimeStamp(10, 0), {Particle(1, 2, 3, 4)});
    ParticleSnapshot laterByOnePicosecond = base;
    laterByOnePicosecond.SetTimeStamp(RTE::TimeStamp(10, 1));
    ParticleSnapshot otherScalar = base;
    otherScalar.SetScalar(0, 0, 1.0f);
    ParticleSnapshot nanScalar = base;
    nanScalar.SetScalar(0, 0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(base, ParticleSnapshot(base));
    EXPECT_NE(base, laterByOnePicosecond);
    EXPECT_NE(base, otherScalar);
    // A snapshot with a NaN scalar differs even from itself, so equality must compare the values
    // and may not take a shortcut for the same object.
    EXPECT_NE(nanScalar, nanScalar);
    EXPECT_NE(base, ParticleSnapshot(2, RTE::TimeStamp(10, 0), {Particle(1, 2, 3, 4)}));
}

// One row of the table: the seconds put in, and the split expected, with seconds = whole +
// picoSeconds / 10^12.
struct SecondsCase
{
    double seconds;
    long long whole;
    unsigned long long picoSeconds;
};

//! The seconds as written, e.g. "-0.25".
std::string secondsText(const SecondsCase& c)
{
    std::ostringstream text;
    // With the default of six digits 1000000000.5 would print as 1e+09, which loses the half and
    // puts a plus sign into the case name.
    text << std::setprecision(15) << c.seconds;
    return text.str();
}

//! Test parameters print as their seconds, not as bytes.
void PrintTo(const SecondsCase& c, std::ostream* os)
{
    *os << secondsText(c) << " s";
}

//! Case names from the seconds: "-0.25" becomes "Minus0_25".
std::string secondsCaseName(const testing::TestParamInfo<SecondsCase>& info)
{
    // GoogleTest accepts only letters, digits and underscores in the names of parameterized cases,
    // so the sign and the decimal point are replaced.
    std::string name;
    for (const char ch : secondsText(info.param))
        name += ch == '-' ? std::string("Minus") : ch == '.' ? std::string("_") : std::string(1, ch);
    return name;
}

class SnapshotSeconds : public testing::TestWithParam<SecondsCase>
{
};

TEST_P(SnapshotSeconds, SplitIntoWholeSecondsAndNonNegativeFraction)
{
    ParticleSnapshot snapshot;
    snapshot.SetTimeStamp(GetParam().seconds);
    EXPECT_EQ(snapshot.GetTimeStamp().GetSecondsSinceEpoch(), GetParam().whole);
    EXPECT_EQ(snapshot.GetTimeStamp().GetSecondsFraction(), GetParam().picoSeconds);
}

// The seconds in the table are exact in binary, so the fractions can be compared without
// tolerance. -2.0 covers a negative whole number, whose fraction must be 0 and not a full second.
INSTANTIATE_TEST_SUITE_P(Table, SnapshotSeconds,
                         testing::Values(SecondsCase{12.25, 12, 250000000000ULL}, SecondsCase{0.0, 0, 0},
                                         SecondsCase{-0.25, -1, 750000000000ULL}, SecondsCase{-2.0, -2, 0},
                                         SecondsCase{1e9 + 0.5, 1000000000, 500000000000ULL}),
                         secondsCaseName);

TEST(ParticleSnapshot, NonFiniteSecondsAreRefused)
{
    ParticleSnapshot snapshot;
    EXPECT_THROW(snapshot.SetTimeStamp(std::numeric_limits<double>::quiet_NaN()), RTE::OutOfRangeError);
    EXPECT_THROW(snapshot.SetTimeStamp(std::numeric_limits<double>::infinity()), RTE::OutOfRangeError);
    // The refused values leave the time stamp at its default.
    EXPECT_EQ(snapshot.GetTimeStamp(), RTE::TimeStamp());
}

TEST(ParticleShapeRegistry, RegistersRemovesAndCreates)
{
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [] { I_ParticleShape::Register(0, [] { return std::make_unique<Shape>(); }); }),
              QStringLiteral("Shape of id 0 not allowed"));
    // The registrations outlive the snapshot objects and this block, so id 7 has to be removed
    // again before the test ends; a repeated run would otherwise be refused as already registered.
    I_ParticleShape::Register(7, [] { return std::make_unique<Shape>("made"); });
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [] { I_ParticleShape::Register(7, [] { return std::make_unique<Shape>(); }); }),
              QStringLiteral("Shape of id 7 already registered"));
    EXPECT_EQ(I_ParticleShape::Create(7)->Serialize(), QByteArray("made"));
    // An empty factory removes the registration. Doing it twice shows that removing an absent id
    // is accepted.
    I_ParticleShape::Register(7, {});
    I_ParticleShape::Register(7, {});
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { I_ParticleShape::Create(7); }),
              QStringLiteral("Unknown shape of id 7"));
}
} // namespace

// An unloaded snapshot's arrays serve the next fill: the memory is the same, the contents
// and the observable state (sizes, missing scalar list) are those of a fresh snapshot.
TEST(ParticleSnapshot, StorageOfAClearedSnapshotServesTheNextFill)
{
    ParticleSnapshot first(2, RTE::TimeStamp(), {Particle(1, 2, 3, 4), Particle(5, 6, 7, 8)});
    first.dataScalars(0)[1] = 3.0f;
    // The addresses are noted while the arrays are in use; later comparisons with them show
    // whether a buffer was handed on or allocated anew.
    const Particle* particles = first.data();
    const float* values = first.dataScalars(1).data();

    ParticleSnapshotStorage spare;
    first.clearInto(spare);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { std::as_const(first).dataScalars(0); }), QString());
    EXPECT_TRUE(spare.particles.empty());
    // The vector is empty but still owns its buffer, which is what makes the storage worth
    // keeping.
    EXPECT_EQ(spare.particles.data(), particles);
    ASSERT_EQ(spare.scalars.size(), 2u);
    EXPECT_TRUE(spare.scalars[1].empty());

    // A second unload while the spare is taken frees its arrays instead.
    ParticleSnapshot other(1, RTE::TimeStamp(), {Particle(9, 9, 9, 9)});
    other.clearInto(spare);
    EXPECT_TRUE(other.empty());
    EXPECT_EQ(spare.particles.data(), particles);

    ParticleSnapshot next(2);
    next.clear(); // unloaded: no scalar list
    next.takeStorage(spare);
    EXPECT_TRUE(next.empty());
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { next.dataScalars(0); }), QString())
        << "the scalar list stays missing until it is made";
    // Taking the storage leaves the spare without any buffer, ready to receive the arrays of
    // another snapshot.
    EXPECT_EQ(spare.particles.capacity(), 0u);
    EXPECT_TRUE(spare.scalars.empty());

    // Two particles fit the buffer taken over, so no allocation happens and the address stays the
    // same, while both entries are set to defaults.
    next.resize(2, false);
    EXPECT_EQ(next.data(), particles);
    EXPECT_EQ(next.GetParticle(1), Particle());
    // Checked on its own because particle equality ignores the track id; a stale id would pass the
    // line above.
    EXPECT_EQ(next.GetParticle(1).GetTrackId(), Particle::InvalidTrackId);
    next.createDataScalars();
    EXPECT_TRUE(std::as_const(next).dataScalars(1).empty());
    EXPECT_EQ(next.dataScalars(1).data(), values);
    EXPECT_EQ(next.dataScalars(0), (std::vector<float>{0.0f, 0.0f})) << "no value of the first snapshot remains";

    // A snapshot that holds particles keeps its own arrays.
    ParticleSnapshotStorage another;
    // Gives the cleared snapshot a buffer again, so that the other storage has something to offer
    // to a snapshot that must refuse it.
    other.AddParticle(Particle(1, 1, 1, 1));
    other.clearInto(another);
    ParticleSnapshot full(0, RTE::TimeStamp(), {Particle(2, 2, 2, 2)});
    const Particle* own = full.data();
    full.takeStorage(another);
    EXPECT_EQ(full.data(), own);
    EXPECT_EQ(full.GetParticle(0), Particle(2, 2, 2, 2));
    EXPECT_NE(another.particles.capacity(), 0u);
}

TEST(ParticleSnapshot, SizingForAFillKeepsTheParticlesBeforeAndTouchesNothingElse)
{
    ParticleSnapshot snapshot(1, RTE::TimeStamp(), {Particle(1, 2, 3, 4), Particle(5, 6, 7, 8)});
    snapshot.dataScalars(0)[1] = 3.0f;
    snapshot.GetParticle(1).SetTrackId(9);

    // Grown for a fill: the count follows, the particles before stay as they were, and so
    // do the scalar arrays (no longer one value per particle until the fill sizes them).
    snapshot.resizeUnfilled(4);
    ASSERT_EQ(snapshot.size(), 4u);
    EXPECT_EQ(snapshot.GetParticle(0), Particle(1, 2, 3, 4));
    EXPECT_EQ(snapshot.GetParticle(1), Particle(5, 6, 7, 8));
    EXPECT_EQ(snapshot.GetParticle(1).GetTrackId(), 9u);
    // Read through the constant form on purpose: the non-constant one would size the array to four
    // values and hide that resizeUnfilled() left it alone.
    EXPECT_EQ(std::as_const(snapshot).dataScalars(0), (std::vector<float>{0.0f, 3.0f}));
    // A new entry is written before it is read, since the test relies on no particular content
    // after resizeUnfilled().
    snapshot.GetParticle(3) = Particle(0, 0, 0, 1);
    EXPECT_EQ(snapshot.GetParticle(3), Particle(0, 0, 0, 1));

    // Shrunk, then grown with a value: the value-taking resize sets defaults, also over
    // storage that held particles.
    snapshot.resizeUnfilled(1);
    EXPECT_EQ(snapshot.size(), 1u);
    snapshot.resize(3, false);
    EXPECT_EQ(snapshot.GetParticle(0), Particle(1, 2, 3, 4));
    // Entry 1 held (5,6,7,8) with track id 9 before the shrink, so leftovers would show here.
    // Track id and link need their own checks because equality skips them.
    for (unsigned int i = 1; i < 3; ++i)
    {
        EXPECT_EQ(snapshot.GetParticle(i), Particle()) << i;
        EXPECT_EQ(snapshot.GetParticle(i).GetTrackId(), Particle::InvalidTrackId) << i;
        EXPECT_EQ(snapshot.GetParticle(i).GetNextParticleIndex(), Particle::InvalidParticleIndex) << i;
    }
}
