// Loading and storing of a native set's buffer files: the failure messages, the numbering
// of appended buffers, the names of replaced files, the pack type and plane tables chosen
// per kind of data, the legacy-profile treatment of plot sets, the caches of buffer 0,
// the resizing of single planes, the notifications and the retries after a codec refused
// a block, with the rule that a failed store leaves the file it would have replaced.

#include "Core/Sets/C_Set.h"
#include "SetTestSupport.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/DataObjectSerialization/StoreBufferLibFile.h"
#include "Core/Sets/Tools.h"

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Buffer2File.IM7/Container/Records.h"
#include "Buffer2File.IM7/SampleBuffers.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Compression.h"
#include "Core/Common/Exception.h"
#include "Core/Common/PluginFactory.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/Common/LZ4Compression.h"
#include "Core/Common/ZlibCompression.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/DataObjectToBuffer.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageBufferFromBuffer.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/RGBImageConversion.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using SetApi::C_Set;
using SetApi::I_Set;

//! The message of the exception of type E that the function throws; "(nothing thrown)".
template <typename E, typename F>
std::string thrownMessage(F&& f)
{
    // An empty optional stands for a call that threw nothing. It is turned into readable text so
    // that a comparison with the expected message fails with a clear difference instead of showing
    // an empty string.
    const std::optional<QString> message = TestSupport::thrownMessage<E>(std::forward<F>(f));
    return message ? message->toStdString() : std::string("(nothing thrown)");
}
using Bytes = QByteArray;
using BufferPtr = std::unique_ptr<BufferApi::I_Buffer>;
using ObjectPtr = std::shared_ptr<DataObjects::Variant>;

// ---- Data ----

BufferPtr images(BufferApi::E_DataType type, unsigned int width, unsigned int height, unsigned int depth,
                 unsigned int frames, std::uint32_t seed = 1)
{
    return SampleBuffers::makeImages(type, width, height, depth, frames, seed);
}

// Turns a buffer into a data object for the store paths that take objects. The object behind
// GetImageBuffer is copied through CreateCopy, and the shared pointer becomes the owner of that
// copy, so lambdas can hold it for as long as they need.
ObjectPtr imageObject(const BufferApi::I_Buffer& buffer)
{
    return std::shared_ptr<DataObjects::Variant>(DataObjects::GetImageBuffer(buffer)->CreateCopy());
}

//! Pixel values, sizes, pixel types and masks of two buffers of image frames agree.
void expectSameImages(const BufferApi::I_Buffer& expected, const BufferApi::I_Buffer& actual)
{
    // The frame count comes first because the loop uses one index for both buffers. A failing
    // ASSERT leaves only this helper, not the test that called it, so statements after the call
    // still run.
    ASSERT_EQ(actual.GetFrameCount(), expected.GetFrameCount());
    for (unsigned int f = 0; f < expected.GetFrameCount(); ++f)
    {
        const auto* want = dynamic_cast<const BufferApi::I_FrameImage*>(expected.GetFrame(f));
        // A frame that isn't an image makes the cast null, which the checks below report instead
        // of reading through it. Vector buffers therefore can't be compared with this helper.
        const auto* got = dynamic_cast<const BufferApi::I_FrameImage*>(actual.GetFrame(f));
        ASSERT_NE(want, nullptr);
        ASSERT_NE(got, nullptr) << "frame " << f;
        ASSERT_EQ(got->GetDataType(), want->GetDataType()) << "frame " << f;
        // The sizes must agree before the pixel loops start, since those loops run over the
        // expected sizes and use the same coordinates for the actual frame.
        ASSERT_EQ(got->GetSizeX(), want->GetSizeX());
        ASSERT_EQ(got->GetSizeY(), want->GetSizeY());
        ASSERT_EQ(got->GetSizeZ(), want->GetSizeZ());
        for (unsigned int z = 0; z < want->GetSizeZ(); ++z)
            for (unsigned int y = 0; y < want->GetSizeY(); ++y)
                for (unsigned int x = 0; x < want->GetSizeX(); ++x)
                {
                    // The comparison is exact, without tolerance: storing and loading must give
                    // back the same values, whichever pack type or plane layout the file got.
                    ASSERT_EQ(got->GetPixelDouble(x, y, z), want->GetPixelDouble(x, y, z))
                        << "frame " << f << " at " << x << ", " << y << ", " << z;
                    // A frame without mask has every pixel valid.
                    ASSERT_EQ(!got->HasMask() || got->GetMask(x, y, z), !want->HasMask() || want->GetMask(x, y, z))
                        << "mask of frame " << f << " at " << x << ", " << y << ", " << z;
                }
    }
}

// A file that can't be opened gives an empty array, the same result as an empty file. Callers that
// compare contents see a vanished file as a change of its bytes.
Bytes fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : Bytes();
}

// Decodes the header from the start of the file. The size is checked first because decode gets a
// bare pointer without a length; a file that is absent or too short gives a default-constructed
// header instead.
IM7Container::Header headerOf(const QString& path)
{
    const Bytes bytes = fileBytes(path);
    if (bytes.size() < qsizetype(IM7Container::Header::Size))
        return {};
    return IM7Container::Header::decode(reinterpret_cast<const unsigned char*>(bytes.constData()));
}

