// Damaged streams of a two-camera recording with masks and scalar fields. A damage table
// empties, cuts, deletes or replaces by a folder or a FIFO each file of every stream kind
// (the frames' and masks' tables and frame data, a scalar field's table, frame data and
// header): the set opens with the damaged stream named among its problems, no image reads
// other data than was written, the repair keeps every intact stream byte for byte and cuts
// or removes only what is damaged, and a second repair has nothing to do. A file replaced by
// a folder or a FIFO, or a deleted frame-data file, may be back later: the set names it and
// why, and the repair changes nothing. A deleted table or header is named as missing with
// what a repair would remove, and a declined repair changes nothing. A header table
// flips the high bytes of the frame count, width, height and planes of every stream kind:
// LoadBuffer, load and loadPlane refuse with the reader's text before they allocate what the
// header asks for, under a limit of 1 GB on single allocations.

#include "AllocationLimit.h"
#include "Core/Sets/ScriptedRepairDialog.h"
#include "Core/Sets/StreamSetFixture.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/RepairCorruptStreamSet.h"
#include "Core/Sets/StreamSet.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>

using SetApi::C_SetFactory;
using SetApi::I_Set;
using StreamSetTest::ScriptedDialog;

namespace
{
enum class Kind
{
    Frames,
    Masks,
    ScalarFields,
};

//! The files of an ims stream: its table of contents, its frame data, a scalar field's header.
enum class Role
{
    Table,
    Data,
    Header,
};

enum class How
{
    Emptied,
    Cut,
    Deleted,
    Folder,
    Fifo,
};

const char* name(Kind kind)
{
    return kind == Kind::Frames ? "frames" : kind == Kind::Masks ? "masks" : "scalar fields";
}
const char* name(Role role)
{
    return role == Role::Table ? "table" : role == Role::Data ? "frame data" : "header";
}
const char* name(How how)
{
    const char* names[] = {"emptied", "cut", "deleted", "a folder", "a FIFO"};
    return names[static_cast<int>(how)];
}

QString suffix(Role role)
{
    return role == Role::Table ? QStringLiteral("-0.ims")
                               : (role == Role::Data ? QStringLiteral("-1.ims") : QStringLiteral("-0.sfn"));
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

//! Damages the file: a cut table loses 7 bytes (its last entry cut short), cut frame data
//! 3 bytes (its last frame), a cut header half its bytes.
void damage(const QString& path, Role role, How how)
{
    QFile file(path);
    ASSERT_TRUE(file.exists()) << path.toStdString();
    switch (how)
    {
    case How::Emptied:
        ASSERT_TRUE(file.resize(0));
        return;
    case How::Cut:
        ASSERT_TRUE(file.resize(role == Role::Table ? file.size() - 7
                                                    : (role == Role::Data ? file.size() - 3 : file.size() / 2)));
        return;
    case How::Deleted:
        ASSERT_TRUE(file.remove());
        return;
    case How::Folder:
        ASSERT_TRUE(file.remove());
        ASSERT_TRUE(QDir().mkdir(path));
        return;
    case How::Fifo:
        ASSERT_TRUE(file.remove());
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return;
    }
}

//! The regular files of the folder by name, with their bytes.
std::map<QString, QByteArray> snapshot(const QString& folder)
{
    std::map<QString, QByteArray> files;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        if (info.isFile())
            files.emplace(info.fileName(), readAll(info.absoluteFilePath()));
    return files;
}

const QString imagesMissing =
    QStringLiteral("Corrupt images: At least one image of the recording is missing. The number of available images is "
                   "reduced to the minimum of %1 from %2 recorded images.");
const QString firstImageMissing =
    QStringLiteral("Corrupt images: The first image of the recording is missing. This can't be repaired.");
const QString streamCut = QStringLiteral("Corrupt stream %1: Only the first %2 of its %3 images are whole.");
const QString streamUnreadable = QStringLiteral("Corrupt stream %1: No image of this stream can be read.");
const QString masksRemoved =
    QStringLiteral("Corrupt masks in stream %1: Repairing this set would remove these masks from the data.");
const QString scalarFieldsRemoved = QStringLiteral(
    "Corrupt scalar fields in stream %1: Repairing this set would remove these scalar fields from the data.");
const QString damagedRead =
    QStringLiteral("The stream %1 is damaged: its frames can't be read before the set is repaired.");
const QString streamAway = QStringLiteral("Stream %1 can't be read: %2. Nothing is repaired while it can't be read.");
const QString imageAway =
    QStringLiteral("Image %1 of stream %2 can't be read: %3. Nothing is repaired while it can't be read.");

//! Which masks and scalar fields of each camera are compared with what was written.
struct Trusted
{
    bool masks[2] = {true, true};
    bool scalarFields[2] = {true, true};
};

//! The message of the RTE::Exception the call throws; empty when it throws none.
QString refusal(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const RTE::Exception& e)
    {
        return e.message();
    }
    return {};
}

class StreamSetDamage : public ::testing::Test
{
protected:
    static constexpr unsigned int images = 4;
    static constexpr qsizetype tableOfThree = 1024 + 3 * 20;

