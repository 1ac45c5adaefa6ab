// The display names of set kinds: the table of type identifiers, the " multi set" suffix,
// the names from the type flags and the answers for paths.

#include "Core/Sets/SetTypeNames.h"
#include "FakeMultiSet.h"
#include "SetTestSupport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <memory>

namespace
{
using SetApi::I_Set;

// A set that reports whatever identifier and type flags a table row gives it, so the naming can be
// tried on kinds for which no real set exists. The fixed path plays no part in the expected names.
class KindSet : public SetTests::BareSet
{
public:
    KindSet(QString identifier, std::uint32_t type)
        : BareSet(QStringLiteral("/d/Kind")), m_identifier(std::move(identifier)), m_type(type)
    {
    }
    QString GetTypeIdentifier() const override { return m_identifier; }
    // The raw number is cast, so a row can hold 0 or a mix of bits such as 0x800800 without
    // needing an enumerator for it.
    E_SetType GetSetType() const override { return static_cast<E_SetType>(m_type); }

private:
    QString m_identifier;
    std::uint32_t m_type;
};

// The same stand for a multi set. One row goes through both classes with equal identifier and
// flags, so a difference between the two answers can only come from the set being a multi set.
class KindMultiSet : public SetTests::FakeMultiSet
{
public:
    KindMultiSet(const QString& path, QString identifier, std::uint32_t type)
        : FakeMultiSet(path), m_identifier(std::move(identifier)), m_type(type)
    {
    }
    QString GetTypeIdentifier() const override { return m_identifier; }
    E_SetType GetSetType() const override { return static_cast<E_SetType>(m_type); }

private:
    QString m_identifier;
    std::uint32_t m_type;
};

// One row: the two inputs and both expected answers. The multi set's name is written out in full
// and not built from the single name, because Properties, Folder, Trash Can and the unknown "?"
// get no suffix.
struct Case
{
    // Compared with regard to case: "set_type_id_image" is unknown although its upper-case form is
    // "Image". An empty identifier is unknown too, even with the flags 0x1100.
    const char* identifier;
    // Decides the name only for some identifiers outside the table: "HostKind" is "Scalar" with
    // 0x800 and "Hypersampled Recording" with 0x800000. With both bits, 0x800800, the recording
    // name wins. The image bit 0x100 gives no name by itself, as the RGB row shows.
    std::uint32_t type;
    const char* name;
    const char* multiSetName;
};

// Every named kind, the names from the flags, and identifiers outside the table.
const Case cases[] = {
    {"SET_TYPE_ID_IMAGE", 0x100, "Image", "Image multi set"},
    {"SET_TYPE_ID_RECORDING", 0x1100, "Recording", "Recording multi set"},
    {"SET_TYPE_ID_VECTOR", 0x200, "Vector", "Vector multi set"},
    {"SET_TYPE_ID_PLOT", 0x400, "Profile", "Profile multi set"},
    {"SET_TYPE_ID_PROPERTIES", 0x2000, "Properties", "Properties"},
    {"SET_TYPE_ID_FOLDER", 0x4000, "Folder", "Folder"},
    {"SET_TYPE_ID_TRASHCAN", 0x8000, "Trash Can", "Trash Can"},
    {"SET_TYPE_ID_SURFACE", 0, "Surface", "Surface multi set"},
    {"SET_TYPE_ID_CALIBRATION", 0x20000, "Calibration", "Calibration multi set"},
    {"PerspectiveCalibrationSet", 0, "Calibration", "Calibration multi set"},
    {"SprayGeoSet", 0, "Geometry", "Geometry multi set"},
    {"ParticleField", 0, "Particle Tracks", "Particle Tracks multi set"},
    {"SET_TYPE_ID_XY_PLOT", 0, "XY Plot", "XY Plot multi set"},
    {"SET_TYPE_ID_SCATTER_PLOT", 0, "Scatter Plot", "Scatter Plot multi set"},
    {"CorpulaShadowSet", 0, "Corpula", "Corpula multi set"},
    {"OpticalTransferFunctionSet", 0, "Optical Transfer Function", "Optical Transfer Function multi set"},
    {"VolumeSelfCalibrationResultSet", 0, "Volume self-calibration result", "Volume self-calibration result multi set"},
    {"GenericCalibration", 0, "Calibration", "Calibration multi set"},
    {"RamanDBView", 0, "Raman Database", "Raman Database multi set"},
    {"RamanRFView", 0, "Raman Reference", "Raman Reference multi set"},
    {"RamanTMView", 0, "Raman Transmission", "Raman Transmission multi set"},
    {"RamanProcView", 0, "Raman Processing Result", "Raman Processing Result multi set"},
    {"SET_TYPE_ID_STRAIN_PLOT", 0, "Strain Plot", "Strain Plot multi set"},
    {"SET_TYPE_ID_FLAMEFRONT", 0, "Flame Propagation", "Flame Propagation multi set"},
    {"IntensityCalibration", 0, "Intensity Calibration", "Intensity Calibration multi set"},
    {"IntensityCalibrationHistory", 0, "Intensity Calibration", "Intensity Calibration multi set"},
    {"ActiveIntensityCalibration", 0, "Intensity Calibration", "Intensity Calibration multi set"},
    {"PODVector", 0, "POD of Vector Set", "POD of Vector Set multi set"},
    {"PODImage", 0, "POD of Image Set", "POD of Image Set multi set"},
    {"Object3D", 0, "3D Objects", "3D Objects multi set"},
    {"Object3DFolder", 0, "3D Objects Folder", "3D Objects Folder multi set"},
    {"Vaporeq", 0x8000000, "Vaporeq", "Vaporeq multi set"},
    {"CorpulaTrendGraph", 0, "Trend Graph", "Trend Graph multi set"},
    // Named by the flags.
    {"SET_TYPE_ID_RGB", 0x100, "?", "?"},
    {"HostKind", 0x800000, "Hypersampled Recording", "Hypersampled Recording multi set"},
    {"HostKind", 0x800800, "Hypersampled Recording", "Hypersampled Recording multi set"},
    {"HostKind", 0x800, "Scalar", "Scalar multi set"},
    {"NullSet", 0, "?", "?"},
    {"set_type_id_image", 0x100, "?", "?"},
    {"", 0x1100, "?", "?"},
};
} // namespace