//! Every entry of the folder, hidden ones too, sorted by name.
QStringList entries(const QString& folder)
{
    // Hidden and system files are included so that a temporary file left behind by a store would
    // show up in the comparisons. The fixed order by name lets two listings be compared directly.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

//! The text of a global attribute of a buffer.
QString bufferText(const BufferApi::I_Buffer& buffer, const std::string& name)
{
    // The attribute wrapper wants a non-const buffer even for reading. The cast is tolerable here
    // because GetString is the only call made through it.
    return BufferApi::C_BufferAttributes(const_cast<BufferApi::I_Buffer*>(&buffer)).GetString(name);
}

QString objectText(const DataObjects::Attributes& attributes, const std::string& name)
{
    return attributes.attributeValue(name).toString();
}

// ---- A codec that refuses blocks above a size ----

//! Stands in for the codec `Real` under its type: blocks above `limit` bytes are refused
//! for their size, smaller ones go to the real codec.
template <typename Real>
class SizeLimitedCodec : public RTE::I_Compression
{
public:
    // The limit is static because the plugin factory creates codecs through CreateObject, which
    // has no way to pass one in. Each `Real` has its own limit, so LZ4 and zlib can be restricted
    // separately, but two limits for the same codec can't exist side by side.
    static inline unsigned long limit = 0;

    std::string GetPluginName() override { return RTE::CompressionPluginName; }
    // Answers with the type of the real codec, so that it matches the type under which the factory
    // has this class registered.
    std::string GetPluginType() override { return Real::PluginType; }
    std::string GetPluginDescription() override { return "size-limited test codec"; }
    unsigned long GetCompressionSizeLimit(unsigned long size) override
    {
        // A size limit of 0 is how this codec refuses a block. With a limit of 64, a block of 144
        // bytes gets 0, while one of 48 bytes gets the bound of the real codec. A block of exactly
        // `limit` bytes is still accepted.
        return size > limit ? 0 : m_real.GetCompressionSizeLimit(size);
    }
    void SetParameters(RTE::ParameterMap& parameters) override { m_real.SetParameters(parameters); }
    RTE::ParameterMap GetParameters() const override { return m_real.GetParameters(); }
    int Compress(const unsigned char* source, unsigned long size, unsigned char* target,
                 unsigned long& targetSize) override
    {
        // The limit isn't checked again here. The refusal depends on the caller asking
        // GetCompressionSizeLimit before it compresses.
        return m_real.Compress(source, size, target, targetSize);
    }
    int Decompress(const unsigned char* source, unsigned long size, unsigned char* target,
                   unsigned long& targetSize) override
    {
        // Reading has no limit, so data packed earlier can still be unpacked while the restriction
        // is in force.
        return m_real.Decompress(source, size, target, targetSize);
    }
    std::string GetErrorMessage(int code) override { return m_real.GetErrorMessage(code); }

    static std::unique_ptr<RTE::I_Plugin> CreateObject(RTE::I_CreationContext*)
    {
        return std::make_unique<SizeLimitedCodec>();
    }

private:
    Real m_real;
};

//! Registers the size-limited codec under the real codec's type for its lifetime.
template <typename Real>
class LimitedCodec
{
public:
    // Swaps the codec in the factory. The limit is set first, so it is in place before the factory
    // can create a restricted codec. The create function and the description are copied out of the
    // registered entry before that entry is deregistered, because the destructor needs them to put
    // the real codec back.
    explicit LimitedCodec(unsigned long limit)
    {
        SizeLimitedCodec<Real>::limit = limit;
        auto* factory = RTE::C_PluginFactory::GetInstance();
        RTE::C_PluginObject* original = factory->Find(RTE::CompressionPluginName, Real::PluginType);
        m_original = original != nullptr ? original->GetCreateFunction() : nullptr;
        m_description = original != nullptr ? original->GetDescription() : std::string();
        factory->DeregisterPlugin(RTE::CompressionPluginName, Real::PluginType);
        factory->RegisterPlugin(RTE::CompressionPluginName, Real::PluginType, "size-limited test codec",
                                &SizeLimitedCodec<Real>::CreateObject);
    }
    // Removes the restricted codec and registers the real one again. This also happens when a test
    // leaves the scope early through an ASSERT or a `continue`, so later stores and loads don't
    // meet the limit. If no codec was registered before, the type stays unregistered.
    ~LimitedCodec()
    {
        auto* factory = RTE::C_PluginFactory::GetInstance();
        factory->DeregisterPlugin(RTE::CompressionPluginName, Real::PluginType);
        if (m_original != nullptr)
            factory->RegisterPlugin(RTE::CompressionPluginName, Real::PluginType, m_description, m_original);
    }
    // A copy would run the destructor a second time and deregister the codec that the first run
    // had just restored.
    LimitedCodec(const LimitedCodec&) = delete;
    LimitedCodec& operator=(const LimitedCodec&) = delete;

private:
    std::string m_description;
    RTE::PluginCreateFunction m_original = nullptr;
};

// ---- Fixture ----

class NativeSetLoadStore : public ::testing::Test
{
protected:
    // The switch is global, not a property of one set, and the plane resizing test ends with it
    // turned on. Resetting it here also covers a test that stops at a failed ASSERT, so that the
    // next test starts with equal frame sizes required.
    void TearDown() override { SetApi::enableDifferentFrameSizeSupport(false); }

    QString pathOf(const QString& name) const { return m_root + QLatin1Char('/') + name; }

    std::unique_ptr<C_Set> create(const QString& name, I_Set::E_SetType type = I_Set::SET_TYPE_IMAGE) const
    {
        // Several tests write files into the folder of the set right after this call, so they rely
        // on the folder existing once the set is constructed.
        return std::make_unique<C_Set>(pathOf(name), name, type);
    }

    //! Writes buffer files straight into the set's folder (before the set reads it).
    static void put(const C_Set& set, const QString& fileName, const BufferApi::I_Buffer& buffer)
    {
        BufferApi::ExportBuffer(&buffer, set.GetPath() + QLatin1Char('/') + fileName, {});
    }

    //! A set holding B00001, B00002 and B00004 (indices 0, 1 and 3), 4 x 3 words each.
    std::unique_ptr<C_Set> setWithGap() const
    {
        // File numbers are one above the indices, so the hole at B00003 is index 2 and the highest
        // index is 3. Each file has its own seed.
        auto set = create(QStringLiteral("Gap"));
        for (const auto& [name, seed] : {std::pair{"B00001.im7", 1u}, {"B00002.im7", 2u}, {"B00004.im7", 4u}})
            put(*set, QString::fromLatin1(name), *images(BufferApi::DT_WORD, 4, 3, 1, 1, seed));
        return set;
    }

    // googletest constructs a new fixture for each test, so this initializer runs anew each time.
    // Set names have to differ only within one test, which is why the loops below build them from
    // the data of their cases.
    QString m_root = TestSupport::makeTempFolder();
};

// ---- Failures ----

TEST_F(NativeSetLoadStore, FailuresCarryTheirMessages)
{
    auto gap = setWithGap();
    const QString path = gap->GetPath();
    auto empty = create(QStringLiteral("Empty"));
    auto broken = create(QStringLiteral("Broken"));
    {
        // The text is no valid header, so both the structure query and the load fail on it, each
        // with its own words in front of the shared reason "Invalid header.". The inner block
        // closes the file before the set reads it.
        QFile file(broken->GetPath() + QStringLiteral("/B00001.im7"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a buffer file");
    }
    const BufferPtr noFrames(BufferApi::CreateBuffer());
    const BufferPtr words = images(BufferApi::DT_WORD, 4, 3, 1, 1);
    // The title alone has more than 32767 characters, so the limit is exceeded however short the
    // temporary folder's path is.
    const QString longTitle(33000, QLatin1Char('t'));
    // The expected path is built with the naming function of the set itself, for index 9 and the
    // long title, because the message has to quote the complete path that was refused.
    const QString longPath = path + QLatin1Char('/') + C_Set::GetStorageName(false, 9, longTitle, QString());
    const QString gapText = QStringLiteral("Gap (=missing buffer) in the numbering of the set data files: ");
    const QString tooLong =
        QStringLiteral("Can't store buffer: Total path and file name length must not exceed 32767 characters: ");

    // Index 2 lies in the hole, while 4 and 9 lie beyond the highest index 3. The load calls
    // report both situations with the same text and name the expected file, so index 9 goes with
    // B00010.im7. The structure query tells them apart: a gap message for 2, "No buffer found" for
    // 4.
    struct Case
    {
        const char* name;
        std::function<void()> run;
        QString message;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"LoadBuffer in a gap",        [&] { gap->LoadBuffer(2); },         gapText + "buffer 2 (file B00003.im7) doesn't exist in " + path},
        {"LoadBuffer beyond the end",  [&] { gap->LoadBuffer(9); },         gapText + "buffer 9 (file B00010.im7) doesn't exist in " + path},
        {"load in a gap",              [&] { gap->load(2u); },               gapText + "buffer 2 (file B00003.im7) doesn't exist in " + path},
        {"loadPlane beyond the end",   [&] { gap->loadPlane(4u, 0u, 0u); }, gapText + "buffer 4 (file B00005.im7) doesn't exist in " + path},
        {"structure in a gap",         [&] { gap->GetBufferStructureInformation(2); },
                                       "Gap (=missing buffer) in the numbering of the set's buffer-files."},
        {"structure beyond the end",   [&] { gap->GetBufferStructureInformation(4); }, "No buffer found in set " + path},
        {"attributes beyond the end",  [&] { gap->GetAttributes(4); },     "No buffer found in set " + path},
        {"attributes of an empty set", [&] { empty->GetAttributes(0); },
                                       "No buffer found in set " + empty->GetPath()},
        {"structure of a bad file",    [&] { broken->GetBufferStructureInformation(0); },
                                       "Buffer 0 not found in the set: Invalid header."},
        {"load of a bad file",         [&] { broken->load(0u); },
                                       "Buffer 0 can't be read from the file '" + broken->GetPath() +
                                           "/B00001.im7': Invalid header."},
        {"no buffer",                  [&] { gap->StoreBuffer(nullptr, 5); }, "Source buffer is empty."},
        {"no frames",                  [&] { gap->StoreBuffer(noFrames.get(), 5); }, "Source buffer has no frames."},
        {"buffer path too long",       [&] { gap->StoreBufferWithParametersThrows(words.get(), 9, longTitle, {}); },
                                       tooLong + longPath},
        {"object path too long",       [&] { gap->store(*imageObject(*words), 9, longTitle); }, tooLong + longPath},
    };
    // clang-format on
    const QStringList before = entries(path);
    // The folder listing was taken before this loop, and the cases run one after another on the
    // same sets. The checks after the loop therefore cover all refused stores together.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thrownMessage<RTE::Exception>(c.run), c.message.toStdString());
    }
    EXPECT_EQ(entries(path), before) << "nothing written by a refused store";
    // The size counts the three files present. It is not the highest index plus one, which would
    // be 4.
    EXPECT_EQ(gap->getSize(), 3u);
}

TEST_F(NativeSetLoadStore, AFileOfANewerVersionIsAVersionConflict)
{
    auto set = create(QStringLiteral("Newer"));
    put(*set, QStringLiteral("B00001.im7"), *images(BufferApi::DT_WORD, 4, 3, 1, 1));
    // Version words 12.1, marked valid: newer than every reader of this system.
    const QString file = set->GetPath() + QStringLiteral("/B00001.im7");
    // The whole file is read and later written back with only its header changed. The pixel data
    // stay those of a good file, so the version is the only thing a reader can object to.
    Bytes bytes = fileBytes(file);
    IM7Container::Header header = headerOf(file);
    header.headerFlags |= IM7Container::FlagVersion;
    header.versionMajor = 12;
    header.versionMinor = 1;
    // Writes the changed header over the first bytes of the array. The data behind it keep their
    // place, and the length of the file doesn't change.
    header.encode(reinterpret_cast<unsigned char*>(bytes.data()));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    for (const auto& [name, read] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"load", [&] { set->load(0u); }}, {"loadPlane", [&] { set->loadPlane(0u, 0u, 0u); }}})
    {
        SCOPED_TRACE(name);
        // A plain try block is used because the version carried by the exception is checked as
        // well as its type. An exception of another type isn't caught here and is reported by
        // googletest as a failure of the test.
        try
        {
            read();
            ADD_FAILURE() << "no exception";
        }
        catch (const RTE::VersionConflict& conflict)
        {
            EXPECT_EQ(conflict.version(), QVersionNumber(12, 1));
        }
    }
}

