// A particle-field set created and closed without a field: every file of its folder byte for
// byte (scales.xml as text), the expected bytes built from the folder layout, and the set
// read back as one block of one empty snapshot.

#include "Core/Sets/C_ParticleFieldSet.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/OperatingSystem/SystemAttributes.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetUtilities.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;
using SetApi::C_ParticleFieldSet;

//! Little-endian bytes appended field by field.
class Layout
{
public:
    // Each writer returns the object itself, so a whole file can be written as one chain. The
    // fixed-width parameter types set the field sizes, whatever type of number the caller passes.
    Layout& u8(std::uint8_t v) { return raw(&v, 1); }
    Layout& u32(std::uint32_t v) { return raw(&v, 4); }
    Layout& i32(std::int32_t v) { return raw(&v, 4); }
    Layout& u64(std::uint64_t v) { return raw(&v, 8); }
    Layout& i64(std::int64_t v) { return raw(&v, 8); }
    Layout& f64(double v) { return raw(&v, 8); }
    Layout& zeros(std::size_t n)
    {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    // Neither a length nor a terminating zero is written; a caller that needs the length puts it
    // in front itself.
    Layout& text(const std::string& s) { return raw(s.data(), s.size()); }
    //! The empty box: minimum at the largest double, maximum at its negation.
    Layout& emptyBox() { return f64(DBL_MAX).f64(DBL_MAX).f64(DBL_MAX).f64(-DBL_MAX).f64(-DBL_MAX).f64(-DBL_MAX); }

    // Public so that a chain can end in .bytes. The vector is copied out before the temporary
    // Layout is destroyed at the end of the full expression.
    Bytes bytes;

private:
    Layout& raw(const void* p, std::size_t n)
    {
        // raw copies values as they lie in memory, which gives the file's byte order on a
        // little-endian machine alone: u32(24) becomes 18 00 00 00. On another machine the build
        // stops here instead of producing wrong expectations.
        static_assert(std::endian::native == std::endian::little);
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
};

Bytes fileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened yields two marker bytes instead of an empty result. Otherwise a
    // missing shapes.bin, whose expected content is empty, would pass as correct.
    if (!file.open(QIODevice::ReadOnly))
        return {0xDE, 0xAD};
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

//! An attribute stream: the header, the items of each image with a separator after every
//! image but the last, the closing item, the image table and its count.
Bytes attributeStream(const std::vector<std::vector<std::pair<std::string, std::string>>>& images)
{
    Layout l;
    l.u32(1).zeros(1020);
    // The header takes 4 + 1020 = 1024 bytes, so the first image starts at 1024. As this entry is
    // there from the outset, an empty list of images gives the same bytes as a single empty image.
    std::vector<std::uint64_t> starts{1024};
    for (std::size_t j = 0; j < images.size(); ++j)
    {
        // Both lengths come before both texts. The item ProcessedByHost = rig-7 takes 12 + 15 + 5
        // = 32 bytes.
        for (const auto& [name, value] : images[j])
            l.u32(1).u32(std::uint32_t(name.size())).u32(std::uint32_t(value.size())).text(name).text(value);
        if (j + 1 < images.size())
        {
            // The separator has the size of an item's three leading numbers, 12 bytes. The next
            // image starts behind it, so the offset is taken after writing: with an empty first
            // image, 1024 + 12 = 1036.
            l.u32(0xFFFFFFFF).u32(0).u32(0);
            starts.push_back(l.bytes.size());
        }
    }
    l.zeros(12);
    for (std::uint64_t s : starts)
        l.u64(s);
    // The count comes last, so the table can be found from the end of the stream: the final 4
    // bytes give n, and the 8 * n bytes before them are the offsets.
    l.u32(std::uint32_t(starts.size()));
    return l.bytes;
}

class ParticleFieldSetEmpty : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The registry is shared by the tests of the process, and its entries end up in
        // attributes.attr. It is cleared before and after each test, so that an attribute
        // registered by one test cannot change the bytes another expects.
        SetApi::SystemAttributes::Tests::ClearRegistry();
        // The last part of the path matters: a set created with a null title is expected to report
        // the title Empty.
        path = TestSupport::makeTempFolder() + QStringLiteral("/run/Empty");
    }
    void TearDown() override { SetApi::SystemAttributes::Tests::ClearRegistry(); }