    void SetUp() override
    {
        m_folder = TestSupport::makeTempFolder();
        m_spec.imageCount = images;
        StreamSetFixture::Camera first;
        first.width = 7;
        first.height = 5;
        first.mask = true;
        first.scalarFields = {StreamSetFixture::ScalarField{}};
        StreamSetFixture::Camera second = first;
        second.width = 6;
        second.height = 4;
        second.compressor = QStringLiteral("Zlib");
        m_spec.cameras = {first, second};
    }
    void TearDown() override { C_SetFactory::Instance().ClearCache(); }

    void write() { m_written = StreamSetFixture::write(m_spec, m_folder + QStringLiteral("/Run%1").arg(++m_sets)); }

    std::shared_ptr<I_Set> open() const
    {
        C_SetFactory::Instance().ClearCache();
        return C_SetFactory::Instance().Open(m_written.folder, false);
    }

    QString prefix(Kind kind, std::size_t camera) const
    {
        const StreamSetFixture::CameraStreams& streams = m_written.cameras.at(camera);
        return kind == Kind::Frames ? streams.frames : kind == Kind::Masks ? streams.mask : streams.scalarFields.at(0);
    }

    //! The files of the recording's streams (the index and the set's own files left out).
    std::map<QString, QByteArray> streamFiles() const
    {
        std::map<QString, QByteArray> files = snapshot(m_written.folder);
        std::erase_if(files, [&](const auto& file) {
            return file.first == QFileInfo(m_written.indexFile).fileName() || file.first.startsWith(u"Settings");
        });
        return files;
    }

    //! Pixels, and the trusted masks and scalar fields, of camera `camera` in the plane.
    void expectPlane(const DataObjects::ImageVariant& plane, std::size_t camera, unsigned int image,
                     const Trusted& trusted, const char* way) const
    {
        SCOPED_TRACE(::testing::Message() << way << ", camera " << camera << ", image " << image);
        const StreamSetFixture::Camera& c = m_spec.cameras[camera];
        const unsigned int width = plane.GetWidth();
        ASSERT_GE(width, c.width);
        ASSERT_GE(plane.GetHeight(), c.height);
        const DataObjects::ImageDataVariant& data = plane.GetImageData();
        const auto* pixels = dynamic_cast<const DataObjects::ImageData<unsigned short>*>(&data);
        ASSERT_NE(pixels, nullptr);
        const bool* mask = plane.GetMask().GetRawPointer();
        const DataObjects::ImageData<float>* scalars = nullptr;
        if (trusted.scalarFields[camera])
        {
            ASSERT_TRUE(plane.GetScalarFields().Contains(QStringLiteral("Vorticity")));
            scalars = dynamic_cast<const DataObjects::ImageData<float>*>(
                &plane.GetScalarFields().Get(QStringLiteral("Vorticity"))->GetData());
            ASSERT_NE(scalars, nullptr);
        }
        std::size_t wrong = 0;
        for (unsigned int y = 0; y < c.height; ++y)
            for (unsigned int x = 0; x < c.width; ++x)
            {
                const std::uint64_t i = std::uint64_t(y) * width + x;
                wrong += (*pixels)[i] != StreamSetFixture::pixel(m_spec, camera, image, 0, x, y);
                if (trusted.masks[camera])
                    wrong += mask[i] != StreamSetFixture::maskValid(m_spec, camera, image, 0, x, y);
                if (scalars != nullptr)
                    wrong += (*scalars)[i] != StreamSetFixture::scalar(m_spec, camera, 0, image, 0, x, y);
            }
        EXPECT_EQ(wrong, 0u);
    }