// ---- Numbering and names ----

TEST_F(NativeSetLoadStore, AppendingNumbersAfterTheHighestIndex)
{
    // One way of appending together with the matching way of loading. The data object way converts
    // what it loads back into a buffer, so both ways can be checked with expectSameImages.
    struct Way
    {
        const char* name;
        std::function<void(C_Set&, const BufferApi::I_Buffer&)> append;
        std::function<BufferPtr(const C_Set&, unsigned int)> load;
    };
    const std::vector<Way> ways = {
        {"buffers", [](C_Set& set, const BufferApi::I_Buffer& b) { set.AppendBuffer(&b); },
         [](const C_Set& set, unsigned int i) { return set.LoadBuffer(i); }},
        {"data objects", [](C_Set& set, const BufferApi::I_Buffer& b) { set.append(*imageObject(b)); },
         [](const C_Set& set, unsigned int i) { return DataObjects::createBufferFromVariant(*set.load(i)); }},
    };
    for (const Way& way : ways)
    {
        SCOPED_TRACE(way.name);
        // The first letter of the way, "b" or "d", keeps the folders apart: bEmpty and dEmpty,
        // bHoled and dHoled. Without it the second round would find the files of the first.
        const QString prefix = QString::fromLatin1(way.name).left(1);
        auto empty = create(prefix + QStringLiteral("Empty"));
        const BufferPtr first = images(BufferApi::DT_WORD, 5, 4, 1, 2, 7);
        way.append(*empty, *first);
        EXPECT_EQ(entries(empty->GetPath()), QStringList{QStringLiteral("B00001.im7")});
        expectSameImages(*first, *way.load(*empty, 0));

        auto holed = create(prefix + QStringLiteral("Holed"));
        put(*holed, QStringLiteral("B00001.im7"), *images(BufferApi::DT_WORD, 4, 3, 1, 1));
        put(*holed, QStringLiteral("B00005.im7"), *images(BufferApi::DT_WORD, 4, 3, 1, 1));
        const BufferPtr next = images(BufferApi::DT_WORD, 6, 2, 1, 1, 9);
        // The files B00001 and B00005 are indices 0 and 4, so the new buffer gets index 5 and the
        // file B00006. The hole at indices 1 to 3 stays open: appending goes by the highest index,
        // not by the number of files or the first free place.
        way.append(*holed, *next);
        EXPECT_TRUE(QFile::exists(holed->GetPath() + QStringLiteral("/B00006.im7")));
        // Three files exist although the highest index is 5, so the two values can't be mistaken
        // for each other.
        EXPECT_EQ(holed->getSize(), 3u);
        EXPECT_EQ(holed->GetIndexMax(), 5u);
        expectSameImages(*next, *way.load(*holed, 5));
    }
}

