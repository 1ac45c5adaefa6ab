// Salvaging attribute streams that a killed recording left without closing item, image
// table and image count: every image ended by a separator is kept, byte for byte as a
// writer that had stopped there and closed would have written it.

#include "AttributeStreamTestSupport.h"

#include "Core/Sets/ReaderWriter/AttributeReader.h"
#include "Core/Sets/ReaderWriter/AttributeStreamSalvage.h"
#include "Core/Sets/ReaderWriter/AttributeWriter.h"

#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/SystemAttributes.h"

#include "support/TestSupport.h"

#include <QDir>

#include <map>
#include <optional>

using namespace AttributeStreamTests;
using SetApi::AttributeWriter;
using SetApi::Private::C_AttributeReader;
using SetApi::Private::SalvageAttributeStream;

namespace
{
//! The images every case starts from; the third one is the image a killed recording was
//! writing when it stopped.
const std::vector<std::vector<Received>> images = {
    {text("Exposure", "10 us"), array('I', "Counts", {1, 2, 3})},
    {},
    {array('D', "Times", {0.5, 1.5}), text("Camera", "Left")},
};

void writeItems(AttributeWriter& writer, const std::vector<Received>& items)
{
    for (const Received& r : items)
    {
        const QString name = QString::fromStdString(r.name);
        if (r.kind == 'T')
            writer.Add(name, QString::fromStdString(r.text));
        else if (r.kind == 'I')
        {
            const std::vector<int> values(r.numbers.begin(), r.numbers.end());
            writer.AddArray(name, values.size(), values.data());
        }
        else
        {
            const std::vector<double> values(r.numbers.begin(), r.numbers.end());
            writer.AddArray(name, values.size(), values.data());
        }
    }
}

class AttributeStreamSalvage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = SetApi::SystemAttributes::Get();
        SetApi::SystemAttributes::Tests::ClearRegistry();
        m_folder = TestSupport::makeTempFolder();
    }
    void TearDown() override
    {
        SetApi::SystemAttributes::Tests::ClearRegistry();
        for (const auto& [name, value] : m_saved)
            SetApi::SystemAttributes::Register(name, value);
    }

    //! The bytes of a stream that holds the first `ended` images, each ended by NextImage,
    //! then (when `withLast`) the items of the next image without its separator; closed.
    QByteArray written(std::size_t ended, bool withLast) const
    {
        const QString prefix = m_folder + QStringLiteral("/written");
        {
            AttributeWriter writer;
            writer.Open(prefix);
            for (std::size_t i = 0; i < ended; ++i)
            {
                writeItems(writer, images[i]);
                writer.NextImage();
            }
            if (withLast)
                writeItems(writer, images[ended]);
        }
        const QByteArray bytes = readAll(prefix + QStringLiteral(".attr"));
        QFile::remove(prefix + QStringLiteral(".attr"));
        return bytes;
    }

    QString m_folder;

private:
    std::map<QString, QString> m_saved;
};

//! Bytes of the stream of images 0 and 1 ended and image 2 begun, up to the closing item.
struct Cut
{
    const char* what;
    std::function<QByteArray(const QByteArray& unclosed, qint64 imageTwo)> bytes;
    std::uint32_t kept; // images ended by a separator that survive
};