    std::map<QString, Bytes> expectedFiles() const
    {
        // attributes.attr is left out because its content depends on the registered system
        // attributes; scales.xml is left out because it is compared as text. The test of the whole
        // folder adds both.
        std::map<QString, Bytes> files;
        // Four 4-byte numbers and two boxes of 48 bytes each make 112 bytes.
        files["info.bin"] = Layout().i32(2).u32(1).u32(1).u32(0).emptyBox().emptyBox().bytes;
        files["snapshots.bin"] = Layout().u32(1).u32(1).u32(24).u32(32).u32(0).u32(0).i64(0).u64(0).bytes;
        files["snapshotpositions.bin"] = Layout().u8(1).u32(0).i64(16).i64(0).i64(0).u32(0).i64(0).u64(0).bytes;
        // The file must exist with no bytes in it; its entry here also puts the name on the list
        // of wanted files.
        files["shapes.bin"] = {};
        files["tracks.bin"] = Layout().i32(2).u64(0).u32(12).bytes;
        // One block: its (empty) image, the separator, and the empty last image.
        files["attributesblocks.attr"] = attributeStream({{}, {}});
        return files;
    }

    QString path;
};

// The text is compared exactly, so attribute order, the four-space indent and the final line break
// all count.
const char* const emptyScales = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<ParticleFieldScales>\n"
                                "    <ScaleX Factor=\"1\" Offset=\"0\" Unit=\"pixel\" Description=\"x\"/>\n"
                                "    <ScaleY Factor=\"1\" Offset=\"0\" Unit=\"pixel\" Description=\"y\"/>\n"
                                "    <ScaleZ Factor=\"1\" Offset=\"0\" Unit=\"pixel\" Description=\"z\"/>\n"
                                "    <ScaleI Factor=\"1\" Offset=\"0\" Unit=\"count\" Description=\"intensity\"/>\n"
                                "</ParticleFieldScales>\n";

TEST_F(ParticleFieldSetEmpty, EveryFileOfTheFolder)
{
    {
        auto set = C_ParticleFieldSet::Create(path, QStringLiteral("Nothing stored"));
        ASSERT_TRUE(QDir(path).exists());
        EXPECT_TRUE(QFile::exists(path + ".set"));
        EXPECT_FALSE(QFile::exists(path + "/info.bin")) << "nothing of the folder before the first field";
        EXPECT_FALSE(set->IsCorrupt());
        // While the set is open and has no field, its size is 0. Close then writes the folder with
        // one block, which is why the read-back test expects a size of 1.
        EXPECT_EQ(set->getSize(), 0u);
        EXPECT_TRUE(set->isEmpty());
        set->Close();
    }

    std::map<QString, Bytes> expected = expectedFiles();
    expected["attributes.attr"] = attributeStream({{}});
    // These sizes check the helper against sums done by hand: 1024 + 12 + 8 + 4 = 1048 for one
    // empty image, and 1024 + 12 + 12 + 2 * 8 + 4 = 1068 for two.
    ASSERT_EQ(expected["attributes.attr"].size(), 1048u);
    ASSERT_EQ(expected["attributesblocks.attr"].size(), 1068u);

    QStringList present = QDir(path).entryList(QDir::Files, QDir::Name);
    QStringList wanted;
    for (const auto& [name, bytes] : expected)
        wanted << name;
    wanted << QStringLiteral("scales.xml");
    // The map delivers its names in order, but scales.xml was appended at the end, so the list is
    // sorted again to match the directory listing.
    wanted.sort();
    EXPECT_EQ(present.join(' ').toStdString(), wanted.join(' ').toStdString());

    // Hex strings make a difference readable in the failure message, and the file name tells which
    // file it belongs to.
    for (const auto& [name, bytes] : expected)
        EXPECT_EQ(TestSupport::toHex(fileBytes(path + "/" + name)), TestSupport::toHex(bytes)) << name.toStdString();
    const Bytes scales = fileBytes(path + "/scales.xml");
    EXPECT_EQ(std::string(scales.begin(), scales.end()), emptyScales);

    // The parameter file beside the folder.
    SetApi::C_DataSetParameter parameters;
    ASSERT_TRUE(SetApi::C_SetUtilities::ReadSetGroupVariables(path + ".set", parameters));
    QString text;
    int type = 0;
    EXPECT_TRUE(parameters.GetValue("SetIdentifier", text));
    EXPECT_EQ(text, QStringLiteral("ParticleField"));
    EXPECT_TRUE(parameters.GetValue("SetType", type));
    EXPECT_EQ(type, 32768);
    EXPECT_TRUE(parameters.GetValue("SetTitle", text));
    EXPECT_EQ(text, QStringLiteral("Nothing stored"));
    // The time is checked for presence alone, not for its value.
    EXPECT_TRUE(parameters.Has("SetTime"));
}