TEST_F(NativeSetLoadStore, AStoreOverAnExistingFileKeepsItsName)
{
    struct Way
    {
        const char* name;
        std::function<void(C_Set&, const BufferApi::I_Buffer&)> store;
    };
    const std::vector<Way> ways = {
        {"buffer",
         [](C_Set& set, const BufferApi::I_Buffer& b) {
             // Neither the title "New" nor "vc7" may show up in the file name, because index 2
             // already has a file and that file's name wins.
             set.StoreBufferWithParametersThrows(&b, 2, QStringLiteral("New"), QStringLiteral("vc7"));
         }},
        {"data object",
         [](C_Set& set, const BufferApi::I_Buffer& b) { set.store(*imageObject(b), 2, QStringLiteral("New")); }},
    };
    for (const Way& way : ways)
    {
        SCOPED_TRACE(way.name);
        auto set = create(QString::fromLatin1(way.name).left(1) + QStringLiteral("Named"));
        // File number 3 is index 2, the index both ways store to. The suffix "_Old" makes it
        // visible whether the name was kept or built anew.
        put(*set, QStringLiteral("B00003_Old.im7"), *images(BufferApi::DT_WORD, 4, 3, 1, 1));
        // The replacement differs from the old buffer in width, height and depth, so contents left
        // over from the old file can't pass the comparison.
        const BufferPtr replacement = images(BufferApi::DT_WORD, 7, 5, 2, 1, 3);
        way.store(*set, *replacement);
        EXPECT_EQ(entries(set->GetPath()), QStringList{QStringLiteral("B00003_Old.im7")});
        expectSameImages(*replacement, *set->LoadBuffer(2));
        // Besides the folder, the map of the set must still give the old name for the index, or
        // later calls would look for a file that isn't there.
        EXPECT_EQ(set->filenameFor(2), QStringLiteral("B00003_Old.im7"));
    }
}

// ---- Settings per kind of data ----

TEST_F(NativeSetLoadStore, PackTypeAndPlaneTablesFollowTheKindOfData)
{
    // Integer settings: zlib (2), whole; floating-point settings: unpacked, plane by plane.
    auto set = create(QStringLiteral("Kinds"));
    // The settings for integer and floating-point data are made different in both pack type and
    // plane layout. The header of a stored file then shows which of the two groups was applied.
    ASSERT_TRUE(set->SetPackTypeWord(BufferApi::BUFFER_PACK_ZLIB));
    ASSERT_TRUE(set->SetPackTypeFloat(BufferApi::BUFFER_PACK_NONE));
    ASSERT_TRUE(set->EnablePlaneWiseIM7StorageForFloat());

    const auto rgbObject = [] {
        const BufferPtr rgb = images(BufferApi::DT_RGB, 4, 3, 1, 1);
        return ObjectPtr(
            std::make_shared<DataObjects::RGBImageBuffer>(DataObjects::createRGBImageBufferFromBuffer(*rgb)));
    };
    const auto vectorBuffer = [] { return SampleBuffers::makeVectors(false, 1, false, 1, 8, false); };
    const auto vectorObject = [&] {
        return ObjectPtr(
            DataObjects::createVectorBufferFromBuffer(std::shared_ptr<BufferApi::I_Buffer>(vectorBuffer())));
    };
    const auto imageBuffer = [](BufferApi::E_DataType type) { return images(type, 4, 3, 2, 1); };
    const auto storeBuffer = [&](BufferPtr buffer) {
        // The unique pointer is turned into a shared one because std::function accepts only
        // copyable callables. The captured pointer also keeps the buffer alive until its case
        // runs, long after the table was built.
        return [&set, b = std::shared_ptr(std::move(buffer))](unsigned int i) { set->StoreBuffer(b.get(), i); };
    };
    const auto storeObject = [&](ObjectPtr object) {
        // The object is captured by value, as a shared pointer, so it outlives the temporary it
        // was created from. The set is captured by reference and has to exist until the loop below
        // is done.
        return [&set, object](unsigned int i) { set->store(*object, i); };
    };

    struct Case
    {
        const char* name;
        std::function<void(unsigned int)> store;
        // The same pixels can fall under different settings depending on how they are stored. As a
        // buffer, only 16-bit words take the integer settings; as a data object, u8, u16, int and
        // RGB images all do. Float, double and vector data take the floating-point settings both
        // ways.
        bool integerSettings;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"u16 buffer",    storeBuffer(imageBuffer(BufferApi::DT_WORD)),   true},
        {"u8 buffer",     storeBuffer(imageBuffer(BufferApi::DT_BYTE)),   false},
        {"int buffer",    storeBuffer(imageBuffer(BufferApi::DT_INT32)),  false},
        {"float buffer",  storeBuffer(imageBuffer(BufferApi::DT_FLOAT)),  false},
        {"double buffer", storeBuffer(imageBuffer(BufferApi::DT_DOUBLE)), false},
        {"RGB buffer",    storeBuffer(images(BufferApi::DT_RGB, 4, 3, 1, 1)), false},
        {"vector buffer", storeBuffer(vectorBuffer()),                     false},
        {"u8 object",     storeObject(imageObject(*imageBuffer(BufferApi::DT_BYTE))),   true},
        {"u16 object",    storeObject(imageObject(*imageBuffer(BufferApi::DT_WORD))),   true},
        {"int object",    storeObject(imageObject(*imageBuffer(BufferApi::DT_INT32))),  true},
        {"float object",  storeObject(imageObject(*imageBuffer(BufferApi::DT_FLOAT))),  false},
        {"double object", storeObject(imageObject(*imageBuffer(BufferApi::DT_DOUBLE))), false},
        {"RGB object",    storeObject(rgbObject()),                                      true},
        {"vector object", storeObject(vectorObject()),                                   false},
    };
    // clang-format on
    for (unsigned int i = 0; i < cases.size(); ++i)
    {
        // The position in the table is also the index in the set, so each case writes a file of
        // its own and doesn't replace that of another.
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        c.store(i);
        unsigned int found = i;
        QString path;
        // The path is asked from the set, so the test needs to know neither the name nor the
        // extension chosen for the kind of data. `found` is passed in as the starting index and
        // must come back unchanged; otherwise the header of a different file would be checked.
        ASSERT_TRUE(set->GetNext(found, path));
        ASSERT_EQ(found, i);
        const IM7Container::Header header = headerOf(path);
        // Either 2 and no plane table, or 0 with a plane table. A mixture, such as pack type 2
        // with plane tables, would mean that the two settings were taken from different groups.
        EXPECT_EQ(header.packType, c.integerSettings ? 2 : 0);
        EXPECT_EQ(header.fileType, c.integerSettings ? 0 : 1) << "plane table";
        EXPECT_EQ(set->GetBufferStructureInformation(i).frameCount, 1u) << "the file reads back";
    }
}

