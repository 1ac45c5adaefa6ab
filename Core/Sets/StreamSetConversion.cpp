#include "Core/Sets/StreamSetConversion.h"

#include "Core/Sets/AdditionalSettings.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetJournal.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetOwnFiles.h"
#include "Core/Sets/SetReplace.h"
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
#include <QSet>
#include <QRegularExpression>
#include <QStringList>

#include <cstdint>
#include <memory>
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
const QString setSuffix = QStringLiteral(".set");

//! The parameter files directly in the folder, sorted by name.
QStringList parameterFilesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.set")}, QDir::Files, QDir::Name);
}

//! The set of a lock file's name in the folder (".<name>.writing.lock" or one of the next
//! lock names of the set): empty for an entry that is no lock file of this library.
QString setOfLockFile(const QString& folder, const QString& entry)
{
    const QString path = folder + QLatin1Char('/') + entry;
    const QString set = SetOfLockName(path);
    if (set.isEmpty() || !IsSetLockFile(path))
        return QString();
    return QFileInfo(set).fileName();
}

//! The entries of the source's folder that go into the converted set: every entry that is
//! not the recording's own by the set layer's rule (OwnEntriesOfSet: its index, and the
//! files and folders its streams are read from), hidden ones and folders included: the
//! user's files and folders and the child sets (parameter file and folder), by name. The
//! lock files of this library stay: the conversion holds the lock of every set they are of
//! (lockSetsInFolder), and a lock file goes with its holder, never to another place.
QStringList entriesThatMove(const QString& sourcePath)
{
    const SetOwnEntries own = OwnEntriesOfSet(sourcePath);
    const QString folder = QFileInfo(sourcePath).absoluteFilePath();
    QSet<QString> owned;
    for (const QStringList& list : {own.files, own.folders})
        for (const QString& path : list)
            if (QFileInfo(path).absolutePath() == folder)
                owned.insert(QFileInfo(path).fileName());
    // The set's additional settings (acquisition, processing history, ...) describe the set,
    // not its streams: they stay with it, in the converted set.
    QStringList entries;
    for (const QString& entry :
         QDir(sourcePath).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        if ((!owned.contains(entry) || AdditionalSettings::isSettingsFileName(entry)) &&
            setOfLockFile(folder, entry).isEmpty())
            entries << entry;
    return entries;
}

//! The sets in the folder whose lock a call may hold: the child sets (by their parameter
//! files) and the sets whose lock file of this library is there (a create in progress has
//! no parameter file yet). Names that name no set are left out.
QStringList setsInFolder(const QString& folder)
{
    QStringList sets;
    for (const QString& file : parameterFilesIn(folder))
        sets << file.chopped(setSuffix.size());
    for (const QString& entry : QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
        if (const QString set = setOfLockFile(folder, entry); !set.isEmpty())
            sets << set;
    sets.removeDuplicates();
    sets.removeIf([&folder](const QString& set) {
        try
        {
            RealSetPath(folder + QLatin1Char('/') + set);
            return false;
        }
        catch (const RTE::InvalidArgumentError&)
        {
            return true;
        }
    });
    sets.sort();
    return sets;
}

//! Takes the change door of every set in the recording's folder (setsInFolder): a call that
//! holds a child set's lock is waited for, what a kill left at a child is settled, and no
//! call changes a child while it moves with the conversion. A set that appears meanwhile
//! (a create that began) is taken too, until every one is held.
std::vector<std::unique_ptr<SetDoor>> lockSetsInFolder(const QString& folder)
{
    std::vector<std::unique_ptr<SetDoor>> doors;
    QStringList held;
    for (;;)
    {
        QStringList missing;
        for (const QString& set : setsInFolder(folder))
            if (!held.contains(set))
                missing << set;
        if (missing.isEmpty())
            return doors;
        QStringList paths;
        for (const QString& set : missing)
            paths << folder + QLatin1Char('/') + set;
        doors.push_back(
            std::make_unique<SetDoor>(SetEntryPoint::ConvertStreamSetToNativeSet, paths, SetAccess::Change));
        held << missing;
    }
}

} // namespace

void ConvertStreamSetToNativeSet(const QString& setPath, const CompressionOptions& options,
                                 RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback,
                                 std::exception_ptr& error)
{
    C_SetFactory& factory = C_SetFactory::Instance();
    // The set's lock for the whole conversion, and what a kill left at it settled first.
    SetDoor door(SetEntryPoint::ConvertStreamSetToNativeSet, {setPath}, SetAccess::Change);

    // The source and its real place.
    std::shared_ptr<I_Set> source = factory.Open(setPath, true);
    const QFileInfo parameterFile(setPath.endsWith(setSuffix) ? setPath : setPath + setSuffix);
    const QString sourcePath = door.path(0);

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
        // A damaged scales, attributes or traces file, which a read of the recording refuses:
        // the converted images would lack what it holds, and the file would go with the
        // recording.
        try
        {
            if (!states.configurationCorrupt)
                streamSet->checkFilesReadable();
        }
        catch (const RTE::Exception& damaged)
        {
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("The set '%1' is not converted: %2").arg(setPath, damaged.message()));
        }
    }

    // The converted set is built in the set's staging folder and swapped in through one
    // journal: a kill leaves the recording at its name (before the swap is decided) or the
    // converted set (after), and the settle clears the staging folder either way. A journal
    // not ended rolls back: the converted set goes, the recording stays.
    SetJournal journal(door);
    // The locks of the child sets, taken once the converted set is written, held until the
    // change has ended.
    std::vector<std::unique_ptr<SetDoor>> childDoors;
    const QString convertedPath = journal.scratch(QStringLiteral("converted"));
    const QString convertedFile = convertedPath + setSuffix;
    journal.copying(convertedFile);
    if (!CopySetFileWithoutSetIdentifier(parameterFile, QFileInfo(convertedFile)))
    {
        journal.rollBackOrKeep();
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't copy set parameter"));
    }
    journal.copying(convertedPath);
    std::shared_ptr<I_Set> target;
    try
    {
        if (!QDir().mkpath(convertedPath))
            RTE_THROW(RTE::FileError, QStringLiteral("The converted set's folder can't be made"), convertedPath);
        target = factory.Open(convertedPath, false);
    }
    catch (...)
    {
        target.reset();
        journal.rollBackOrKeep();
        throw;
    }
    target->SetPackTypeWord(options.packTypeWord);
    target->SetPackTypeFloat(options.packTypeFloat);
    if (options.planeWiseStorageForWord)
        target->EnablePlaneWiseIM7StorageForWord();
    if (options.planeWiseStorageForFloat)
        target->EnablePlaneWiseIM7StorageForFloat();

    // The images, one at a time, then the traces.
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
        journal.rollBackOrKeep();
        feedback.reportMessage(QStringLiteral("Error during conversion"));
        return;
    }

    // Cancelled: the source stays as it was.
    if (control.isCanceled())
    {
        feedback.reportMessage(QStringLiteral("Conversion canceled"));
        target.reset();
        journal.rollBackOrKeep();
        return;
    }

    // The source is let go, the converted set written whole.
    feedback.reportMessage(QStringLiteral("Tidying up the set directory"));
    factory.ClearCache();
    source->Close();
    source.reset();
    try
    {
        target->Close();
        target.reset();
        childDoors = lockSetsInFolder(sourcePath);

        // The user's files and the child sets go into the converted set. One of a name the
        // converted set has already would take its place: the conversion is refused.
        const QStringList entries = entriesThatMove(sourcePath);
        QStringList taken;
        for (const QString& entry : entries)
            if (QFileInfo::exists(convertedPath + QLatin1Char('/') + entry) ||
                QFileInfo(convertedPath + QLatin1Char('/') + entry).isSymLink())
                taken << entry;
        if (!taken.isEmpty())
        {
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("The set '%1' is not converted: the converted set has entries of the names of "
                                     "files in its folder: %2")
                          .arg(setPath, taken.join(QStringLiteral(", "))));
        }

        // Then the recording goes aside and the converted set takes its name, parameter
        // file first out and last in, as in every move of a set.
        std::vector<std::pair<QString, QString>> renames;
        for (const QString& entry : entries)
            renames.emplace_back(sourcePath + QLatin1Char('/') + entry, convertedPath + QLatin1Char('/') + entry);
        const QString oldPath = journal.scratch(QStringLiteral("recording"));
        renames.emplace_back(sourcePath + setSuffix, oldPath + setSuffix);
        renames.emplace_back(sourcePath, oldPath);
        renames.emplace_back(convertedPath, sourcePath);
        renames.emplace_back(convertedFile, sourcePath + setSuffix);
        journal.renameAll(renames);
        // The recording goes with the staging folder when the change ends.
        journal.forward();
    }
    catch (const RTE::Exception& reason)
    {
        target.reset();
        error = std::current_exception();
        journal.rollBackOrKeep();
        feedback.reportMessage(reason.message());
        return;
    }
    catch (const std::exception&)
    {
        target.reset();
        error = std::current_exception();
        journal.rollBackOrKeep();
        feedback.reportMessage(QStringLiteral("Error during conversion"));
        return;
    }
    journal.end();
    factory.ClearCache();
    factory.NotifyOnCreate(setPath);
    feedback.reportMessage(QStringLiteral("Conversion finished"));
}
} // namespace SetApi
