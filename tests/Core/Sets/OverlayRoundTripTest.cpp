// Overlay records through IM7 files: records built from random values (reals of every
// size, single-precision radii, colours with the top bit set, names beyond Latin-1, texts
// with line feeds) are written onto buffer-global and frame attributes and must come back
// from the file character for character, whichever writer wrote the file and whichever
// reader reads it: ExportBuffer and ImportBuffer (a buffer's attributes), StoreBufferLibFile
// and LoadBufferLibFile (an image buffer's attributes), and StoreBufferLibFile's file read
// by ImportBuffer.

#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"
#include "Core/Sets/DataObjectSerialization/StoreBufferLibFile.h"

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Buffer2File.IM7/SampleBuffers.h"

#include "Core/Buffer/Buffer.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/ImageBufferFromBuffer.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/OverlayRecords.h"
#include "Core/DataObjects/Variant.h"

#include "support/TestSupport.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using BufferPtr = std::unique_ptr<BufferApi::I_Buffer>;

const std::string overlay = "Overlay";

//! Appends one record of every kind, built from values drawn from the seed, to the store.
void addRandomRecords(DataObjects::Attributes& attributes, std::uint32_t seed)
{
    std::mt19937 random(seed);
    // Reals over many decades and both signs, so that every notation of the records shows.
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-7, 8);
    const auto real = [&] { return mantissa(random) * std::pow(10.0, exponent(random)); };
    const auto point = [&] { return QPointF(real(), real()); };
    const auto colour = [&] { return static_cast<int>(static_cast<std::uint32_t>(random()) | 0x80000000u); };
    const auto width = [&] { return static_cast<int>(random() % 10); };
    const QString names[] = {QString(), QString::fromUtf8("Bereich \xC3\x9F"), QString::fromUtf8("\xCE\xA9 Messung"),
                             QString::fromUtf8("\xE5\x8C\xBA\xE5\x9F\x9F"), QStringLiteral("two\nlines")};
    const auto name = [&] { return names[random() % std::size(names)]; };

    DataObjects::addLine(attributes, point(), point(), colour(), width(), static_cast<int>(random() % 4), name());
    DataObjects::addRect(attributes, QRectF(point(), QPointF(real(), real())), colour(), width(), name());
    DataObjects::addFilledRect(attributes, QRectF(real(), real(), real(), real()), colour(), colour(), width(), name());
    DataObjects::addEllipse(attributes, point(), static_cast<float>(real()), static_cast<float>(real()),
                            static_cast<float>(real()), colour(), width(), -1, name());
    std::vector<QPointF> corners(1 + random() % 6);
    for (QPointF& corner : corners)
        corner = point();
    DataObjects::addPolygon(attributes, corners, colour(), width(), colour(), name());
    DataObjects::addText(attributes, point(), QString::fromUtf8("Wert \xE2\x82\xAC\n%1").arg(real()),
                         static_cast<int>(random() % 40), colour(), name());
}

QString overlayOf(const DataObjects::Attributes& attributes)
{
    return attributes.attributeValue(overlay).toString();
}

//! Two frames of 16-bit images with records on the buffer and on each frame.
BufferPtr bufferWithRecords()
{
    BufferPtr buffer = SampleBuffers::makeImages(BufferApi::DT_WORD, 7, 5, 1, 2, 3);
    DataObjects::BufferAttributes global(*buffer);
    addRandomRecords(global, 1);
    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
    {
        DataObjects::BufferAttributes frame(*buffer->GetFrame(f));
        addRandomRecords(frame, 10 + f);
    }
    return buffer;
}

//! The records of the buffer and of every frame, in this order.
std::vector<QString> recordsOf(BufferApi::I_Buffer& buffer)
{
    std::vector<QString> records{overlayOf(DataObjects::BufferAttributes(buffer))};
    for (unsigned int f = 0; f < buffer.GetFrameCount(); ++f)
        records.push_back(overlayOf(DataObjects::BufferAttributes(*buffer.GetFrame(f))));
    return records;
}

std::vector<QString> recordsOf(const DataObjects::ImageBufferVariant& images)
{
    std::vector<QString> records{overlayOf(images.GetGlobalAttributes())};
    for (unsigned int f = 0; f < images.getFrameCount(); ++f)
        records.push_back(overlayOf(images.getFrame(f).GetAttributes()));
    return records;
}

//! An image buffer of two frames with records on its global and frame attributes.
std::unique_ptr<DataObjects::ImageBufferVariant> imagesWithRecords()
{
    const BufferPtr buffer = SampleBuffers::makeImages(BufferApi::DT_WORD, 6, 4, 1, 2, 5);
    std::unique_ptr<DataObjects::ImageBufferVariant> images = DataObjects::GetImageBuffer(*buffer, false)->CreateCopy();
    addRandomRecords(images->GetGlobalAttributes(), 21);
    for (unsigned int f = 0; f < images->getFrameCount(); ++f)
        addRandomRecords(images->getFrame(f).GetAttributes(), 30 + f);
    return images;
}

QString storedFile(const DataObjects::ImageBufferVariant& images)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/overlay.im7");
    SetApi::StoreBufferLibFile writer(path);
    EXPECT_TRUE(writer.store(images)) << writer.error().message.toStdString();
    return path;
}

void expectRecords(const std::vector<QString>& read, const std::vector<QString>& written)
{
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i)
    {
        SCOPED_TRACE(i == 0 ? std::string("global") : "frame " + std::to_string(i - 1));
        // Every store holds records, names beyond Latin-1 among them.
        EXPECT_TRUE(written[i].startsWith(QStringLiteral("Type=Line\n")));
        EXPECT_NE(QString::fromLatin1(written[i].toLatin1()), written[i]);
        EXPECT_EQ(read[i], written[i]);
    }
}
} // namespace

TEST(OverlayRoundTrip, ExportBufferToImportBuffer)
{
    const BufferPtr buffer = bufferWithRecords();
    const std::vector<QString> written = recordsOf(*buffer);
    for (const int packType : {0, 1})
    {
        SCOPED_TRACE(packType);
        const QString path = TestSupport::makeTempFolder() + QStringLiteral("/overlay.im7");
        BufferApi::ExportBuffer(buffer.get(), path, {{"PackType", packType}});
        const BufferPtr imported(BufferApi::ImportBuffer(path, {}));
        ASSERT_NE(imported, nullptr);
        expectRecords(recordsOf(*imported), written);
    }
}

TEST(OverlayRoundTrip, StoreBufferLibFileToLoadBufferLibFile)
{
    const auto images = imagesWithRecords();
    const QString path = storedFile(*images);
    SetApi::LoadBufferLibFile reader(path, false, false);
    ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
    const std::unique_ptr<DataObjects::Variant> object = reader.load({});
    const auto* loaded = dynamic_cast<const DataObjects::ImageBufferVariant*>(object.get());
    ASSERT_NE(loaded, nullptr);
    expectRecords(recordsOf(*loaded), recordsOf(*images));
}

TEST(OverlayRoundTrip, StoreBufferLibFileToImportBuffer)
{
    const auto images = imagesWithRecords();
    const QString path = storedFile(*images);
    const BufferPtr imported(BufferApi::ImportBuffer(path, {}));
    ASSERT_NE(imported, nullptr);
    expectRecords(recordsOf(*imported), recordsOf(*images));
}