// ---- Reading ----

TEST_F(NativeSetLoadStore, PlotSetsReadTheirFilesAsLegacyProfiles)
{
    // One frame of 4 x 3 words without plot attributes: a plot set reads its rows as three
    // profiles of one row; any other set reads the frame as it is.
    struct Case
    {
        // The same file contents are read through both set types, so the difference in frame count
        // and height comes from the type alone: 3 frames of height 1 against 1 frame of height 3.
        I_Set::E_SetType type;
        unsigned int frames;
        unsigned int height;
        const char* typeIdentifier;
    };
    for (const Case& c : {Case{I_Set::SET_TYPE_PLOT, 3, 1, "SET_TYPE_ID_PLOT"},
                          Case{I_Set::E_SetType(0x1400), 1, 3, "SET_TYPE_ID_RECORDING"}})
    {
        SCOPED_TRACE(c.typeIdentifier);
        // The number of the set type goes into the name, so each type gets its own folder.
        auto set = create(QStringLiteral("Plot%1").arg(int(c.type)), c.type);
        put(*set, QStringLiteral("B00001.im7"), *images(BufferApi::DT_WORD, 4, 3, 1, 1));
        const BufferPtr buffer = set->LoadBuffer(0);
        ASSERT_EQ(buffer->GetFrameCount(), c.frames);
        EXPECT_EQ(buffer->GetFrame(0)->GetSizeY(), c.height);
        EXPECT_EQ(bufferText(*buffer, "LoadSet"), set->GetPath());
        // The attribute counts from 1 like the file numbers, while LoadBuffer counts from 0: index
        // 0 is reported as "1".
        EXPECT_EQ(bufferText(*buffer, "LoadSetIndex"), QStringLiteral("1"));
        EXPECT_EQ(bufferText(*buffer, "LoadSetType"), QString::fromLatin1(c.typeIdentifier));
    }
}

TEST_F(NativeSetLoadStore, AttributesInAGapComeFromTheNextBuffer)
{
    auto set = setWithGap();
    // Index 2 is the hole, so the attributes are those of index 3, whose one-based number is 4.
    // The result is the same as for asking index 3 directly. This differs from
    // GetBufferStructureInformation, which throws for the same hole.
    const DataObjects::GlobalAndFrameAttributes attributes = set->GetAttributes(2);
    EXPECT_EQ(objectText(attributes.globalAttributes, "LoadSetIndex"), QStringLiteral("4"));
    EXPECT_EQ(objectText(attributes.globalAttributes, "LoadSet"), set->GetPath());
    EXPECT_EQ(objectText(attributes.globalAttributes, "LoadSetType"), QStringLiteral("SET_TYPE_ID_IMAGE"));
    EXPECT_EQ(attributes.frameAttributes.size(), 1u);
    EXPECT_EQ(objectText(set->GetAttributes(3).globalAttributes, "LoadSetIndex"), QStringLiteral("4"));
}