// Runs each row twice, once as a single set and once as a multi set, then checks the answer for a
// null pointer.
TEST(SetTypeNames, EveryKindHasItsNameAndMultiSetsTheirSuffix)
{
    const QString root = TestSupport::makeTempFolder();
    for (const Case& c : cases)
    {
        // The flags are part of the trace because "HostKind" appears in three rows. They print in
        // decimal, so 0x800 shows up as 2048.
        SCOPED_TRACE(std::string(c.identifier) + " " + std::to_string(c.type));
        const auto single = std::make_shared<KindSet>(QString::fromLatin1(c.identifier), c.type);
        EXPECT_EQ(SetApi::GetTypeNameOfSet(single), QString::fromLatin1(c.name));
        // The path is the same for each row; only the identifier and the flags change from one
        // round to the next.
        const auto multi =
            std::make_shared<KindMultiSet>(root + QStringLiteral("/M"), QString::fromLatin1(c.identifier), c.type);
        EXPECT_EQ(SetApi::GetTypeNameOfSet(multi), QString::fromLatin1(c.multiSetName));
    }
    // The pointer is typed so that the call takes the overload for sets and not the one for paths.
    // No set at all is "invalid", which differs from "?", the answer for a set whose kind has no
    // name.
    EXPECT_EQ(SetApi::GetTypeNameOfSet(std::shared_ptr<I_Set>()), QStringLiteral("invalid"));
}

// The overload for paths has two ways to give no name: "invalid" when there is nothing to open at
// the path, and "?" when something is there but its kind is unnamed.
TEST(SetTypeNames, PathsAreOpenedOrInvalid)
{
    const QString root = TestSupport::makeTempFolder();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Plain")));
    EXPECT_EQ(SetApi::GetTypeNameOfSet(root + QStringLiteral("/Nothing")), QStringLiteral("invalid"));
    // A null path must be answered like a missing one, without an error.
    EXPECT_EQ(SetApi::GetTypeNameOfSet(QString()), QStringLiteral("invalid"));
    // An existing empty folder without a parameter file counts as something that opens, so the
    // answer is "?" and not "invalid".
    EXPECT_EQ(SetApi::GetTypeNameOfSet(root + QStringLiteral("/Plain")), QStringLiteral("?"));

    // A multi set on disk with no sub sets: the fake kind has no name of its own.
    SetTests::FakeMultiSet::create(root + QStringLiteral("/Loop"));
    EXPECT_EQ(SetApi::GetTypeNameOfSet(root + QStringLiteral("/Loop")), QStringLiteral("?"));
}
