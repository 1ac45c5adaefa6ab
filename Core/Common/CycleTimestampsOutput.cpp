// Writing "Timestamps.bin".

#include "Core/Common/CycleTimestamps.h"
#include "Core/Common/CycleTimestampsFormat.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SafeFileWriter.h"

#include <QDataStream>
#include <QFileInfo>

namespace RTE
{
namespace Format = CycleTimestampsFormat;

namespace
{
// The count goes out ahead of the values, so a reader knows how many follow; an empty vector
// leaves a single zero. Times of 5 and 7 ps become the 64-bit integers 2, 5, 7.
void writeTimes(QDataStream& stream, const std::vector<TimeSpan>& times)
{
    stream << static_cast<qint64>(times.size());
    for (const TimeSpan& time : times)
        stream << static_cast<qint64>(time.ToPicoSeconds());
}

// The picoseconds follow only a true flag, so the field varies in length and a reader has to test
// the flag before reading on.
void writeOptionalTime(QDataStream& stream, const std::optional<TimeSpan>& time)
{
    stream << time.has_value();
    if (time)
        stream << static_cast<qint64>(time->ToPicoSeconds());
}

// These fields carry no tags, so their order and widths are the format: moving or retyping one
// shifts all that follows. The cycle member is left out here; store() writes it last.
void writeSettings(QDataStream& stream, const CycleTimestamps::Settings& settings)
{
    stream << settings.degreesPerCycle.get();
    stream << static_cast<qint32>(settings.cdmsPerCycle.get());
    stream << static_cast<qint64>(settings.pprSteps.size());
    for (const Hn::Interval<CrankAngle>& step : settings.pprSteps)
        stream << step;
    writeOptionalTime(stream, settings.startTime);
    writeOptionalTime(stream, settings.nextStartTime);
    stream << static_cast<qint64>(settings.absoluteCycle);
    stream << settings.minimalPprDistance;
}
} // namespace

void CycleTimestamps::store(QIODevice& device) const
{
    if (!device.isOpen())
        RTE_THROW(InvalidRequest, QStringLiteral("Output device is not open"));
    if (!device.isWritable())
        RTE_THROW(InvalidRequest, QStringLiteral("Cannot write to output device"));

    QDataStream stream(&device);
    Format::prepareStream(stream);
    const QByteArray magic = Format::magic();
    // Raw bytes carry no length prefix, which streaming the QByteArray with << would add.
    stream.writeRawData(magic.constData(), static_cast<int>(magic.size()));
    stream << QString(Format::formatVersionField) << static_cast<qint32>(Format::formatVersion);
    stream << QString(Format::settingsField);
    writeSettings(stream, m_settings);
    stream << QString(Format::cdmsField);
    writeTimes(stream, m_cdms);
    stream << QString(Format::exposuresField);
    writeTimes(stream, m_exposures);
    stream << QString(Format::recordedCycleField) << static_cast<qint64>(m_settings.cycle);

    // One check at the end is enough, because QDataStream keeps its first error status until it is
    // reset.
    if (stream.status() != QDataStream::Ok)
        RTE_THROW(FileWriteError, device, QString::fromLatin1(Format::fileName));
}

void CycleTimestamps::store(const QString& folder) const
{
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += QLatin1String(Format::fileName);

    // An existing file is never replaced. The new one is written beside it under a
    // temporary name and appears only when it is complete.
    if (QFileInfo::exists(path))
        RTE_THROW(InvalidRequest, QStringLiteral("Cannot open '%1'").arg(path));
    SafeFileWriter file(path);
    try
    {
        file.open();
    }
    catch (const FileWriteError&)
    {
        // Translated so that a failed open reaches the caller as the same exception type as an
        // existing file.
        RTE_THROW(InvalidRequest, QStringLiteral("Cannot open '%1'").arg(path));
    }
    // When the writer has an error text, the handler drops the stream's exception and control
    // continues to commit(). Other exception types leave directly and skip commit().
    try
    {
        store(file.device());
    }
    catch (const FileWriteError&)
    {
        // The stream's failure names the file alone; the full path and the system's
        // reason come from the writer.
        if (file.errorString().isEmpty())
            throw;
    }
    file.commit();
}
} // namespace RTE