TEST_F(NativeSetLoadStore, TheFirstBufferIsDescribedFromItsCachesUntilItIsStoredAgain)
{
    struct Way
    {
        const char* name;
        std::function<void(C_Set&, const BufferApi::I_Buffer&, unsigned int)> store;
    };
    const std::vector<Way> ways = {
        {"buffer", [](C_Set& set, const BufferApi::I_Buffer& b, unsigned int i) { set.StoreBuffer(&b, i); }},
        {"data object",
         [](C_Set& set, const BufferApi::I_Buffer& b, unsigned int i) { set.store(*imageObject(b), i); }},
    };
    for (const Way& way : ways)
    {
        SCOPED_TRACE(way.name);
        auto set = create(QString::fromLatin1(way.name).left(1) + QStringLiteral("Cached"));
        auto first = images(BufferApi::DT_WORD, 4, 3, 1, 2);
        BufferApi::C_BufferAttributes(first.get()).SetString("Generation", QStringLiteral("old"));
        way.store(*set, *first, 0);
        way.store(*set, *first, 1);
        // These two queries do more than check the stored buffer: they make sure the caches for
        // index 0 are filled before the files are taken away.
        ASSERT_EQ(set->GetBufferStructureInformation(0).width, 4u);
        ASSERT_EQ(objectText(set->GetAttributes(0).globalAttributes, "Generation"), QStringLiteral("old"));

        // With the files gone the caches answer for index 0 and nothing answers for 1.
        const QString file0 = set->GetPath() + QLatin1Char('/') + set->filenameFor(0);
        const QString file1 = set->GetPath() + QLatin1Char('/') + set->filenameFor(1);
        // The bytes are kept so that the file can be put back after the cache checks. The names
        // have to be asked and the file read before the removal.
        const Bytes saved = fileBytes(file0);
        ASSERT_TRUE(QFile::remove(file0));
        ASSERT_TRUE(QFile::remove(file1));
        const DataObjects::BufferStructureInformation cached = set->GetBufferStructureInformation(0);
        EXPECT_EQ(cached.width, 4u);
        EXPECT_EQ(cached.frameCount, 2u);
        EXPECT_EQ(objectText(set->GetAttributes(0).globalAttributes, "Generation"), QStringLiteral("old"));
        // The error is about opening the file, not about a gap: the set still lists index 1 but
        // has nothing cached for it. This shows that the answers for index 0 above didn't come
        // from the disk.
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { set->GetBufferStructureInformation(1); }),
                  "Buffer 1 not found in the set: Can't open file.");
        {
            // The old file is put back under its old name, so the store below replaces an existing
            // file and doesn't fill an empty place. The block closes the file before that store
            // begins.
            QFile restore(file0);
            ASSERT_TRUE(restore.open(QIODevice::WriteOnly));
            restore.write(saved);
        }

        // Storing index 0 again: both describe the new buffer.
        auto second = images(BufferApi::DT_WORD, 9, 2, 1, 3);
        BufferApi::C_BufferAttributes(second.get()).SetString("Generation", QStringLiteral("new"));
        way.store(*set, *second, 0);
        const DataObjects::BufferStructureInformation fresh = set->GetBufferStructureInformation(0);
        EXPECT_EQ(fresh.width, 9u);
        EXPECT_EQ(fresh.height, 2u);
        EXPECT_EQ(fresh.frameCount, 3u);
        const DataObjects::GlobalAndFrameAttributes attributes = set->GetAttributes(0);
        EXPECT_EQ(objectText(attributes.globalAttributes, "Generation"), QStringLiteral("new"));
        EXPECT_EQ(attributes.frameAttributes.size(), 3u);
    }
}

TEST_F(NativeSetLoadStore, APlaneOfASmallerFrameIsResizedUnlessFrameSizesMayDiffer)
{
    // Frame 0 of 6 x 4 pixels, frame 1 of 3 x 2: written with different frame sizes allowed.
    std::vector<DataObjects::ImageVolume<float>> volumes;
    // Both volumes have one plane and a mask that is valid throughout. Their different fill
    // values, 1.5 and 2.5, show which frame a loaded pixel came from.
    volumes.emplace_back(DataObjects::ImageVolume<float>::Size(6, 4, 1), 1.5f, true);
    volumes.emplace_back(DataObjects::ImageVolume<float>::Size(3, 2, 1), 2.5f, true);
    const DataObjects::ImageBuffer<float> object(std::move(volumes), DataObjects::AttributesContainer());
    auto set = create(QStringLiteral("Sizes"));
    SetApi::enableDifferentFrameSizeSupport(true);
    set->store(object, 0u);

    struct Case
    {
        bool differentSizes;
        unsigned int width;
        unsigned int height;
    };
    // One stored file serves both cases, since the switch is read at loading time too. Without
    // different sizes, frame 1 is brought to the 6 x 4 pixels of frame 0; with them it keeps its
    // own 3 x 2.
    for (const Case& c : {Case{false, 6, 4}, Case{true, 3, 2}})
    {
        SCOPED_TRACE(c.differentSizes);
        SetApi::enableDifferentFrameSizeSupport(c.differentSizes);
        const std::unique_ptr<DataObjects::ImageVariant> plane = set->loadPlane(0u, 1u, 0u);
        ASSERT_NE(plane, nullptr);
        ASSERT_EQ(plane->GetWidth(), c.width);
        ASSERT_EQ(plane->GetHeight(), c.height);
        // The cast to a reference throws if the plane isn't a float image, so a wrong pixel type
        // ends the test instead of giving a null pointer.
        const auto& pixels = dynamic_cast<const DataObjects::Image<float>&>(*plane);
        for (unsigned int y = 0; y < c.height; ++y)
            for (unsigned int x = 0; x < c.width; ++x)
            {
                // The small frame keeps its place at the origin, and the pixels added around it
                // are zero and masked out. For the 6 x 4 result, pixel (2, 1) is 2.5 and valid,
                // while (3, 1) is 0 and invalid. In the 3 x 2 case all pixels count as inside.
                const bool inside = x < 3 && y < 2;
                EXPECT_EQ(pixels.GetPixel(x, y), inside ? 2.5f : 0.0f) << x << ", " << y;
                EXPECT_EQ(pixels.IsMaskValid(x, y), inside) << x << ", " << y;
            }
        EXPECT_EQ(objectText(plane->GetAttributes(), "LoadSetIndex"), QStringLiteral("1"));
    }
}

// ---- Notifications ----

