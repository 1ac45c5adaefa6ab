#include "Core/Sets/StreamSetConversion.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/StreamSet.h"
#include "Core/Sets/StreamSetIndex.h"
#include "Core/Sets/StreamSetReader.h"

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/AcquisitionTimes.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/TraceList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace SetApi
{
bool ConvertAcqTimeAttribute(DataObjects::Attributes& attributes)
{
    const std::string& acqTime = Attr::acqTime;
    const std::string& acqTimeDeprecated = Attr::acqTimeDeprecated;
    bool changed = false;

    // A single acquisition time becomes the list of one time; a text is read up to its
    // unit ("12.5 us" is 12.5), as the buffer reader reads it.
    if (attributes.attributeValue(acqTime).IsScalar())
    {
        const double time = DataObjects::GetTimeValue(attributes, acqTime);
        attributes.remove(acqTime);
        attributes.setValue(acqTime, std::vector<double>{time});
        changed = true;
    }

    // The deprecated text gives the times only where none are stored yet; it goes either way.
    if (!attributes.attributeValue(acqTimeDeprecated).toString().isEmpty())
    {
        if (!attributes.contains(acqTime))
            DataObjects::SetMultiAcqTimes(attributes, DataObjects::GetMultiAcqTimes(attributes));
        attributes.remove(acqTimeDeprecated);
        changed = true;
    }
    return changed;
}

std::unique_ptr<BufferApi::I_Buffer> ConvertTracesToBuffer(
    const std::vector<std::shared_ptr<DataObjects::I_Trace>>& traces)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    for (const auto& trace : traces)
    {
        const QList<QPointF>& points = trace->constData();
        if (points.size() > static_cast<qsizetype>(UINT32_MAX))
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Trace too long for a frame"));
        const auto width = static_cast<unsigned int>(points.size());
        BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(width, 2, 1, BufferApi::DT_DOUBLE);
        if (frame == nullptr)
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Can't create a frame for trace '%1'").arg(trace->name()));
        for (unsigned int i = 0; i < width; ++i)
        {
            frame->SetPixelDouble(i, 1, 0, points[i].x());
            frame->SetPixelDouble(i, 0, 0, points[i].y());
        }
        const DataObjects::I_Trace::ScaleProperties x = trace->xScaleProperties();
        const DataObjects::I_Trace::ScaleProperties y = trace->yScaleProperties();
        frame->SetScaleX(Hn::LinearScale(1.0, 0.0, x.unit, x.description));
        frame->SetScaleI(Hn::LinearScale(1.0, 0.0, y.unit, y.description));
    }
    return buffer;
}

namespace
{
const QString temporarySuffix = QStringLiteral("_temp_Conversion");
const QString oldSetName = QStringLiteral("old_StreamSet");
const QString setSuffix = QStringLiteral(".set");

//! The parameter files directly in the folder, sorted by name.
QStringList parameterFilesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.set")}, QDir::Files, QDir::Name);
}

//! Moves every set whose parameter file lies directly in the folder into the target set's
//! folder. RTE::VerificationFailed "MoveSet failed" when the factory cannot move one.
void MoveChildSets(const QString& folder, const std::shared_ptr<I_Set>& target)
{
    C_SetFactory& factory = C_SetFactory::Instance();
    const QString destination = target->GetPath() + QLatin1Char('/');
    for (const QString& file : parameterFilesIn(folder))
    {
        const std::shared_ptr<I_Set> child = factory.Open(folder + QLatin1Char('/') + file, true);
        const QString current = child->GetPath();
        const QString moved = destination + QFileInfo(current).fileName();
        if (moved == current)
            continue;
        child->Close();
        if (!factory.Move(current, moved, true))
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("MoveSet failed"));
    }
}

//! Brings the child sets that were moved into the temporary set back into the source set.
//! Best effort on a path that already failed: what cannot go back stays where it is.
void moveChildSetsBack(const QString& temporaryPath, const QString& sourcePath)
{
    try
    {
        MoveChildSets(temporaryPath, C_SetFactory::Instance().Open(sourcePath, true));
    }
    catch (const std::exception&)
    {
    }
}

//! The file prefixes that the set's index names: its streams' and its transformers'. An
//! index that cannot be read names none.
QStringList indexPrefixes(const QString& folder)
{
    QStringList prefixes;
    try
    {
        const StreamSetIndex index = StreamSetIndex::load(getStreamSetConfigurationName(folder));
        for (std::size_t i = 0; i < index.size(); ++i)
            prefixes << index.readerAt(i).filePrefix();
        for (const TransformerInfo& transformer : index.transformers())
            prefixes << transformer.filePrefix();
    }
    catch (const std::exception&)
    {
    }
    return prefixes;
}