TEST_F(AttributeStreamSalvage, KeepsEveryImageEndedBySeparator)
{
    // The stream as a killed recording leaves it: the closed file without its trailer.
    const QByteArray closedAll = written(3, false);
    const QByteArray twoAndBegun = written(2, true);
    const qint64 closingOfTwo = written(2, false).size() - 4 - 3 * 8 - 12;
    const QByteArray unclosed = twoAndBegun.left(twoAndBegun.size() - 4 - 3 * 8 - 12);
    const qint64 imageTwo = closingOfTwo; // image 2 begins where the two-image stream closes

    const std::vector<Cut> cases = {
        {"cut behind the second separator", [](const QByteArray& b, qint64 two) { return b.left(two); }, 2},
        {"cut in the head of the first item of image 2",
         [](const QByteArray& b, qint64 two) { return b.left(two + 5); }, 2},
        {"cut in the name of that item", [](const QByteArray& b, qint64 two) { return b.left(two + 14); }, 2},
        {"cut in its data", [](const QByteArray& b, qint64 two) { return b.left(two + 12 + 5 + 4); }, 2},
        {"whole items of image 2 without its separator", [](const QByteArray& b, qint64) { return b; }, 2},
        {"a separator cut short", [](const QByteArray& b, qint64) { return b + QByteArray("\xff\xff\xff\xff\0\0", 6); },
         2},
        {"an item of unknown type behind the items",
         [](const QByteArray& b, qint64) { return b + Bytes().item(9, "x", "y").bytes; }, 2},
        {"a separator that carries a name",
         [](const QByteArray& b, qint64) { return b + Bytes().item(0xFFFFFFFFu, "x", "").bytes; }, 2},
        {"an attribute item without name",
         [](const QByteArray& b, qint64) { return b + Bytes().item(1, "", "value").separator().bytes; }, 2},
        {"a data length beyond the file",
         [](const QByteArray& b, qint64) { return b + Bytes().u32(1).u32(1).u32(0xFFFFFFF0u).text("n").bytes; }, 2},
        {"the third separator written, the trailer not",
         [](const QByteArray& b, qint64) { return b + Bytes().separator().bytes; }, 3},
        {"the trailer cut in its table",
         [](const QByteArray& b, qint64) { return b + Bytes().separator().closing().u64(1024).u32(7).bytes; }, 3},
    };
    const QByteArray closedTwo = written(2, false);
    const QString prefix = m_folder + QStringLiteral("/killed");
    const QString path = prefix + QStringLiteral(".attr");
    for (const Cut& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeAll(path, c.bytes(unclosed, imageTwo));
        // The reader refuses the stream as it was left.
        EXPECT_THROW(C_AttributeReader().Open(prefix), RTE::VerificationFailed);

        const std::optional<std::uint32_t> kept = SalvageAttributeStream(prefix);
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(*kept, c.kept);
        EXPECT_EQ(readAll(path), c.kept == 3 ? closedAll : closedTwo);

        C_AttributeReader reader;
        reader.Open(prefix);
        ASSERT_TRUE(reader.IsValidVersion());
        for (unsigned int i = 0; i <= c.kept; ++i)
        {
            RecordingSink sink;
            reader.ReadAttributes(i, sink);
            EXPECT_EQ(sink.received, i < c.kept ? images[i] : std::vector<Received>{}) << "image " << i;
        }
    }
}

TEST_F(AttributeStreamSalvage, LeavesTheFileWhenTheScanFails)
{
    const QByteArray unclosedFirst = [&] {
        const QByteArray begun = written(0, true);
        return begun.left(begun.size() - 4 - 8 - 12);
    }();
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"header cut", Bytes().header().bytes.left(600)},
        {"header of version 2", Bytes().header(2).separator().bytes},
        {"no image ended", unclosedFirst},
        {"only the header", Bytes().header().bytes},
        {"a hostile name length in the first item", Bytes().header().u32(1).u32(0xFFFFFFFFu).u32(0).separator().bytes},
    };
    const QString prefix = m_folder + QStringLiteral("/broken");
    const QString path = prefix + QStringLiteral(".attr");
    for (const auto& [what, bytes] : cases)
    {
        SCOPED_TRACE(what);
        writeAll(path, bytes);
        EXPECT_FALSE(SalvageAttributeStream(prefix).has_value());
        EXPECT_EQ(readAll(path), bytes);
        EXPECT_EQ(QDir(m_folder).entryList(QDir::Files), QStringList{QStringLiteral("broken.attr")});
    }
    EXPECT_FALSE(SalvageAttributeStream(m_folder + QStringLiteral("/missing")).has_value());
    // A folder under the stream's name is no stream either.
    ASSERT_TRUE(QDir(m_folder).mkdir(QStringLiteral("folder.attr")));
    EXPECT_FALSE(SalvageAttributeStream(m_folder + QStringLiteral("/folder")).has_value());
}
} // namespace
