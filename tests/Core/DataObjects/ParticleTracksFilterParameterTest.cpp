/*
 * Checks a track filter's parameter: the texts of its types, which of them a particle field
 * offers, the display scales it derives from a field, and its round trip through a settings
 * document. Where a field is needed, the test builds a small one in memory, asks a Parameter or
 * filterLabels about it and compares the answer with values worked out by hand. The tests share no
 * state, so they can run in any order.
 */
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleTracksFilterParameter.h"

#include "Core/Common/SettingsDocument.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using namespace DataObjects;
using namespace DataObjects::TrackFilter;

namespace
{
TEST(TrackFilter, LabelsAreTheFourteenTexts)
{
    // Comparing the whole map makes a missing, an extra and a changed text fail alike.
    const std::map<Type, QString> expected{
        {TrackLength, "Track length"},     {PositionX, "x-position"},         {PositionY, "y-position"},
        {PositionZ, "z-position"},         {VelocityX, "Velocity u"},         {VelocityY, "Velocity v"},
        {VelocityZ, "Velocity w"},         {VelocityNorm, "Velocity |V|"},    {AccelerationX, "Acceleration x"},
        {AccelerationY, "Acceleration y"}, {AccelerationZ, "Acceleration z"}, {AccelerationNorm, "Acceleration |A|"},
        {Intensity, "Intensity"},          {ScalarField, "Scalar field"},
    };
    EXPECT_EQ(typeLabels(), expected);
}

// Builds two snapshots without scalars. The labels offered depend on perBlock and on whether a
// track exists, so both are parameters. A dereferenced temporary result lives until the end of the
// statement that uses it.
std::unique_ptr<ParticleField> fieldWith(unsigned int perBlock, bool tracks)
{
    auto field = std::make_unique<ParticleField>(2, perBlock, 0);
    if (tracks)
        field->CreateTrack(0, 0);
    return field;
}

TEST(TrackFilter, LabelsOfferedByAField)
{
    EXPECT_EQ(filterLabels(*fieldWith(1, false)),
              (std::vector<QString>{"x-position", "y-position", "z-position", "Intensity"}));
    // The number of labels does not simply grow with perBlock: with a track, 2 gives eight labels
    // and no x acceleration, while 1 and 4 both give thirteen.
    EXPECT_EQ(filterLabels(*fieldWith(2, true)).size(), 8u);
    for (const unsigned int perBlock : {1u, 4u})
    {
        const auto labels = filterLabels(*fieldWith(perBlock, true));
        EXPECT_EQ(labels.size(), 13u);
        EXPECT_EQ(labels.back(), QStringLiteral("Track length"));
    }
    EXPECT_TRUE(Parameter(AccelerationX, Mode{}, 0, 1, false).filterTypMatchParticleField(*fieldWith(3, true)));
    EXPECT_FALSE(Parameter(AccelerationX, Mode{}, 0, 1, false).filterTypMatchParticleField(*fieldWith(2, true)));
    EXPECT_FALSE(Parameter(VelocityZ, Mode{}, 0, 1, false).filterTypMatchParticleField(*fieldWith(1, false)));
    EXPECT_TRUE(Parameter(Intensity, Mode{}, 0, 1, false).filterTypMatchParticleField(*fieldWith(1, false)));
}

TEST(TrackFilter, ParameterTakesTheLabelAsScalarName)
{
    const Parameter velocity(VelocityX, Mode{}, 1.0, 2.0, true);
    EXPECT_EQ(velocity.scalarFieldName, QStringLiteral("Velocity u"));
    EXPECT_TRUE(velocity.unit.isEmpty());
    // The value 14 has no text, so the label lookup in the constructor must throw instead of
    // leaving a parameter without a name.
    EXPECT_THROW(Parameter(static_cast<Type>(14), Mode{}, 0, 0, false), std::out_of_range);

    ParticleField field(1, 1, 2);
    field.m_scalarNames = {QStringLiteral("Diameter"), QStringLiteral("Angle")};
    field.m_scalarScales[1] = Hn::LinearScale(2.0, 0.0, QStringLiteral("deg"), QStringLiteral("a"));
    // The constructor fills scalarFieldName with the type's own text, "Scalar field", which is
    // neither "Diameter" nor "Angle". The parameter therefore matches nothing and has no scales
    // until a real scalar name is set; "Angle" then selects the scale at index 1.
    Parameter scalar(ScalarField, Mode{}, 0, 1, false);
    EXPECT_FALSE(scalar.filterTypMatchParticleField(field));
    EXPECT_TRUE(scalar.getLinearScalesForType(field).empty());
    scalar.scalarFieldName = QStringLiteral("Angle");
    EXPECT_TRUE(scalar.filterTypMatchParticleField(field));
    EXPECT_EQ(scalar.getLinearScalesForType(field), std::vector<Hn::LinearScale>{field.m_scalarScales[1]});
    // Setting the member directly bypasses the constructor's check. With an unknown type the match
    // is just false, but asking for scales throws.
    scalar.type = static_cast<Type>(20);
    EXPECT_FALSE(scalar.filterTypMatchParticleField(field));
    EXPECT_THROW(scalar.getLinearScalesForType(field), std::bad_optional_access);
}

TEST(TrackFilter, DisplayScalesOfTheQuantities)
{
    const QString micro = QString(QChar(0x00B5));
    const QString square = QString(QChar(0x00B2));
    ParticleField field(2, 1, 0);
    // The time step of 0.001 and the axis factors determine the pixel scales. For velocity v that
    // is 0.05 * 0.001 * 1000 = 0.00005, with the minus sign of the y factor dropped.
    field.SetSnapshotTime(1, 0, 0.001);
    field.m_scaleY.setFactor(-0.05);
    field.m_scaleX = Hn::LinearScale(0.1, 5.0, QStringLiteral("mm"), QStringLiteral("X axis"));

    const auto velocity = Parameter(VelocityY, Mode{}, 0, 1, false).getLinearScalesForType(field);
    const std::vector<Hn::LinearScale> expectedVelocity{{1.0, 0.0, "m/s", "Velocity v"},
                                                        {1000.0, 0.0, "mm/s", "Velocity v"},
                                                        {1e6, 0.0, micro + "m/s", "Velocity v"},
                                                        {0.05 * 0.001 * 1000.0, 0.0, "pixel", "Velocity v"}};
    EXPECT_EQ(velocity, expectedVelocity);

    // Acceleration takes the time step twice, and the norm uses the x factor: 0.1 * 0.001 * 0.001
    // * 1000 = 0.0001.
    const auto acceleration = Parameter(AccelerationNorm, Mode{}, 0, 1, false).getLinearScalesForType(field);
    ASSERT_EQ(acceleration.size(), 4u);
    EXPECT_EQ(acceleration[0].getUnit(), QStringLiteral("m/s") + square);
    EXPECT_EQ(acceleration[2].getUnit(), micro + QStringLiteral("m/s") + square);
    EXPECT_EQ(acceleration[3], Hn::LinearScale(0.1 * 0.001 * 0.001 * 1000.0, 0.0, "pixel", "Acceleration |A|"));

    // The first position scale keeps the unit and description of the field's x axis but not its
    // factor 0.1 or offset 5. The converted scales carry the type's text instead.
    const std::vector<Hn::LinearScale> expectedPosition{
        {1.0, 0.0, "mm", "X axis"}, {0.001, 0.0, "m", "x-position"}, {1000.0, 0.0, micro + "m", "x-position"}};
    EXPECT_EQ(Parameter(PositionX, Mode{}, 0, 1, false).getLinearScalesForType(field), expectedPosition);
    EXPECT_EQ(Parameter(TrackLength, Mode{}, 0, 1, false).getLinearScalesForType(field),
              std::vector<Hn::LinearScale>{Hn::LinearScale(1.0, 0.0, "", "Track length")});

    EXPECT_EQ(Parameter(Intensity, Mode{}, 0, 1, false).getLinearScalesForType(field).at(0).getUnit(),
              QStringLiteral("count"))
        << "the preset's unit stays";
    // An emptied unit falls back to "counts", whereas a unit that is present, such as "count", is
    // passed through.
    field.m_scaleI.setUnit(QString());
    EXPECT_EQ(Parameter(Intensity, Mode{}, 0, 1, false).getLinearScalesForType(field).at(0).getUnit(),
              QStringLiteral("counts"));

    // One snapshot: no time step, and a three-dimensional field counts in voxels.
    ParticleField single(1, 1, 0);
    // The z extent from 0 to 1 makes the field three-dimensional. Without a time step the factor
    // becomes 0, yet the entry stays in place at index 3.
    single.SetMeasurementVolumeBounds(Math::BoundingBoxT<double>(0, 1, 0, 1, 0, 1));
    const auto voxel = Parameter(VelocityX, Mode{}, 0, 1, false).getLinearScalesForType(single).at(3);
    EXPECT_EQ(voxel, Hn::LinearScale(0.0, 0.0, "voxel", "Velocity u"));
}

TEST(TrackFilter, ParameterRoundTripsThroughASettingsDocument)
{
    // The bounds -1.5 and 2.25 are exact in binary, so they can be compared with plain equality
    // after passing through text. The umlauts check that non-ASCII names survive.
    Parameter written(VelocityNorm, static_cast<Mode>(3), -1.5, 2.25, true);
    written.scalarFieldName = QStringLiteral("Größe");
    written.unit = QStringLiteral("m/s");
    Storage::SettingsStringBasedDocument document;
    written.SerializeTo(document);
    EXPECT_EQ(document.GetClass(), QStringLiteral("TrackfilterParameter"));
    EXPECT_EQ(document.GetVersion(), 1u);

    Storage::SettingsStringBasedDocument reread(document.ToString());
    // Starts with a different value in each member, so one that is not read back shows up as a
    // failure.
    Parameter read(PositionX, Mode{}, 0, 0, false);
    read.DeserializeFrom(reread);
    EXPECT_EQ(read.type, VelocityNorm);
    EXPECT_EQ(static_cast<int>(read.mode), 3);
    EXPECT_EQ(read.rangeLower, -1.5);
    EXPECT_EQ(read.rangeUpper, 2.25);
    EXPECT_TRUE(read.invertRange);
    EXPECT_EQ(read.scalarFieldName, written.scalarFieldName);
    EXPECT_EQ(read.unit, written.unit);

    // Both class and version differ from what the parameter writes. Reading must not throw; it
    // keeps the old type and leaves a report in the document.
    Storage::SettingsStringBasedDocument foreign;
    foreign.SetClass(QStringLiteral("Other"));
    foreign.SetVersion(4);
    Parameter kept(PositionY, Mode{}, 1, 2, false);
    kept.DeserializeFrom(foreign);
    EXPECT_EQ(kept.type, PositionY);
    EXPECT_TRUE(foreign.HasReports());
}
} // namespace
