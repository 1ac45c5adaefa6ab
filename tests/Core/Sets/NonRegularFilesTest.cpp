// Set folders in which a file's name belongs to a FIFO: reading must neither wait for a
// writer nor take the FIFO for the file. The particle-field set's readers refuse it as a
// missing or damaged file, the native set does not list a numbered FIFO, and a ".set" FIFO
// is neither read nor replaced.

#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"

#include "Buffer2File.IM7/SampleBuffers.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/ActivityControl.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldMemoryManager.h"

#include "Utils/LinearScale.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using SetApi::C_ParticleFieldSet;

//! Replaces the file by a FIFO that nobody writes to.
void makeFifo(const QString& path)
{
    QFile::remove(path);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

bool isFifo(const QString& path)
{
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

//! A reader that opened a FIFO would wait for ever: the test process ends instead.
class NonRegularFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        DataObjects::ParticleFieldMemoryManager::DisableMemoryManager();
        ::alarm(60);
    }
    void TearDown() override { ::alarm(0); }
};

//! Two blocks of one snapshot each, one particle per snapshot, no scalars.
void storeParticles(const QString& path)
{
    DataObjects::ParticleField field(2, 1, 1.0, 0.1, 100.0, 0);
    for (unsigned int block = 0; block < 2; ++block)
        field.AppendParticleToSnapshot(block, 0, DataObjects::Particle(1.0f, 2.0f, 3.0f, 4.0f), {});
    C_ParticleFieldSet::Store(path, field, 0);
}

struct FifoCase
{
    const char* name;
    //! The file of the set folder that becomes a FIFO ("{set}" is the set path).
    const char* file;
    std::function<void(const QString& set)> read;
    //! "{set}" stands for the set path.
    const char* message;
};