    //! The image through LoadBuffer, load and loadPlane of each camera, all as written.
    void expectImage(const I_Set& set, unsigned int image, const Trusted& trusted) const
    {
        const std::unique_ptr<BufferApi::I_Buffer> buffer = set.LoadBuffer(image);
        ASSERT_EQ(buffer->GetFrameCount(), 2u);
        for (std::size_t camera = 0; camera < 2; ++camera)
        {
            SCOPED_TRACE(::testing::Message() << "LoadBuffer, camera " << camera << ", image " << image);
            const BufferApi::I_Frame& frame = *buffer->GetFrame(static_cast<unsigned int>(camera));
            const int field = frame.GetComponentIndex("TS:Vorticity");
            if (trusted.masks[camera])
            {
                ASSERT_TRUE(frame.HasMask());
            }
            if (trusted.scalarFields[camera])
            {
                ASSERT_GE(field, 0);
            }
            std::size_t wrong = 0;
            for (unsigned int y = 0; y < m_spec.cameras[camera].height; ++y)
                for (unsigned int x = 0; x < m_spec.cameras[camera].width; ++x)
                {
                    wrong +=
                        frame.GetComponentPixel(0, x, y, 0) != StreamSetFixture::pixel(m_spec, camera, image, 0, x, y);
                    if (trusted.masks[camera])
                        wrong += frame.GetMask(x, y, 0) != StreamSetFixture::maskValid(m_spec, camera, image, 0, x, y);
                    if (trusted.scalarFields[camera])
                        wrong += frame.GetComponentPixel(field, x, y, 0) !=
                                 StreamSetFixture::scalar(m_spec, camera, 0, image, 0, x, y);
                }
            EXPECT_EQ(wrong, 0u);
        }
        const std::unique_ptr<DataObjects::Variant> loaded = set.load(image);
        const auto* imageBuffer = dynamic_cast<const DataObjects::ImageBuffer<unsigned short>*>(loaded.get());
        ASSERT_NE(imageBuffer, nullptr);
        ASSERT_EQ(imageBuffer->size(), 2u);
        for (std::size_t camera = 0; camera < 2; ++camera)
        {
            expectPlane(*(*(*imageBuffer)[camera])[0], camera, image, trusted, "load");
            expectPlane(*set.loadPlane(image, static_cast<unsigned int>(camera), 0u), camera, image, trusted,
                        "loadPlane");
        }
    }

    //! The problem text of the kind's stream of the camera, whose table or header is missing.
    QString missingText(Kind kind, std::size_t camera, const QString& reason) const
    {
        const QString stream = prefix(kind, camera);
        const auto frame = static_cast<unsigned int>(camera);
        if (kind != Kind::Frames)
            return QStringLiteral("Missing stream %1: %2. Repairing this set would remove this stream (the %3 of frame "
                                  "%4) with what is left of its files; the images are kept.")
                .arg(stream, reason, kind == Kind::Masks ? QStringLiteral("masks") : QStringLiteral("scalar fields"))
                .arg(frame);
        QStringList with;
        for (std::size_t i = 0; i < m_written.index.size(); ++i)
        {
            const SetApi::ReaderInfo info = m_written.index.readerAt(i);
            if (info.purpose().isAssociatedToFrames() && info.purpose().contains(frame) && info.filePrefix() != stream)
                with << info.filePrefix();
        }
        return QStringLiteral("Missing stream %1: %2. Repairing this set would remove this stream with what is left of "
                              "its files, and frame %3 of every image with it (the streams %4); the images of the "
                              "other frames are kept, the frames behind it move down.")
            .arg(stream, reason)
            .arg(frame)
            .arg(with.join(QStringLiteral(", ")));
    }