//! Whether the file belongs to the recording and goes with the old set: the index files,
//! every file named by a prefix of the index (the prefix, then "." or "-"), the stream
//! file types and the side files of cameras and AD channels. Everything else is the user's.
bool isStreamFile(const QString& name, const QStringList& prefixes)
{
    static const QStringList extensions = {QStringLiteral("set"),  QStringLiteral("trc"), QStringLiteral("cine"),
                                           QStringLiteral("attr"), QStringLiteral("ims"), QStringLiteral("scales"),
                                           QStringLiteral("mraw"), QStringLiteral("cih")};
    static const QRegularExpression sideFiles(
        QStringLiteral("^(ADC.*-meta\\.xml|Camera.*\\.xml|ReaderConfiguration\\.xml|StreamSet\\.xml)$"));

    const QString extension = QFileInfo(name).suffix().toLower();
    if (extensions.contains(extension))
        return true;
    if (extension == QLatin1String("xml") && sideFiles.match(name).hasMatch())
        return true;
    for (const QString& prefix : prefixes)
    {
        if (name.size() > prefix.size() && name.startsWith(prefix) &&
            (name[prefix.size()] == QLatin1Char('.') || name[prefix.size()] == QLatin1Char('-')))
            return true;
    }
    return false;
}

//! Ends a conversion that failed after the images were stored: the temporary set goes,
//! the reason is handed to the caller.
void fail(const QString& temporaryPath, const QString& reason, std::exception_ptr& error)
{
    C_SetFactory::Instance().Remove(temporaryPath);
    RTE::Exception exception(reason);
    exception.setLocation(QString::fromUtf8(__FILE__), __LINE__);
    exception.log();
    error = std::make_exception_ptr(exception);
}
} // namespace