void PrintTo(const FifoCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParticleSetFifo : public NonRegularFiles, public testing::WithParamInterface<FifoCase>
{
};

void loadField(const QString& set)
{
    RTE::DummyActivityControl control;
    C_ParticleFieldSet::Open(set)->LoadParticleField(control, nullptr);
}

const FifoCase fifoCases[] = {
    {"LoadWithAttributeStream", "{set}/attributes.attr", loadField, "Particle track set is corrupt: {set}"},
    {"LoadWithScales", "{set}/scales.xml", loadField, "Particle track set is corrupt: {set}"},
    {"LoadWithInfo", "{set}/info.bin", loadField, "Particle track set is corrupt: {set}"},
    {"LoadWithSnapshots", "{set}/snapshots.bin", loadField, "Particle track set is corrupt: {set}"},
    {"LoadWithTracks", "{set}/tracks.bin", loadField, "Particle track set is corrupt: {set}"},
    {"LoadWithShapes", "{set}/shapes.bin", loadField, "Particle track set is corrupt: {set}"},
    {"LoadWithPositions", "{set}/snapshotpositions.bin", loadField, "Particle track set is corrupt: {set}"},
    {"OpenWithSetFile", "{set}.set", [](const QString& set) { C_ParticleFieldSet::Open(set); },
     "Could not open particle field set file for reading: '{set}.set'"},
    {"ReadInfoVersion", "{set}/info.bin", [](const QString& set) { C_ParticleFieldSet::Open(set)->ReadInfoVersion(); },
     "Could not open particle set information file of {set}"},
    {"ReadTracks", "{set}/tracks.bin",
     [](const QString& set) {
         DataObjects::ParticleField field(2, 1, 0);
         C_ParticleFieldSet::Open(set)->ReadTracks(field, RTE::DummyActivityControl());
     },
     "Missing tracks file (not a regular file)"},
    {"ReadScales", "{set}/scales.xml",
     [](const QString& set) {
         Hn::LinearScale x, y, z, i;
         std::vector<Hn::LinearScale> scales;
         std::vector<QString> names;
         C_ParticleFieldSet::Open(set)->ReadScales(x, y, z, i, scales, names);
     },
     "Can't read scales files (not a regular file)"},
    {"ReadAttributes", "{set}/attributes.attr",
     [](const QString& set) {
         DataObjects::AttributesContainer attributes;
         C_ParticleFieldSet::Open(set)->ReadAttributes(attributes, 0);
     },
     "Can't open {set}/attributes (not a regular file)"},
};

TEST_P(ParticleSetFifo, IsRefusedWithoutWaiting)
{
    const QString set = TestSupport::makeTempFolder() + QStringLiteral("/Particles");
    storeParticles(set);
    QString file = QString::fromLatin1(GetParam().file);
    file.replace(QStringLiteral("{set}"), set);
    ASSERT_TRUE(QFileInfo(file).isFile()) << "the stored set has " << file.toStdString();
    makeFifo(file);

    QString expected = QString::fromLatin1(GetParam().message);
    expected.replace(QStringLiteral("{set}"), set);
    EXPECT_EQ(TestSupport::thrownMessage<RTE::VerificationFailed>([&] { GetParam().read(set); }), expected);
    // A file of the set is named (with no system error: it is there); the set file is the
    // set's own refusal.
    const bool setFile = file.endsWith(QStringLiteral(".set"));
    try
    {
        GetParam().read(set);
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const RTE::FileVerificationFailed& e)
    {
        EXPECT_FALSE(setFile);
        EXPECT_EQ(e.fileName(), file);
        EXPECT_EQ(e.systemError(), 0);
    }
    catch (const RTE::VerificationFailed&)
    {
        EXPECT_TRUE(setFile);
    }
    EXPECT_TRUE(isFifo(file));
}

INSTANTIATE_TEST_SUITE_P(EveryReader, ParticleSetFifo, testing::ValuesIn(fifoCases),
                         [](const testing::TestParamInfo<FifoCase>& info) { return std::string(info.param.name); });

TEST_F(NonRegularFiles, ParticleSetWithAFifoAttributeStreamKeepsItsScales)
{
    const QString set = TestSupport::makeTempFolder() + QStringLiteral("/Particles");
    storeParticles(set);
    makeFifo(set + QStringLiteral("/attributes.attr"));
    const DataObjects::GlobalAndFrameAttributes attributes = C_ParticleFieldSet::Open(set)->GetAttributes(0);
    // The scales are read; the attribute stream is not there to read.
    EXPECT_EQ(attributes.frameScalesX.size(), 1u);
}

TEST_F(NonRegularFiles, NativeSetListsNoNumberedFifo)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/Images");
    {
        SetApi::C_Set set(path, QStringLiteral("Images"), SetApi::I_Set::SET_TYPE_IMAGE);
        const std::unique_ptr<BufferApi::I_Buffer> image = SampleBuffers::makeImages(BufferApi::DT_WORD, 4, 3, 1, 1, 7);
        set.StoreBuffer(image.get(), 1);
    }
    makeFifo(path + QStringLiteral("/B00001.im7"));

    SetApi::C_Set set(path);
    EXPECT_EQ(set.getSize(), 1u);
    EXPECT_THROW(set.LoadBuffer(0), RTE::Exception);
    EXPECT_THROW(set.load(0u), RTE::Exception);
    EXPECT_EQ(set.LoadBuffer(1)->GetFrameCount(), 1u);
}

TEST_F(NonRegularFiles, SetFileFifoIsNeitherReadNorReplaced)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/Images");
    ASSERT_TRUE(QDir().mkpath(path));
    makeFifo(path + QStringLiteral(".set"));

    EXPECT_FALSE(SetApi::C_SetFactory::Instance().Open(path, false)->IsOpen());
    SetApi::C_DataSetParameter parameters;
    EXPECT_FALSE(SetApi::C_SetUtilities::ReadSetGroupVariables(path + QStringLiteral(".set"), parameters));
    parameters.Add("SetTitle", QStringLiteral("Images"));
    EXPECT_FALSE(SetApi::C_SetUtilities::WriteSettings(path + QStringLiteral(".set"), parameters, ""));
    EXPECT_TRUE(isFifo(path + QStringLiteral(".set")));
}
} // namespace