    void runDamage(Kind kind, Role role, How how, std::size_t camera);
    void runTable(Kind kind, std::initializer_list<Role> roles, std::size_t camera);
    void runFlips(Kind kind, std::size_t camera);

    QString m_folder;
    int m_sets = 0;
    StreamSetFixture::Spec m_spec;
    StreamSetFixture::Written m_written;
};

void StreamSetDamage::runDamage(Kind kind, Role role, How how, std::size_t camera)
{
    write();
    const QString damaged = prefix(kind, camera);
    damage(m_written.folder + QLatin1Char('/') + damaged + suffix(role), role, how);
    const std::map<QString, QByteArray> before = streamFiles();
    const bool cut = how == How::Cut && role != Role::Header;

    std::shared_ptr<I_Set> set = open();
    auto* streamSet = dynamic_cast<SetApi::Private::StreamSet*>(set.get());
    ASSERT_NE(streamSet, nullptr);
    ASSERT_TRUE(streamSet->IsCorrupt());
    ScriptedDialog dialog;
    if (how == How::Deleted || how == How::Folder || how == How::Fifo)
    {
        // Not there, or no file to read: nothing of it is read, nothing is repaired.
        const QString path = m_written.folder + QLatin1Char('/') + damaged + suffix(role);
        const QString state = how == How::Deleted ? QStringLiteral("is missing") : QStringLiteral("is no regular file");
        QStringList problems;
        if (role == Role::Data)
        {
            const QString reason = QStringLiteral("the frame-data file %1 %2").arg(path, state);
            ASSERT_EQ(set->getSize(), images);
            for (unsigned int image = 0; image < images; ++image)
            {
                EXPECT_EQ(
                    refusal([&] { set->LoadBuffer(image); }),
                    QStringLiteral("Image %1 of the stream %2 can't be read: %3").arg(image).arg(damaged, reason));
                problems << imageAway.arg(image).arg(damaged, reason);
            }
        }
        else
        {
            const QString reason = QStringLiteral("the file %1 %2").arg(path, state);
            ASSERT_EQ(set->getSize(), kind == Kind::Frames ? 0u : images);
            for (unsigned int image = 0; image < set->getSize(); ++image)
                EXPECT_EQ(refusal([&] { set->LoadBuffer(image); }),
                          QStringLiteral("The stream %1 can't be read: %2.").arg(damaged, reason));
            problems << (how == How::Deleted ? missingText(kind, camera, reason) : streamAway.arg(damaged, reason));
        }
        // A missing table or header may be given up; here the user declines.
        const bool asked = how == How::Deleted && role != Role::Data;
        dialog.answer = false;
        EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 2);
        EXPECT_EQ(dialog.calls, (QStringList{QStringLiteral("showProblems: ") + problems.join(QStringLiteral(" | ")),
                                             asked ? QStringLiteral("askForRepair")
                                                   : QStringLiteral("reportNotRepairable: %1").arg(m_written.folder)}));
        set->Close();
        EXPECT_EQ(streamFiles(), before);
        return;
    }
    if (kind == Kind::Frames && !cut)
    {
        // A camera without any frame leaves no image: nothing to read, nothing to repair.
        EXPECT_EQ(set->getSize(), 0u);
        EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 2);
        EXPECT_EQ(dialog.calls, (QStringList{QStringLiteral("showProblems: ") + firstImageMissing +
                                                 QStringLiteral(" | ") + streamUnreadable.arg(damaged),
                                             QStringLiteral("reportNotRepairable: %1").arg(m_written.folder)}));
        EXPECT_EQ(streamFiles(), before);
        return;
    }

    Trusted trusted;
    QString problem;
    if (cut)
    {
        // The images before the cut one are offered and read as written.
        ASSERT_EQ(set->getSize(), images - 1);
        for (unsigned int image = 0; image + 1 < images; ++image)
            expectImage(*set, image, trusted);
        problem = imagesMissing.arg(images - 1).arg(images) + QStringLiteral(" | ") +
                  streamCut.arg(damaged).arg(images - 1).arg(images);
    }
    else
    {
        // Every image is offered, and none read while its masks or values are unknown;
        // the other camera's planes read as written.
        ASSERT_EQ(set->getSize(), images);
        (kind == Kind::Masks ? trusted.masks : trusted.scalarFields)[camera] = false;
        const std::size_t other = 1 - camera;
        for (unsigned int image = 0; image < images; ++image)
        {
            EXPECT_EQ(refusal([&] { set->LoadBuffer(image); }), damagedRead.arg(damaged));
            EXPECT_EQ(refusal([&] { set->load(image); }), damagedRead.arg(damaged));
            EXPECT_EQ(refusal([&] { set->loadPlane(image, static_cast<unsigned int>(camera), 0u); }),
                      damagedRead.arg(damaged));
            expectPlane(*set->loadPlane(image, static_cast<unsigned int>(other), 0u), other, image, trusted,
                        "loadPlane");
        }
        problem = (kind == Kind::Masks ? masksRemoved : scalarFieldsRemoved).arg(damaged);
    }
    EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 1);
    EXPECT_EQ(dialog.calls, (QStringList{QStringLiteral("showProblems: ") + problem, QStringLiteral("askForRepair")}));
    set->Close();

    // Kept: every file of the intact streams, the tables cut to the images all of them hold;
    // gone: the files of a stream removed. Frame data that the emptied table of a removed
    // stream no longer names is not provably that stream's, and stays.
    std::map<QString, QByteArray> expected = before;
    if (cut)
    {
        for (auto& [file, bytes] : expected)
            if (file.endsWith(u"-0.ims"))
                bytes = bytes.left(tableOfThree);
    }
    else
        std::erase_if(expected, [&](const auto& file) {
            return file.first.startsWith(damaged + QLatin1Char('-')) &&
                   !(role == Role::Table && file.first == damaged + suffix(Role::Data));
        });
    EXPECT_EQ(streamFiles(), expected);

    set = open();
    streamSet = dynamic_cast<SetApi::Private::StreamSet*>(set.get());
    ASSERT_NE(streamSet, nullptr);
    EXPECT_FALSE(streamSet->IsCorrupt());
    EXPECT_EQ(streamSet->GetDetailsOfRepair(),
              cut ? QStringLiteral("images cut to 3,")
                  : (kind == Kind::Masks ? QStringLiteral("masks,") : QStringLiteral("scalar fields,")));
    ScriptedDialog again;
    EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, again), 0);
    EXPECT_EQ(again.calls, QStringList());
    ASSERT_EQ(set->getSize(), cut ? images - 1 : images);
    for (unsigned int image = 0; image < set->getSize(); ++image)
        expectImage(*set, image, trusted);
    set->Close();
}