TEST_F(NativeSetLoadStore, AStoreTellsTheFactoryAfterTheMapKnowsTheFile)
{
    auto set = create(QStringLiteral("Told"));
    std::vector<std::string> heard;
    SetApi::C_SetFactory& factory = SetApi::C_SetFactory::Instance();
    const QString path = set->GetPath();
    // The factory is a singleton that outlives this test, while the slots refer to local
    // variables. Destroying `context` cuts both connections. It is declared after `heard`, `path`
    // and `set`, so it goes first when the test ends.
    QObject context;
    QObject::connect(&factory, &SetApi::C_SetFactory::SetStoredNewData, &context,
                     [&](const QString& setPath, int index) {
                         // The signals of the factory cover all sets, so those with another path
                         // are ignored.
                         if (setPath != path)
                             return;
                         // A listener reads what was just stored.
                         const BufferPtr loaded = set->LoadBuffer(unsigned(index));
                         // The frame count comes from a buffer loaded inside the slot. The entry
                         // can only be made if the map and the file were already up to date when
                         // the signal was sent.
                         heard.push_back("stored " + std::to_string(index) + " with " +
                                         std::to_string(loaded->GetFrameCount()) + " frames");
                     });
    QObject::connect(&factory, &SetApi::C_SetFactory::SetDataOrSizeChanged, &context, [&](const QString& setPath) {
        if (setPath == path)
            heard.push_back("changed");
    });

    const BufferPtr buffer = images(BufferApi::DT_WORD, 4, 3, 1, 2);
    // Index 3 goes into an empty set first and index 0 after it, so the index in the signal is
    // shown to be the index stored to and not a running count.
    set->StoreBuffer(buffer.get(), 3);
    set->store(*imageObject(*buffer), 0u);
    // A refused store must stay silent: the list compared below holds just the entries of the two
    // successful stores.
    EXPECT_THROW(set->store(SetTests::NoVariant(), 1u), RTE::VerificationFailed);
    EXPECT_EQ(heard,
              (std::vector<std::string>{"stored 3 with 2 frames", "changed", "stored 0 with 2 frames", "changed"}));
}
// ---- Retries after a codec refusal, and failed stores ----

//! What a set shows of its buffer 0: the file's bytes, the folder, the map and the caches.
struct FirstBufferState
{
    // Taken before and after a store that must fail. Two equal states mean that neither the file
    // on disk nor what the set remembers of it has changed.
    Bytes bytes;
    QStringList folder;
    QString mapName;
    unsigned int size = 0;
    unsigned int width = 0;
    QString generation;

    static FirstBufferState of(const C_Set& set)
    {
        FirstBufferState state;
        // The name is fixed on purpose. If a store removed or renamed the file, the bytes read
        // here would be empty and the states would differ.
        state.bytes = fileBytes(set.GetPath() + QStringLiteral("/B00001_Old.im7"));
        state.folder = entries(set.GetPath());
        state.mapName = set.filenameFor(0);
        state.size = set.getSize();
        // Width and generation are asked through the set, whose caches setWithOldBuffer has
        // filled. A cache dropped or overwritten by the failed store would show here even when the
        // file itself is intact.
        state.width = set.GetBufferStructureInformation(0).width;
        state.generation = objectText(set.GetAttributes(0).globalAttributes, "Generation");
        return state;
    }
    friend bool operator==(const FirstBufferState&, const FirstBufferState&) = default;
    // googletest finds this function by its name and argument type and uses it in failure
    // messages. It prints the number of bytes, not the bytes, so two states can look alike in the
    // message and still differ in the contents of the file.
    friend void PrintTo(const FirstBufferState& state, std::ostream* out)
    {
        *out << state.bytes.size() << " bytes, folder " << state.folder.join(QLatin1Char(' ')).toStdString() << ", map "
             << state.mapName.toStdString() << ", size " << state.size << ", cached width " << state.width
             << ", generation " << state.generation.toStdString();
    }
};

//! A set whose buffer 0 is B00001_Old.im7 (4 x 3 words), its caches filled.
std::unique_ptr<C_Set> setWithOldBuffer(std::unique_ptr<C_Set> set)
{
    auto old = images(BufferApi::DT_WORD, 4, 3, 1, 1, 11);
    BufferApi::C_BufferAttributes(old.get()).SetString("Generation", QStringLiteral("old"));
    // Exported straight into the folder, before the set is asked for anything. The suffix "_Old"
    // lets the tests see whether a later store kept the name.
    BufferApi::ExportBuffer(old.get(), set->GetPath() + QStringLiteral("/B00001_Old.im7"), {});
    // The results are dropped on purpose; the two calls are made to fill the caches, so a failed
    // store has something that it could wrongly change.
    set->GetBufferStructureInformation(0);
    set->GetAttributes(0);
    return set;
}

//! A float buffer whose blocks are 4 x 3 x 4 bytes = 48 bytes per plane.
BufferPtr floats(unsigned int depth, unsigned int frames, bool mask)
{
    BufferPtr buffer = images(BufferApi::DT_FLOAT, 4, 3, depth, frames, 5);
    // Only frame 0 gets a mask. Its planes hold 4 x 3 = 12 bytes and are packed with zlib even
    // when the pixels are stored unpacked, which is how a store without pixel compression can
    // still be refused.
    if (mask)
        SampleBuffers::setMask(buffer->GetFrame(0), 2);
    BufferApi::C_BufferAttributes(buffer.get()).SetString("Generation", QStringLiteral("new"));
    return buffer;
}

TEST_F(NativeSetLoadStore, ABufferStoreRetriesOnceAfterACodecRefusal)
{
    // Pack type 20 goes through LZ4. Three planes make a block of 144 bytes: a limit of 64 refuses
    // it, and the retry with plane tables needs only 48 at a time. With a limit of 16 that retry
    // fails too, and the store gives up. Two frames of one plane make 96 bytes and go unpacked at
    // once. If plane tables were already on, the one retry is unpacked and keeps them.
    struct Case
    {
        const char* name;
        unsigned int depth;
        unsigned int frames;
        bool mask;
        int packType;            //!< of floating-point data
        bool planeWise;          //!< for floating-point data
        unsigned long lz4Limit;  //!< largest block LZ4 takes
        unsigned long zlibLimit; //!< largest block zlib takes
        bool stored;
        int storedPackType;
        int storedFileType; //!< 1: plane table
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"3 planes: plane tables",        3, 1, false, 20, false, 64, 1u << 30, true,  20, 1},
        {"1 plane: unpacked",             1, 2, false, 20, false, 64, 1u << 30, true,  0,  0},
        {"3 planes, planes refused too",  3, 1, false, 20, false, 16, 1u << 30, false, 0,  0},
        {"plane tables already: unpacked",3, 1, false, 20, true,  16, 1u << 30, true,  0,  1},
        {"unpacked already",              1, 1, true,  0,  true,  0,  0,        false, 0,  0},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Depth, limit and layout together give each case its own folder. The layout is needed:
        // two cases share depth 3 and limit 16 and differ only in whether plane tables were on.
        auto set =
            setWithOldBuffer(create(QStringLiteral("Retry%1%2%3").arg(c.depth).arg(c.lz4Limit).arg(c.planeWise)));
        set->SetPackTypeFloat(BufferApi::BufferPackType_t(c.packType));
        if (c.planeWise)
            set->EnablePlaneWiseIM7StorageForFloat();
        // Taken while the real codecs are registered and before the store, so it describes the
        // untouched old buffer.
        const FirstBufferState before = FirstBufferState::of(*set);
        const BufferPtr buffer = floats(c.depth, c.frames, c.mask);
        {
            // The restricted codecs live only in this block. The checks after it run with the real
            // codecs again, so the stored file is read the way any other reader would read it.
            LimitedCodec<RTE::C_LZ4> lz4(c.lz4Limit);
            LimitedCodec<RTE::C_Zlib> zlib(c.zlibLimit);
            if (!c.stored)
            {
                EXPECT_THROW(set->StoreBuffer(buffer.get(), 0), RTE::DataSizeTooLargeForCompression);
                EXPECT_EQ(FirstBufferState::of(*set), before)
                    << "the old buffer, its name, the map and the caches stay";
                continue;
            }
            set->StoreBuffer(buffer.get(), 0);
        }
        const QString file = set->GetPath() + QStringLiteral("/B00001_Old.im7");
        // The header shows which attempt succeeded: pack type 20 with a plane table for the second
        // layout, pack type 0 for the unpacked one.
        EXPECT_EQ(headerOf(file).packType, c.storedPackType);
        EXPECT_EQ(headerOf(file).fileType, c.storedFileType);
        EXPECT_EQ(entries(set->GetPath()), QStringList{QStringLiteral("B00001_Old.im7")});
        expectSameImages(*buffer, *set->LoadBuffer(0));
        // The cache for index 0 was filled with "old" before the store, so "new" shows that a
        // store that needed a retry refreshes it as well.
        EXPECT_EQ(objectText(set->GetAttributes(0).globalAttributes, "Generation"), QStringLiteral("new"));
    }
}

