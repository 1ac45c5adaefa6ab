// A recording converted into a native set reads back as it read as a stream set: every
// image's frames with their pixels, masks, scalar fields and scales, and its attributes,
// apart from the attributes that each loader stamps with where it loaded the image from.

#include "Core/Sets/FolderTree.h"
#include "Core/Sets/StreamSetFixture.h"

#include "Core/Sets/AdditionalSettings.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/StreamSet.h"
#include "Core/Sets/StreamSetConversion.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

using SetApi::C_SetFactory;
using SetApi::I_Set;

namespace
{
// Each message overwrites the one before, so checking for "Conversion finished" proves that it was
// the final message, not just one of them.
class SilentFeedback : public RTE::I_ActivityFeedback
{
public:
    void reportProgress(double) override {}
    void reportMessage(const QString& message) override { last = message; }
    QString last;
};

//! Removes the attributes a loader stamps: where the image was loaded from and when.
void dropStamps(BufferApi::I_Buffer& buffer)
{
    // The names are collected first and deleted in a second loop, so that no attribute is removed
    // while the first loop still runs over them.
    std::vector<std::string> stamped;
    for (const auto& [name, attribute] : buffer.GetAttributes())
    {
        (void)attribute;
        // rfind with position 0 can match only at the start of the name, so these are prefix
        // tests: "LoadFile" with any ending is dropped. "_Date" and "_Time" must match as a whole.
        if (name.rfind("LoadSet", 0) == 0 || name.rfind("LoadFile", 0) == 0 || name.rfind("_Header_", 0) == 0 ||
            name == "_Date" || name == "_Time")
            stamped.push_back(name);
    }
    for (const std::string& name : stamped)
        buffer.DeleteAttribute(name);
}

//! The native set's loader gives every frame acquisition times; where the recording has
//! none, they are its stamp.
void dropFrameStamps(BufferApi::I_Frame& loaded, const BufferApi::I_Frame& recorded)
{
    // A time that the recording does have is left in place and so takes part in the comparison.
    // Only the loaded frame is changed.
    for (const char* name : {"Acq.Time", "AcqTimeSeries"})
        if (recorded.GetAttribute(name) == nullptr)
            loaded.DeleteAttribute(name);
}

std::vector<std::string> attributeNames(const BufferApi::I_Buffer& buffer)
{
    // A list of names makes a failed comparison readable: it shows which attribute is extra or
    // missing, where comparing whole buffers tells only that they differ.
    std::vector<std::string> names;
    for (const auto& [name, attribute] : buffer.GetAttributes())
    {
        (void)attribute;
        names.push_back(name);
    }
    return names;
}

struct Case
{
    const char* what;
    StreamSetFixture::Spec spec;
};

StreamSetFixture::Spec specOf(std::vector<StreamSetFixture::Camera> cameras, unsigned int images = 3)
{
    StreamSetFixture::Spec spec;
    spec.imageCount = images;
    spec.cameras = std::move(cameras);
    return spec;
}

StreamSetFixture::Camera camera(StreamSetFixture::PixelKind kind, bool mask = false, unsigned int frames = 1)
{
    // Scalar fields, compressor and whatever else is not set here keep the fixture's defaults; a
    // case that needs them changes the returned object.
    StreamSetFixture::Camera c;
    c.kind = kind;
    c.mask = mask;
    c.framesPerImage = frames;
    return c;
}

TEST(StreamSetConversionRoundTrip, NativeSetLoadsTheImagesOfTheStreamSet)
{
    using Kind = StreamSetFixture::PixelKind;
    StreamSetFixture::Camera withFields = camera(Kind::Float);
    withFields.scalarFields = {{QStringLiteral("Vorticity"), Kind::Float},
                               {QStringLiteral("Count"), Kind::U16},
                               {QStringLiteral("Divergence"), Kind::Double}};
    StreamSetFixture::Camera zlib = camera(Kind::U16);
    zlib.compressor = QStringLiteral("Zlib");
    const std::vector<Case> cases = {
        {"8-bit camera", specOf({camera(Kind::U8)})},
        {"two 16-bit cameras with masks", specOf({camera(Kind::U16, true), camera(Kind::U16, true)})},
        {"float camera with scalar fields", specOf({withFields}, 2)},
        {"double camera of two frames per image", specOf({camera(Kind::Double, false, 2)})},
        {"three cameras, one zlib-packed", specOf({camera(Kind::U16), zlib, camera(Kind::U16)}, 2)},
    };
    const QString folder = TestSupport::makeTempFolder();
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const QString path = folder + QStringLiteral("/Rec%1").arg(++n);
        StreamSetFixture::write(c.spec, path);

        // Declared outside the block because the images must outlive the stream set. The
        // conversion puts the native set at the same path, so what the recording held has to be
        // read before it.
        std::vector<std::unique_ptr<BufferApi::I_Buffer>> expected;
        {
            const std::shared_ptr<I_Set> stream = C_SetFactory::Instance().Open(path, false);
            // Makes sure that the expected images really come through the stream-set reader. If a
            // native set were opened here, the test would compare that kind of set with itself.
            ASSERT_NE(dynamic_cast<SetApi::Private::StreamSet*>(stream.get()), nullptr);
            ASSERT_EQ(stream->getSize(), c.spec.imageCount);
            for (unsigned int i = 0; i < stream->getSize(); ++i)
                expected.push_back(stream->LoadBuffer(i));
            // The set is closed, and the pointer released at the end of the block, before the
            // conversion replaces the files at this path.
            stream->Close();
        }

        RTE::ActivityControl control;
        SilentFeedback feedback;
        // Starts out null. The conversion can report a failure through it as well as by throwing,
        // so it is checked after the call.
        std::exception_ptr error;
        SetApi::ConvertStreamSetToNativeSet(path, SetApi::CompressionOptions(), control, feedback, error);
        ASSERT_FALSE(error);
        EXPECT_EQ(feedback.last, QStringLiteral("Conversion finished"));

        const std::shared_ptr<I_Set> native = C_SetFactory::Instance().Open(path, false);
        ASSERT_NE(dynamic_cast<SetApi::C_Set*>(native.get()), nullptr);
        ASSERT_EQ(native->getSize(), expected.size());
        for (unsigned int i = 0; i < expected.size(); ++i)
        {
            const std::unique_ptr<BufferApi::I_Buffer> loaded = native->LoadBuffer(i);
            // Both loaders leave their own stamps, so these are removed on both sides before names
            // or values are compared.
            dropStamps(*loaded);
            dropStamps(*expected[i]);
            EXPECT_EQ(attributeNames(*loaded), attributeNames(*expected[i])) << "image " << i;
            // An ASSERT, because the loop below fetches frames from both images by the same
            // number.
            ASSERT_EQ(loaded->GetFrameCount(), expected[i]->GetFrameCount()) << "image " << i;
            for (unsigned int f = 0; f < loaded->GetFrameCount(); ++f)
            {
                // Must run before the frame comparison and also before the comparison of the whole
                // buffers further down, since a leftover time stamp would make either fail.
                dropFrameStamps(*loaded->GetFrame(f), *expected[i]->GetFrame(f));
                EXPECT_TRUE(*loaded->GetFrame(f) == *expected[i]->GetFrame(f)) << "image " << i << " frame " << f;
            }
            // The sets hand out I_Buffer, while the comparison of whole images is made on
            // C_Buffer. The plain pointers own nothing; the images stay with their unique
            // pointers.
            const auto* a = dynamic_cast<const BufferApi::C_Buffer*>(loaded.get());
            const auto* b = dynamic_cast<const BufferApi::C_Buffer*>(expected[i].get());
            ASSERT_TRUE(a != nullptr && b != nullptr);
            EXPECT_TRUE(*a == *b) << "image " << i;
        }
        native->Close();
        EXPECT_FALSE(SetApi::isStreamSet(path));
    }
}