//! Every damage of the roles' files of the kind's stream of the camera.
void StreamSetDamage::runTable(Kind kind, std::initializer_list<Role> roles, std::size_t camera)
{
    for (const Role role : roles)
        for (const How how : {How::Emptied, How::Cut, How::Deleted, How::Folder, How::Fifo})
        {
            SCOPED_TRACE(::testing::Message()
                         << name(kind) << " of camera " << camera << ": " << name(role) << " " << name(how));
            runDamage(kind, role, how, camera);
        }
}

// The first camera's streams are uncompressed, the second one's frames and scalar fields
// compressed.
TEST_F(StreamSetDamage, DamagedFrameStreamsOfTheFirstCamera)
{
    runTable(Kind::Frames, {Role::Table, Role::Data}, 0);
}

TEST_F(StreamSetDamage, DamagedFrameStreamsOfTheSecondCamera)
{
    runTable(Kind::Frames, {Role::Table, Role::Data}, 1);
}

TEST_F(StreamSetDamage, DamagedMaskStreamsOfTheFirstCamera)
{
    runTable(Kind::Masks, {Role::Table, Role::Data}, 0);
}

TEST_F(StreamSetDamage, DamagedMaskStreamsOfTheSecondCamera)
{
    runTable(Kind::Masks, {Role::Table, Role::Data}, 1);
}

TEST_F(StreamSetDamage, DamagedScalarFieldStreamsOfTheFirstCamera)
{
    runTable(Kind::ScalarFields, {Role::Table, Role::Data, Role::Header}, 0);
}