TEST_F(ParticleFieldSetEmpty, ReadsBackAsOneEmptySnapshot)
{
    // The returned set is released at the end of this statement, so Open works from what was
    // written to disk.
    C_ParticleFieldSet::Create(path, QString())->Close();
    auto set = C_ParticleFieldSet::Open(path);
    EXPECT_FALSE(set->IsCorrupt());
    EXPECT_EQ(set->getSize(), 1u);
    EXPECT_EQ(set->SnapshotsPerBlockCount(), 1u);
    EXPECT_EQ(set->RawSnapshotCount(), 1u);
    EXPECT_EQ(set->ScalarsCount(), 0u);
    EXPECT_EQ(set->TrackCount(), 0u);
    // The stored minimum of DBL_MAX lies above the maximum of -DBL_MAX, and such a box has to be
    // read back as empty.
    EXPECT_TRUE(set->GetMeasurementVolumeBounds().IsEmpty());
    EXPECT_EQ(set->GetTitle(), QStringLiteral("Empty"));
    RTE::DummyActivityControl control;
    auto field = set->LoadParticleField(control, nullptr);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->BlockCount(), 1u);
    EXPECT_EQ(field->SnapshotsPerBlockCount(), 1u);
    EXPECT_EQ(field->ScalarsCount(), 0u);
    EXPECT_EQ(field->GetSnapshot(0, 0).GetParticleCount(), 0u);
    EXPECT_EQ(field->TrackCount(), 0u);
}

// A registered system attribute goes into the global stream only, at the start of image 0.
TEST_F(ParticleFieldSetEmpty, SystemAttributesOpenTheGlobalStreamOnly)
{
    // The attribute has to be registered before the set is closed, since closing writes the
    // stream. It is registered under Worker but appears in the file as ProcessedByHost.
    SetApi::SystemAttributes::Register(SetApi::SystemAttributes::Worker, QStringLiteral("rig-7"));
    C_ParticleFieldSet::Create(path, QString())->Close();
    // One image with one 32-byte item gives 1048 + 32 = 1080 bytes.
    EXPECT_EQ(TestSupport::toHex(fileBytes(path + "/attributes.attr")),
              TestSupport::toHex(attributeStream({{{"ProcessedByHost", "rig-7"}}})));
    EXPECT_EQ(TestSupport::toHex(fileBytes(path + "/attributesblocks.attr")),
              TestSupport::toHex(expectedFiles()["attributesblocks.attr"]));
}
} // namespace