void ConvertStreamSetToNativeSet(const QString& setPath, const CompressionOptions& options,
                                 RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback,
                                 std::exception_ptr& error)
{
    C_SetFactory& factory = C_SetFactory::Instance();
    // The set's lock for the whole conversion, and what a kill left at it settled first.
    const SetDoor door(SetEntryPoint::ConvertStreamSetToNativeSet, {setPath}, SetAccess::Change);

    // 1. The source and the names around it.
    std::shared_ptr<I_Set> source = factory.Open(setPath, true);
    const QFileInfo parameterFile(setPath.endsWith(setSuffix) ? setPath : setPath + setSuffix);
    const QString folder = parameterFile.absolutePath();
    const QString name = parameterFile.completeBaseName();
    const QString sourcePath = folder + QLatin1Char('/') + name;
    const QString temporaryPath = sourcePath + temporarySuffix;
    const QString oldPath = folder + QLatin1Char('/') + oldSetName;

    // A stream whose file is missing or cannot be read now holds images, attributes or
    // traces the conversion would not find: the converted set would lack them and the
    // recording's files would go with the old set.
    if (const auto* streamSet = dynamic_cast<const Private::StreamSet*>(source.get()))
    {
        const Private::StreamSetReader::CorruptionStates states = streamSet->GetCorruptionStates();
        for (const Private::StreamSetReader::DamagedStream& damaged : states.damagedStreams)
        {
            if (damaged.unavailable)
                RTE_THROW(RTE::VerificationFailed,
                          QStringLiteral("The set '%1' is not converted: the stream %2 can't be read: %3.")
                              .arg(setPath, damaged.prefix, damaged.reason));
            for (const Private::StreamSetReader::DamagedImage& image : damaged.damagedImages)
                if (image.unavailable)
                    RTE_THROW(RTE::VerificationFailed,
                              QStringLiteral("The set '%1' is not converted: image %2 of the stream %3 can't be read: "
                                             "%4.")
                                  .arg(setPath)
                                  .arg(image.image)
                                  .arg(damaged.prefix, image.reason));
        }
    }

    // 2. A leftover of an earlier attempt goes, unless it holds sets that were moved into
    // it: those are the user's and are not removed with it.
    if (QFileInfo::exists(temporaryPath + setSuffix))
    {
        if (!parameterFilesIn(temporaryPath).isEmpty())
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("The set '%1' left by an earlier conversion holds sets; move them out first")
                          .arg(temporaryPath));
        factory.Remove(temporaryPath);
    }

    // 3. to 5. The temporary native set.
    if (!CopySetFileWithoutSetIdentifier(parameterFile, QFileInfo(temporaryPath + setSuffix)))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't copy set parameter"));
    QDir().mkpath(temporaryPath);
    std::shared_ptr<I_Set> target = factory.Open(temporaryPath, true);
    target->SetPackTypeWord(options.packTypeWord);
    target->SetPackTypeFloat(options.packTypeFloat);
    if (options.planeWiseStorageForWord)
        target->EnablePlaneWiseIM7StorageForWord();
    if (options.planeWiseStorageForFloat)
        target->EnablePlaneWiseIM7StorageForFloat();

    // 6. and 7. The images, one at a time, then the traces.
    try
    {
        const unsigned int size = source->getSize();
        for (unsigned int i = 0; i < size; ++i)
        {
            if (control.isCanceled())
                break;
            {
                const std::unique_ptr<BufferApi::I_Buffer> buffer = source->LoadBuffer(i);
                target->StoreBuffer(buffer.get(), i);
            }
            const auto percent = static_cast<unsigned int>((static_cast<std::uint64_t>(i) + 1) * 100 / size);
            feedback.reportProgress(percent);
            feedback.reportMessage(
                QStringLiteral("Converting '%1': %2% finished").arg(source->GetTitle()).arg(percent));
        }
        if (source->hasTraces())
        {
            const auto* native = dynamic_cast<const C_Set*>(target.get());
            if (native == nullptr)
                RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't store analog traces"));
            const std::unique_ptr<BufferApi::I_Buffer> traces = ConvertTracesToBuffer(source->loadTraces());
            BufferApi::ExportBuffer(traces.get(), native->getAnalogDataPath(), {});
        }
    }
    catch (const std::exception&)
    {
        // The caught exception itself goes to the caller, so that its reason is not lost.
        error = std::current_exception();
        target.reset();
        QString ignored;
        factory.Remove(temporaryPath, ignored);
        feedback.reportMessage(QStringLiteral("Error during conversion"));
        return;
    }

    // 8. Cancelled: the source stays as it was.
    if (control.isCanceled())
    {
        feedback.reportMessage(QStringLiteral("Conversion canceled"));
        target.reset();
        QString ignored;
        factory.Remove(temporaryPath, ignored);
        return;
    }

    // 9. and 10. The source is let go; its child sets move into the converted set. When
    // one cannot move, those moved already go back before the error is passed on, so
    // that no set is left in the temporary set that the next attempt removes.
    feedback.reportMessage(QStringLiteral("Tidying up the set directory"));
    factory.ClearCache();
    source->Close();
    source.reset();
    try
    {
        MoveChildSets(sourcePath, target);
    }
    catch (...)
    {
        target.reset();
        moveChildSetsBack(temporaryPath, sourcePath);
        throw;
    }
    target.reset();

    // 11. and 12. The converted set takes the source's name.
    if (!factory.Rename(sourcePath, oldSetName))
    {
        moveChildSetsBack(temporaryPath, sourcePath);
        fail(temporaryPath, QStringLiteral("Can not rename source set"), error);
        return;
    }
    if (!factory.Rename(temporaryPath, name))
    {
        factory.Rename(oldPath, name);
        moveChildSetsBack(temporaryPath, sourcePath);
        fail(temporaryPath, QStringLiteral("Can not rename converted set."), error);
        return;
    }

    // 13. The user's files move into the converted set; the recording's files stay.
    const QStringList prefixes = indexPrefixes(oldPath);
    QStringList notMoved;
    const QStringList files = QDir(oldPath).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& file : files)
    {
        if (isStreamFile(file, prefixes))
            continue;
        if (!QFile::rename(oldPath + QLatin1Char('/') + file, sourcePath + QLatin1Char('/') + file))
            notMoved << file;
    }

    // 14. The old set goes with the recording's files, unless it still holds user files.
    if (!notMoved.isEmpty())
    {
        notMoved.sort();
        factory.NotifyOnCreate(sourcePath);
        RTE::Exception exception(QStringLiteral("Files that could not be moved into the converted set are kept in "
                                                "'%1': %2")
                                     .arg(oldPath, notMoved.join(QStringLiteral(", "))));
        exception.setLocation(QString::fromUtf8(__FILE__), __LINE__);
        exception.log();
        error = std::make_exception_ptr(exception);
        feedback.reportMessage(exception.message());
        return;
    }
    QString reason;
    if (!factory.Remove(oldPath, reason))
    {
        fail(temporaryPath, reason, error);
        return;
    }
    factory.NotifyOnCreate(sourcePath);
    feedback.reportMessage(QStringLiteral("Conversion finished"));
}
} // namespace SetApi