TEST_F(StreamSetDamage, DamagedScalarFieldStreamsOfTheSecondCamera)
{
    runTable(Kind::ScalarFields, {Role::Table, Role::Data, Role::Header}, 1);
}
//! Each bit of the three high bytes of the frame count, width, height and planes of the
//! kind's table header of the camera flipped in turn: every image reads as written or is
//! refused with the reader's text, and nothing asks for more than 1 GB at once. A width or
//! height of another size never reads.
void StreamSetDamage::runFlips(Kind kind, std::size_t camera)
{
    write();
    const QRegularExpression refused(
        QStringLiteral(
            "^(Invalid image index.*|The stream \\S+ is damaged: its frames can't be read before the set "
            "is repaired\\.|Corrupt data for imageIndex \\d+ and frameIndex \\d+ in \\S+|Frame size "
            "exceeds the supported size: \\d+ x \\d+ x \\d+|Detected frame count inconsistency: .*|(Mask|Reader) frame "
            "exceeds destination frame size\\.|Decompression failed\\.?)$"),
        QRegularExpression::DotMatchesEverythingOption);
    struct Field
    {
        const char* name;
        int offset;
        bool sizeOfFrame;
    };
    const Field fields[] = {
        {"frames per image", 8, false}, {"width", 12, true}, {"height", 16, true}, {"planes", 56, false}};
    {
        const QString table = m_written.folder + QLatin1Char('/') + prefix(kind, camera) + suffix(Role::Table);
        const QByteArray pristine = readAll(table);
        for (const Field& field : fields)
            for (int bit = 8; bit < 32; ++bit)
            {
                SCOPED_TRACE(::testing::Message()
                             << name(kind) << " of camera " << camera << ": " << field.name << " bit " << bit);
                QByteArray flipped = pristine;
                flipped[field.offset + bit / 8] = static_cast<char>(flipped[field.offset + bit / 8] ^ (1 << (bit % 8)));
                writeAll(table, flipped);
                AllocationLimit::Guard guard(std::size_t(1) << 30);
                try
                {
                    const std::shared_ptr<I_Set> set = open();
                    for (unsigned int image = 0; image < images; ++image)
                    {
                        QStringList messages;
                        const auto attempt = [&](const std::function<void()>& read) {
                            const QString message = refusal(read);
                            if (!message.isEmpty())
                                messages << message;
                        };
                        attempt([&] { set->LoadBuffer(image); });
                        if (field.sizeOfFrame)
                        {
                            EXPECT_EQ(messages.size(), 1) << "LoadBuffer of image " << image << " was not refused";
                        }
                        attempt([&] { set->load(image); });
                        attempt([&] { set->loadPlane(image, 0u, 0u); });
                        attempt([&] { set->loadPlane(image, 1u, 0u); });
                        for (const QString& message : messages)
                            EXPECT_TRUE(refused.match(message).hasMatch()) << message.toStdString();
                        // A read that is not refused delivers what was written.
                        if (messages.isEmpty())
                            expectImage(*set, image, Trusted());
                    }
                    set->Close();
                }
                catch (const std::bad_alloc&)
                {
                    ADD_FAILURE() << "allocation refused";
                }
                EXPECT_EQ(guard.largestRefused(), 0u);
            }
        writeAll(table, pristine);
    }
}

TEST_F(StreamSetDamage, FlippedFrameHeadersOfTheFirstCamera)
{
    runFlips(Kind::Frames, 0);
}

TEST_F(StreamSetDamage, FlippedFrameHeadersOfTheSecondCamera)
{
    runFlips(Kind::Frames, 1);
}

TEST_F(StreamSetDamage, FlippedMaskHeadersOfTheFirstCamera)
{
    runFlips(Kind::Masks, 0);
}

TEST_F(StreamSetDamage, FlippedMaskHeadersOfTheSecondCamera)
{
    runFlips(Kind::Masks, 1);
}

TEST_F(StreamSetDamage, FlippedScalarFieldHeadersOfTheFirstCamera)
{
    runFlips(Kind::ScalarFields, 0);
}

TEST_F(StreamSetDamage, FlippedScalarFieldHeadersOfTheSecondCamera)
{
    runFlips(Kind::ScalarFields, 1);
}
} // namespace