TEST_F(NativeSetLoadStore, AnObjectStoreRetriesPlaneWiseThenUnpacked)
{
    // Unlike a buffer store, an object store can retry twice. With a limit of 16, the 144 bytes of
    // all planes are refused, then the 48 of a single plane, and the third attempt writes unpacked
    // but keeps the plane table. In the last case the pixels end up unpacked, yet the 12-byte mask
    // plane still goes through zlib, whose limit is 0, so the store fails.
    struct Case
    {
        const char* name;
        unsigned int depth;
        unsigned int frames;
        bool mask;
        unsigned long lz4Limit;
        unsigned long zlibLimit;
        bool stored;
        int storedPackType;
        int storedFileType;
        std::string failure;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"planes taken",                 3, 1, false, 64, 1u << 30, true,  20, 1, ""},
        {"planes refused: unpacked",     3, 1, false, 16, 1u << 30, true,  0,  1, ""},
        {"1 plane: unpacked",            1, 2, false, 64, 1u << 30, true,  0,  0, ""},
        {"mask planes refused unpacked", 3, 1, true,  16, 0,        false, 0,  0,
         "Can't store data object of type ImageBufferVariant: Can't write compressed mask plane: Can't compress data "
         "block of size 12 byte with compression type Zlib (2)"},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The mask flag is part of the name because two cases share depth 3 and limit 16 and
        // differ in the mask.
        auto set = setWithOldBuffer(create(QStringLiteral("Retry%1%2%3").arg(c.depth).arg(c.lz4Limit).arg(c.mask)));
        const FirstBufferState before = FirstBufferState::of(*set);
        const BufferPtr buffer = floats(c.depth, c.frames, c.mask);
        const ObjectPtr object = imageObject(*buffer);
        {
            LimitedCodec<RTE::C_LZ4> lz4(c.lz4Limit);
            LimitedCodec<RTE::C_Zlib> zlib(c.zlibLimit);
            if (!c.stored)
            {
                // A refusal reaches the caller of an object store as VerificationFailed with a
                // message that names the failing block, whereas StoreBuffer lets
                // DataSizeTooLargeForCompression through. Callers that handle both have to expect
                // both types.
                EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { set->store(*object, 0u); }), c.failure);
                EXPECT_EQ(FirstBufferState::of(*set), before)
                    << "the old buffer, its name, the map and the caches stay";
                continue;
            }
            set->store(*object, 0u);
        }
        const QString file = set->GetPath() + QStringLiteral("/B00001_Old.im7");
        EXPECT_EQ(headerOf(file).packType, c.storedPackType);
        EXPECT_EQ(headerOf(file).fileType, c.storedFileType);
        EXPECT_EQ(entries(set->GetPath()), QStringList{QStringLiteral("B00001_Old.im7")});
        // Read back as a data object and converted, so this round trip covers the object path in
        // both directions.
        expectSameImages(*buffer, *DataObjects::createBufferFromVariant(*set->load(0u)));
        EXPECT_EQ(objectText(set->GetAttributes(0).globalAttributes, "Generation"), QStringLiteral("new"));
    }
}

TEST_F(NativeSetLoadStore, AStoreOfDataNoFileCanHoldLeavesTheOldBuffer)
{
    // IM7 has no code for unsigned 32-bit pixels: both writers refuse them.
    const BufferPtr wide = images(BufferApi::DT_UINT32, 4, 3, 1, 1);
    // The same kind of pixels as in `wide`, given as an object, so that the buffer writer and the
    // object writer are both exercised against the same old file.
    const DataObjects::ImageBuffer<unsigned int> wideObject(4, 3, 1, 1, 7u, true);
    auto set = setWithOldBuffer(create(QStringLiteral("Wide")));
    const FirstBufferState before = FirstBufferState::of(*set);

    EXPECT_THROW(set->StoreBuffer(wide.get(), 0), RTE::Exception);
    EXPECT_EQ(FirstBufferState::of(*set), before);
    // The object writer already fails at the header, before any pixels. The old file must survive
    // this as well, so the state is compared again after each of the two attempts.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { set->store(wideObject, 0u); }),
              "Can't store data object of type ImageBufferVariant: Can't store the header.");
    EXPECT_EQ(FirstBufferState::of(*set), before);
    // The state above takes its generation from the attributes the set has cached. This load goes
    // through the file itself and shows that it is still a readable buffer with the old contents.
    EXPECT_EQ(objectText(set->load(0u)->getAllAttributes().globalAttributes, "Generation"), QStringLiteral("old"));
}
} // namespace