//! The folder tree without the set's side-settings files, which opening a set writes.
SetTest::Tree treeWithoutSettings(const QString& root)
{
    SetTest::Tree tree = SetTest::folderTree(root);
    // An entry's key is its path, and only the last part is tested, so a settings file is left out
    // at whatever depth it lies. Without this the trees before and after a refused conversion
    // could differ merely because the set was opened.
    std::erase_if(tree, [](const auto& entry) {
        return SetApi::AdditionalSettings::isSettingsFileName(QFileInfo(entry.first).fileName());
    });
    return tree;
}

struct Unreadable
{
    const char* what;
    //! Makes one file of the recording unreadable; returns the stream and why it can't be read.
    std::function<std::pair<QString, QString>(const StreamSetFixture::Written&)> make;
};

// A stream whose file is missing, or there but not to be read now, holds what the converted
// set would lack, and the recording's files would go with the old set: the conversion is
// refused before anything changes, naming the stream and why.
TEST(StreamSetConversionRoundTrip, AStreamSetWithAStreamThatCannotBeReadIsNotConverted)
{
    // Deletes the file and returns the reason expected in the refusal. The check is an EXPECT
    // because an ASSERT can't be used in a function that returns a value.
    const auto remove = [](const QString& name) {
        EXPECT_TRUE(QFile::remove(name)) << name.toStdString();
        return QStringLiteral("the file %1 is missing").arg(name);
    };
    const std::vector<Unreadable> cases = {
        {"frame table of the second camera missing",
         [&](const StreamSetFixture::Written& w) {
             const QString stream = w.cameras.at(1).frames;
             return std::pair{stream, remove(w.folder + QLatin1Char('/') + stream + QStringLiteral("-0.ims"))};
         }},
        {"global attributes missing",
         [&](const StreamSetFixture::Written& w) {
             // The refusal names the stream without its file ending, while the reason holds the
             // full path with ".attr".
             return std::pair{w.globalAttributes,
                              remove(w.folder + QLatin1Char('/') + w.globalAttributes + QStringLiteral(".attr"))};
         }},
        {"frame table of the first camera a folder",
         [&](const StreamSetFixture::Written& w) {
             const QString stream = w.cameras.at(0).frames;
             const QString name = w.folder + QLatin1Char('/') + stream + QStringLiteral("-0.ims");
             // The file has to go first, since a folder can't be made under a name that is taken.
             EXPECT_TRUE(QFile::remove(name));
             EXPECT_TRUE(QDir().mkdir(name));
             return std::pair{stream, QStringLiteral("the file %1 is no regular file").arg(name)};
         }},
    };
    for (const Unreadable& c : cases)
    {
        SCOPED_TRACE(c.what);
        const QString root = TestSupport::makeTempFolder();
        const QString path = root + QStringLiteral("/Rec");
        const StreamSetFixture::Written written = StreamSetFixture::write(
            specOf({camera(StreamSetFixture::PixelKind::U16, true), camera(StreamSetFixture::PixelKind::U16, true)}),
            path);
        const auto [stream, reason] = c.make(written);
        // Taken after the damage, so the removed file or added folder is part of both trees and
        // only changes made by the conversion can show.
        const SetTest::Tree before = treeWithoutSettings(root);

        RTE::ActivityControl control;
        SilentFeedback feedback;
        std::exception_ptr error;
        // Stays empty if nothing is thrown, and the message check below then fails. An exception
        // of another type is not caught here and fails the test by itself.
        QString refused;
        try
        {
            SetApi::ConvertStreamSetToNativeSet(path, SetApi::CompressionOptions(), control, feedback, error);
        }
        catch (const RTE::VerificationFailed& e)
        {
            refused = e.message();
        }
        C_SetFactory::Instance().ClearCache();
        EXPECT_EQ(refused, QStringLiteral("The set '%1' is not converted: the stream %2 can't be read: %3.")
                               .arg(path, stream, reason));
        // The refusal arrives as an exception only; the error parameter stays null.
        EXPECT_FALSE(error);
        EXPECT_EQ(treeWithoutSettings(root), before);
        EXPECT_TRUE(SetApi::isStreamSet(path));
    }
}
TEST(StreamSetConversionRoundTrip, AStreamSetWithADamagedSideFileIsNotConverted)
{
    // A scales or attributes file cut short: a read of the recording refuses it, and a
    // conversion would give images without what it holds and drop the file with the
    // recording. The conversion is refused and nothing changes.
    struct Damaged
    {
        const char* what;
        // Returns the file's name with its ending, relative to the recording's folder; the loop
        // puts the folder in front.
        std::function<QString(const StreamSetFixture::Written&)> file;
    };
    const std::vector<Damaged> cases = {
        {"global attributes",
         [](const StreamSetFixture::Written& w) { return w.globalAttributes + QStringLiteral(".attr"); }},
        {"scales of the first camera",
         [](const StreamSetFixture::Written& w) { return w.cameras.at(0).scales.at(0) + QStringLiteral(".scales"); }},
    };
    for (const Damaged& c : cases)
    {
        SCOPED_TRACE(c.what);
        const QString root = TestSupport::makeTempFolder();
        const QString path = root + QStringLiteral("/Rec");
        const StreamSetFixture::Written written = StreamSetFixture::write(
            specOf({camera(StreamSetFixture::PixelKind::U16, true), camera(StreamSetFixture::PixelKind::U16, true)}),
            path);
        const QString name = written.folder + QLatin1Char('/') + c.file(written);
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        ASSERT_TRUE(file.resize(0));
        // Cutting the file to zero does not move the position, which stands at the old end after
        // readAll. Without the seek the new bytes would land behind a gap.
        ASSERT_TRUE(file.seek(0));
        // Keeps the first half and adds 40 bytes of 0xFF. A file of 101 bytes keeps 50 and ends up
        // with 90; the return value is checked so that a short write can't pass as the intended
        // damage.
        ASSERT_EQ(file.write(bytes.left(bytes.size() / 2) + QByteArray(40, '\xff')), bytes.size() / 2 + 40);
        file.close();
        const SetTest::Tree before = treeWithoutSettings(root);

        RTE::ActivityControl control;
        SilentFeedback feedback;
        std::exception_ptr error;
        QString refused;
        try
        {
            SetApi::ConvertStreamSetToNativeSet(path, SetApi::CompressionOptions(), control, feedback, error);
        }
        catch (const RTE::VerificationFailed& e)
        {
            refused = e.message();
        }
        C_SetFactory::Instance().ClearCache();
        // Only the start of the message and the damaged file's path are fixed here. The reason in
        // between is left open, unlike in the test above, which compares the full text.
        EXPECT_TRUE(refused.startsWith(QStringLiteral("The set '%1' is not converted: ").arg(path)))
            << refused.toStdString();
        EXPECT_TRUE(refused.contains(name)) << refused.toStdString();
        EXPECT_FALSE(error);
        EXPECT_EQ(treeWithoutSettings(root), before);
        EXPECT_TRUE(SetApi::isStreamSet(path));
    }
}
} // namespace
