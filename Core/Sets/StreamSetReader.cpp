#include "Core/Sets/StreamSetReader.h"

#include "Core/Sets/AdditionalSettings.h"
#include "Core/Sets/ReaderWriter/AttributeStreamSalvage.h"
#include "Core/Sets/ReaderWriter/ImageWriter.h"
#include "Core/Sets/ReaderWriter/ImsFormat.h"
#include "Core/Sets/ReaderWriter/ImsFrameReader.h"
#include "Core/Sets/ReaderWriter/ScalarFieldReader.h"
#include "Core/Sets/ReaderWriter/StreamRecords.h"
#include "Core/Sets/ReaderWriter/TraceReaderWriterShared.h"
#include "Core/Sets/SetOwnFiles.h"
#include "Core/Sets/StreamSetConversion.h"
#include "Core/Sets/Tools.h"

#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/Plugin.h"
#include "Core/Common/SystemFileError.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/FrameTransformer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSize>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SetApi
{
void TransformerChains::add(const DataObjects::FrameTransformerChain& chain, std::uint64_t frame)
{
    m_chains.insert_or_assign(frame, chain);
}

DataObjects::FrameTransformerChain TransformerChains::at(std::uint64_t frame) const
{
    const auto found = m_chains.find(frame);
    return found == m_chains.end() ? DataObjects::FrameTransformerChain() : found->second;
}

const DataObjects::FrameTransformerChain* TransformerChains::find(std::uint64_t frame) const
{
    const auto found = m_chains.find(frame);
    return found == m_chains.end() ? nullptr : &found->second;
}

namespace
{
template <typename Interface>
std::shared_ptr<Interface> createShared(const char* family, const QString& type)
{
    return std::shared_ptr<Interface>(createRecordingReader<Interface>(family, type.toStdString()).release());
}
} // namespace

std::shared_ptr<I_RecordingFrameReader> CreateRecordingFrameReader(const QString& type)
{
    return createShared<I_RecordingFrameReader>(RecordingFamily::FrameReader, type);
}

std::shared_ptr<I_ImageFrameReader> CreateMaskFrameReader(const QString& type)
{
    return createShared<I_ImageFrameReader>(RecordingFamily::MaskFrameReader, type);
}

std::shared_ptr<I_ScalarFieldReader> CreateScalarFieldFrameReader(const QString& type)
{
    return createShared<I_ScalarFieldReader>(RecordingFamily::ScalarFieldFrameReader, type);
}

std::shared_ptr<I_ScaleReader> CreateScaleReader(const QString& type)
{
    return createShared<I_ScaleReader>(RecordingFamily::ScaleReader, type);
}

std::shared_ptr<I_AttributeReader> CreateAttributeReader(const QString& type)
{
    return createShared<I_AttributeReader>(RecordingFamily::AttributeReader, type);
}

std::shared_ptr<I_TraceReader> CreateTraceReader(const QString& type)
{
    return createShared<I_TraceReader>(RecordingFamily::TraceReader, type);
}

namespace Private
{
namespace
{
QString describe(const std::exception& error)
{
    if (const auto* rte = dynamic_cast<const RTE::Exception*>(&error))
        return rte->message();
    return QString::fromLocal8Bit(error.what());
}

// Frame positions of one image; far above any camera system's, far below what would
// exhaust memory with frames of one pixel.
constexpr unsigned int maxFramesPerImage = 65536;

// The files of a stream: the prefix followed by "." or "-" (every stream file is named so).
bool belongsToPrefix(const QString& fileName, const QString& prefix)
{
    if (prefix.isEmpty() || fileName.size() <= prefix.size() || !fileName.startsWith(prefix))
        return false;
    const QChar next = fileName.at(prefix.size());
    return next == u'.' || next == u'-';
}

//! The file a reader's error names, when it names one.
QString fileNamedBy(const std::exception& error)
{
    if (const auto* verified = dynamic_cast<const RTE::FileVerificationFailed*>(&error))
        return verified->fileName();
    if (const auto* file = dynamic_cast<const RTE::FileError*>(&error))
        return file->fileName();
    return {};
}

//! Streams of the ims format: frames, masks and scalar fields written by this system.
bool isImsStream(const ReaderInfo& info)
{
    const QString& type = info.type();
    const std::string name = info.name().toStdString();
    return (type == QLatin1String(RecordingFamily::FrameReader) && name == ImsFrameReader::PluginName()) ||
           (type == QLatin1String(RecordingFamily::MaskFrameReader) && name == MaskReader::PluginName()) ||
           (type == QLatin1String(RecordingFamily::ScalarFieldFrameReader) &&
            name == C_ScalarFieldReader::PluginName());
}
//! What can be read of the images of a frame, mask or scalar-field stream: as the ims
//! readers find them, every image for the readers of other formats.
struct Condition
{
    unsigned int usable = 0;
    std::vector<StreamSetReader::DamagedImage> damaged;
    //! The file of the first image that cannot be read whole, when there is one.
    QString firstDamagedFile;
};

Condition imageCondition(const I_RecordingFrameReader& reader, unsigned int images)
{
    std::optional<ImsFrameReader::ImageCondition> found;
    if (const auto* ims = dynamic_cast<const ImsFrameReader*>(&reader))
        found = ims->imageCondition();
    else if (const auto* scalars = dynamic_cast<const C_ScalarFieldReader*>(&reader))
        found = scalars->imageCondition();
    if (!found)
        return Condition{images, {}, {}};
    Condition condition;
    condition.usable = std::min(images, found->usable);
    condition.firstDamagedFile = found->firstDamagedFile;
    for (ImsFrameReader::ImageDamage& damaged : found->damaged)
        if (damaged.image < condition.usable)
            condition.damaged.push_back(
                {damaged.image, damaged.unavailable, std::move(damaged.reason), damaged.file, damaged.systemError});
    return condition;
}

enum class FileState
{
    Readable,
    Missing,
    //! There, but not to be read now: no regular file, no permission, an I/O error.
    Unavailable,
};

struct Probe
{
    FileState state = FileState::Readable;
    StreamSetReader::FileProblem problem;
};

//! Whether the file can be opened and read to its end, and why not (with the system's error
//! number: ENOENT for a missing file or a link whose target is away, 0 for an entry that is
//! no regular file).
Probe probeStreamFile(const QString& name)
{
    const QByteArray path = QFile::encodeName(name);
    const auto failed = [&name](FileState state, int code) {
        return Probe{
            state,
            {QStringLiteral("the file %1 cannot be read: %2").arg(name, QString::fromLocal8Bit(std::strerror(code))),
             name, code}};
    };
    struct stat found
    {
    };
    if (::stat(path.constData(), &found) != 0)
    {
        const int code = errno;
        if (code == ENOENT)
        {
            // A link whose target is away (a disk not mounted now) is there: its file may
            // come back.
            struct stat link
            {
            };
            if (::lstat(path.constData(), &link) == 0)
                return {FileState::Unavailable,
                        {QStringLiteral("the file %1 is a link whose target is missing").arg(name), name, ENOENT}};
            return {FileState::Missing, {QStringLiteral("the file %1 is missing").arg(name), name, ENOENT}};
        }
        return failed(FileState::Unavailable, code);
    }
    if (!S_ISREG(found.st_mode))
        return {FileState::Unavailable, {QStringLiteral("the file %1 is no regular file").arg(name), name, 0}};
    // Not blocking: the name may have become a FIFO since it was looked at.
    const int file = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file < 0)
        return failed(FileState::Unavailable, errno);
    std::vector<char> chunk(1 << 16);
    for (;;)
    {
        const ssize_t got = ::read(file, chunk.data(), chunk.size());
        if (got > 0)
            continue;
        if (got < 0 && errno == EINTR)
            continue;
        const int code = got < 0 ? errno : 0;
        ::close(file);
        if (code != 0)
            return failed(FileState::Unavailable, code);
        return {};
    }
}

//! The one file a scale, attribute or trace stream of this system is read from; none for
//! the streams of other plug-ins, whose files are their own affair.
std::optional<QString> ownStreamFile(const ReaderInfo& info, const QString& folder)
{
    const QString& type = info.type();
    const QString name = info.name();
    const QString base = folder + QLatin1Char('/') + info.filePrefix();
    if (type == QLatin1String(RecordingFamily::ScaleReader) && name == QLatin1String("ScaleReaderV1"))
        return base + QStringLiteral(".scales");
    if (type == QLatin1String(RecordingFamily::AttributeReader) && name == QLatin1String("AttributeReaderV1"))
        return base + QStringLiteral(".attr");
    if (type == QLatin1String(RecordingFamily::TraceReader) && name == QLatin1String("TraceReaderV1"))
        return Private::GetTraceMetaDataFilename(base);
    return std::nullopt;
}
} // namespace

namespace
{
//! The file a stream found damaged as a whole is read from first: the table of an ims
//! stream, the one file of a scale, attribute or trace stream of this system; none for the
//! streams of other plug-ins.
QString damagedFileOf(const ReaderInfo& info, const QString& folder)
{
    if (isImsStream(info))
        return ImageWriter::GetFilenameForTOC(folder + QLatin1Char('/') + info.filePrefix());
    return ownStreamFile(info, folder).value_or(QString());
}
} // namespace

StreamSetReader::StreamSetReader(const QString& path) : m_path(path)
{
    if (path.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Destination specification is empty"));
    Open();
}

StreamSetReader::~StreamSetReader() = default;

void StreamSetReader::recordCorruption(const ReaderInfo& info, const QString& what)
{
    m_corruptionStates.details.append(info.filePrefix() + QStringLiteral(": ") + what);
}

namespace
{
//! The entry of the problem list for the stream, before what is wrong with it is said.
StreamSetReader::DamagedStream damagedStreamOf(const ReaderInfo& info)
{
    StreamSetReader::DamagedStream damaged;
    damaged.prefix = info.filePrefix();
    damaged.type = info.type();
    damaged.purpose = info.purpose();
    return damaged;
}
} // namespace

void StreamSetReader::recordDamaged(const ReaderInfo& info, unsigned int images, unsigned int intact,
                                    std::vector<DamagedImage> damagedImages, const QString& file)
{
    DamagedStream damaged = damagedStreamOf(info);
    damaged.file = file.isEmpty() ? damagedFileOf(info, QFileInfo(m_path).absolutePath()) : file;
    damaged.images = images;
    damaged.intactImages = intact;
    damaged.unreadable = intact == 0;
    damaged.damagedImages = std::move(damagedImages);
    m_corruptionStates.damagedStreams.push_back(std::move(damaged));
}

void StreamSetReader::recordUnavailable(const ReaderInfo& info, const FileProblem& problem)
{
    DamagedStream damaged = damagedStreamOf(info);
    damaged.unavailable = true;
    damaged.reason = problem.reason;
    damaged.file = problem.file;
    damaged.systemError = problem.code;
    recordCorruption(info, problem.reason);
    m_corruptionStates.damagedStreams.push_back(std::move(damaged));
}

bool StreamSetReader::recordNotReadable(const ReaderInfo& info, const QString& folder)
{
    // The scale, attribute and trace streams of this system are read from one file each, as
    // the table of an ims stream: one that is not there, no regular file or cannot be read
    // now may be whole again later.
    if (const std::optional<QString> own = ownStreamFile(info, folder))
    {
        const auto [state, problem] = probeStreamFile(*own);
        if (state == FileState::Readable)
            return false;
        if (state == FileState::Missing)
            m_missingStreams.emplace_back(info, problem);
        else
            recordUnavailable(info, problem);
        return true;
    }
    if (!isImsStream(info))
    {
        // Of other streams only the files there are known: one that is a file, but cannot be
        // opened or read now (no permission, an I/O error).
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (const QString& file : files)
        {
            if (!belongsToPrefix(file, info.filePrefix()))
                continue;
            const QString name = folder + QLatin1Char('/') + file;
            const auto [state, problem] = probeStreamFile(name);
            if (state == FileState::Unavailable && QFileInfo(name).isFile())
            {
                recordUnavailable(info, problem);
                return true;
            }
        }
        return false;
    }
    const QString base = folder + QLatin1Char('/') + info.filePrefix();
    const QString decoder = base + QString::fromLatin1(Ims::DecoderFileSuffix);
    QStringList names;
    if (info.type() == QLatin1String(RecordingFamily::ScalarFieldFrameReader))
        names << SetApi::ScalarFieldWriter::GetFilenameForScalarFieldName(base);
    names << ImageWriter::GetFilenameForTOC(base);
    if (info.type() == QLatin1String(RecordingFamily::FrameReader))
        names << decoder;
    for (const QString& name : names)
    {
        const auto [state, problem] = probeStreamFile(name);
        if (state == FileState::Readable || (state == FileState::Missing && name == decoder))
            continue;
        if (state == FileState::Missing)
            m_missingStreams.emplace_back(info, problem);
        else
            recordUnavailable(info, problem);
        return true;
    }
    return false;
}

void StreamSetReader::recordDamagedSideFile(const ReaderInfo& info, const QString& what)
{
    if (const std::optional<QString> own = ownStreamFile(info, QFileInfo(m_path).absolutePath()))
        m_damagedSideFiles.push_back(
            {QStringLiteral("the file %1 is damaged: %2").arg(*own, what.simplified()), *own, 0});
}

void StreamSetReader::recordCorruptSideStream(const ReaderInfo& info, const QString& what)
{
    if (info.type() == QLatin1String(RecordingFamily::ScaleReader))
        m_corruptionStates.scalesCorrupt = true;
    else if (info.type() == QLatin1String(RecordingFamily::TraceReader))
        m_corruptionStates.tracesCorrupt = true;
    else if (info.purpose().isAssociatedToFrames())
        m_corruptionStates.corruptAttributeFrames.push_back(info.purpose().startFrame());
    else
        m_corruptionStates.globalAttributesCorrupt = true;
    recordCorruption(info, what);
}

void StreamSetReader::recordMissing(const ReaderInfo& info, const FileProblem& problem)
{
    const QString& reason = problem.reason;
    DamagedStream damaged = damagedStreamOf(info);
    damaged.unavailable = true;
    damaged.missing = true;
    damaged.reason = reason;
    damaged.file = problem.file;
    damaged.systemError = problem.code;
    if (info.type() == QLatin1String(RecordingFamily::FrameReader))
    {
        // A frame stream goes with everything of its frames; when an entry covers some of
        // them only, it cannot be given up, and stays as a file that cannot be read.
        try
        {
            StreamSetIndex without = m_index;
            for (QString& prefix : without.removeFrames(info.purpose()))
                if (prefix != info.filePrefix())
                    damaged.removedWith.push_back(std::move(prefix));
        }
        catch (const RTE::Exception&)
        {
            damaged.missing = false;
            damaged.removedWith.clear();
        }
    }
    recordCorruption(info, reason);
    m_corruptionStates.damagedStreams.push_back(std::move(damaged));
}

void StreamSetReader::settleMissingStreams(const QString& folder)
{
    // A recording saves its index saying that its streams are being made, then makes them,
    // and saves it again without that once its first image is stored. Only such an index
    // with no image in any frame stream proves that a missing stream was never made. Any
    // other missing file is missing: it may come back, or be given up by a repair the user
    // agrees to, but it is never taken for a stream not made.
    m_corruptionStates.streamsBeingMade = m_index.streamsBeingMade() && m_corruptionStates.recordedImageCount == 0;
    if (m_corruptionStates.streamsBeingMade && !m_missingStreams.empty())
    {
        // The mark alone proves nothing when the folder says otherwise (an index whose second
        // save failed, or one written by hand): a stream never made has no file at all, and
        // the frame scales are made after every image, mask and scalar-field stream, so that
        // one of them there proves those streams were made. Then every missing stream is
        // missing, and nothing of the recording is taken for a stream never made.
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        const auto hasFile = [&files](const QString& prefix) {
            return std::any_of(files.begin(), files.end(),
                               [&prefix](const QString& file) { return belongsToPrefix(file, prefix); });
        };
        bool scalesMade = false;
        for (std::size_t i = 0; i < m_index.size(); ++i)
        {
            const ReaderInfo info = m_index.readerAt(i);
            if (info.type() == QLatin1String(RecordingFamily::ScaleReader) && hasFile(info.filePrefix()))
                scalesMade = true;
        }
        for (const auto& [info, problem] : m_missingStreams)
            if (hasFile(info.filePrefix()) || (scalesMade && isImsStream(info)))
                m_corruptionStates.streamsBeingMade = false;
    }
    for (const auto& [info, problem] : m_missingStreams)
    {
        if (m_corruptionStates.streamsBeingMade)
        {
            m_corruptionStates.streamsNotMade.push_back(info.filePrefix());
            recordCorruption(info, problem.reason + QStringLiteral(" (not made yet)"));
        }
        else
            recordMissing(info, problem);
    }
    m_missingStreams.clear();
}

void StreamSetReader::settleAvailableWithoutMissing()
{
    std::vector<ContentPurpose> removed;
    for (const DamagedStream& damaged : m_corruptionStates.damagedStreams)
        if (damaged.missing && damaged.type == QLatin1String(RecordingFamily::FrameReader))
            removed.push_back(damaged.purpose);
    std::optional<unsigned int> available;
    for (const auto& [purpose, intact] : m_intactByPurpose)
    {
        const bool goes = purpose.isAssociatedToFrames() &&
                          std::any_of(removed.begin(), removed.end(),
                                      [&purpose = purpose](const ContentPurpose& r) { return r.contains(purpose); });
        if (!goes)
            available = std::min(available.value_or(intact), intact);
    }
    m_corruptionStates.availableImageCountWithoutMissing =
        removed.empty() ? m_corruptionStates.availableImageCount : available.value_or(0u);
}

void StreamSetReader::settleSideStreams()
{
    unsigned int& available = m_corruptionStates.availableImageCount;
    const unsigned int framesAvailable = available;
    for (const auto& [info, reader] : m_openedSideStreams)
    {
        const unsigned int images = reader->GetImageCount();
        Condition condition = imageCondition(*reader, images);
        const unsigned int intact = condition.usable;
        const bool masks = info.type() == QLatin1String(RecordingFamily::MaskFrameReader);
        // A stream that lists fewer images than the frames (none, say) only limits the
        // images available: its masks or values are not known for the others.
        if (images > 0 && intact == 0 && framesAvailable > 0)
        {
            // Nothing of it can be read: not offered, and its frames not read until the
            // stream is repaired away.
            recordDamaged(info, images, 0, {}, condition.firstDamagedFile);
            recordCorruption(info, QStringLiteral("no image of the stream is whole"));
            (masks ? m_corruptionStates.masksCorrupt : m_corruptionStates.scalarFieldsCorrupt) = true;
            const auto same = [&reader = reader](const auto& entry) { return entry.reader == reader; };
            std::erase_if(m_maskFrameReaders, same);
            std::erase_if(m_scalarFieldReaders, same);
            continue;
        }
        if (intact < images || !condition.damaged.empty())
            recordDamaged(info, images, intact, std::move(condition.damaged));
        available = std::min(available, intact);
        m_intactByPurpose.emplace_back(info.purpose(), intact);
    }
}

void StreamSetReader::Open()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    m_differentFrameSizes = supportsDifferentFrameSize();
    m_corruptionStates = CorruptionStates();

    try
    {
        StreamSetIndex loaded = StreamSetIndex::load(m_path);
        m_index = std::move(loaded);
        // An index that a repair left without streams is an empty recording.
        m_corruptionStates.configurationCorrupt = m_index.empty() && !m_index.hasBeenRepaired();
        if (m_corruptionStates.configurationCorrupt)
            m_corruptionStates.configurationReason = QStringLiteral("the index %1 lists no stream").arg(m_path);
        m_versionConflictStates.indexVersionUnsupported = !m_index.versionSupported();
        m_versionConflictStates.minimumZentuVersion = m_index.minZentuVersion();
    }
    catch (...)
    {
        m_corruptionStates.configurationCorrupt = true;
        // Why, for the callers that must read the set: missing, refused, no regular file, or
        // there and damaged.
        QString what;
        try
        {
            throw;
        }
        catch (const std::exception& error)
        {
            what = describe(error);
        }
        catch (...)
        {
        }
        const auto [state, problem] = probeStreamFile(m_path);
        if (state == FileState::Readable)
        {
            m_corruptionStates.configurationReason =
                QStringLiteral("the index %1 is damaged").arg(m_path) +
                (what.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(what.simplified()));
            m_corruptionStates.configurationError = 0;
        }
        else
        {
            m_corruptionStates.configurationReason = problem.reason;
            m_corruptionStates.configurationError = problem.code;
        }
        // The set's own settings files (Settings_SetInfo.xml and its siblings, written by
        // opening or repairing the set) are no stream files: a recording stopped before its
        // index stays empty however often it is opened.
        const std::vector<QString> files =
            RTE::FileSystem::GetFiles(folder, QStringLiteral(".*\\.(xml|attr|trc|cine|mraw|graw)$"), false, false);
        m_corruptionStates.noStreamFiles = std::all_of(files.begin(), files.end(), [](const QString& file) {
            return AdditionalSettings::isSettingsFileName(QFileInfo(file).fileName());
        });
    }

    m_framesPerImage = 0;
    m_openedSideStreams.clear();
    m_missingStreams.clear();
    m_damagedSideFiles.clear();
    m_intactByPurpose.clear();
    bool firstFrameReader = true;
    if (!m_corruptionStates.configurationCorrupt)
    {
        for (std::size_t i = 0; i < m_index.size(); ++i)
        {
            const ReaderInfo info = m_index.readerAt(i);
            const std::vector<TransformerInfo> transformers = m_index.transformersFor(info.purpose());
            ConfigureImageFrameReader(info, folder, firstFrameReader, transformers);
            ConfigureMaskFrameReader(info, folder);
            configureMaskReader(info, folder);
            ConfigureScalarFieldFrameReader(info, folder);
            ConfigureScaleReader(info, folder);
            ConfigureAttributeReader(info, folder);
            ConfigureRecordingTraceReader(info, folder);
        }
    }
    settleMissingStreams(folder);
    // Masks and scalar fields are appended with the frames of each image; a recording cut
    // short (killed, out of disk space) may leave them behind the frames. An image is
    // available only when every such stream lists it (a damaged image inside a stream is
    // refused when it is read), so that no image is read without its masks and values; a
    // stream that lists images but none of them whole while the frames hold images is
    // damaged as a whole. (Masks of the older family come from a host's reader, whose count
    // is its own affair.)
    if (!firstFrameReader)
        settleSideStreams();
    settleAvailableWithoutMissing();
    m_openedSideStreams.clear();
    m_imageCount = m_corruptionStates.availableImageCount;
}

void StreamSetReader::setMissingReaderPluginState(const QString& name)
{
    m_versionConflictStates.readerPluginMissing = true;
    m_versionConflictStates.missingReaderPlugin = name;
    m_corruptionStates.availableImageCount = 0;
}

void StreamSetReader::ConfigureImageFrameReader(const ReaderInfo& info, const QString& folder, bool& firstFrameReader,
                                                const std::vector<TransformerInfo>& transformers)
{
    if (info.type() != QLatin1String(RecordingFamily::FrameReader))
        return;
    std::shared_ptr<I_RecordingFrameReader> reader = CreateRecordingFrameReader(info.name());
    if (!reader)
    {
        setMissingReaderPluginState(info.name());
        return;
    }
    unsigned int images = 0;
    unsigned int intact = 0;
    try
    {
        reader->Open(folder + QStringLiteral("/") + info.filePrefix());
        // A stream holds the frames its purpose names, no more: frame counts taken from a
        // damaged header would otherwise size every buffer of the set.
        const unsigned int frames = reader->GetFramesPerImageCount();
        const ContentPurpose& purpose = info.purpose();
        if (!purpose.isAssociatedToFrames() || purpose.startFrame() > purpose.endFrame() ||
            purpose.frameCount() != frames)
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Detected frame count inconsistency: FrameReader-FrameCount=%1 / "
                                     "ContentPurpose-FrameCount=%2")
                          .arg(frames)
                          .arg(purpose.isAssociatedToFrames() ? purpose.frameCount() : 0u));
        if (std::uint64_t(m_framesPerImage) + frames > maxFramesPerImage)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("More than %1 frames per image.").arg(maxFramesPerImage));
        m_framesPerImage += frames;
        const QSize untransformed(static_cast<int>(reader->GetFrameWidth()),
                                  static_cast<int>(reader->GetFrameHeight()));
        QSize size = untransformed;
        if (!transformers.empty())
        {
            // Every frame's chain may give another size: the largest one counts.
            QSize largest(0, 0);
            for (std::uint64_t frame = purpose.startFrame(); frame <= purpose.endFrame(); ++frame)
            {
                DataObjects::FrameTransformerChain chain;
                for (const TransformerInfo& transformer : transformers)
                {
                    if (!transformer.purpose().contains(static_cast<unsigned int>(frame)))
                        continue;
                    std::optional<std::unique_ptr<DataObjects::FrameTransformer>> created =
                        DataObjects::frameTransformers().create(transformer.id());
                    if (!created || !*created)
                        RTE_THROW(RTE::LogicError,
                                  QStringLiteral("Frame transformer '%1' is not available. Use at least Zentu %2!")
                                      .arg(transformer.label(), transformer.minimalVersion().toString()));
                    (*created)->load(folder + QStringLiteral("/") + transformer.filePrefix());
                    chain = chain.with(std::move(*created));
                }
                m_transformerChains.add(chain, frame);
                const QSize transformed = chain.transformed(untransformed);
                largest = largest.expandedTo(transformed);
                size = transformed;
            }
            size = largest;
        }
        m_maxFrameWidth = std::max(m_maxFrameWidth, static_cast<unsigned int>(std::max(0, size.width())));
        m_maxFrameHeight = std::max(m_maxFrameHeight, static_cast<unsigned int>(std::max(0, size.height())));
        if (auto image = std::dynamic_pointer_cast<I_ImageFrameReader>(reader))
        {
            m_imageFrameReaders.push_back({image, purpose});
            m_maxFrameDepth = std::max(m_maxFrameDepth, image->GetFrameDepth());
            m_wordData = image->IsWordData();
            m_floatData = image->IsFloatData();
            m_doubleData = image->IsDoubleData();
        }
        else
        {
            m_recordingFrameReaders.push_back({reader, purpose});
            m_maxFrameDepth = 1;
            m_wordData = true;
            m_floatData = false;
            m_doubleData = false;
        }
        images = reader->GetImageCount();
        Condition condition = imageCondition(*reader, images);
        intact = condition.usable;
        if (intact < images || !condition.damaged.empty())
            recordDamaged(info, images, intact, std::move(condition.damaged),
                          intact == 0 ? condition.firstDamagedFile : QString());
        if (!m_versionConflictStates.frameStreamVersionInvalid)
            m_versionConflictStates.frameStreamVersionInvalid = !reader->IsValidVersion();
    }
    catch (const std::exception& error)
    {
        // A plug-in's own failure on a damaged header (bad_alloc included) is the damage
        // of this stream, not of the caller.
        images = 0;
        intact = 0;
        if (!recordNotReadable(info, folder))
        {
            recordCorruption(info, describe(error));
            recordDamaged(info, 0, 0, {}, fileNamedBy(error));
        }
    }
    const bool missing = std::any_of(m_missingStreams.begin(), m_missingStreams.end(), [&info](const auto& entry) {
        return entry.first.filePrefix() == info.filePrefix();
    });
    if (!missing)
        m_intactByPurpose.emplace_back(info.purpose(), intact);
    m_corruptionStates.imageCounts.push_back(images);
    m_corruptionStates.recordedImageCount = std::max(m_corruptionStates.recordedImageCount, images);
    m_corruptionStates.availableImageCount =
        firstFrameReader ? intact : std::min(m_corruptionStates.availableImageCount, intact);
    firstFrameReader = false;
}

void StreamSetReader::ConfigureMaskFrameReader(const ReaderInfo& info, const QString& folder)
{
    if (info.type() != QLatin1String(RecordingFamily::MaskFrameReader))
        return;
    std::shared_ptr<I_ImageFrameReader> reader = CreateMaskFrameReader(info.name());
    if (!reader)
    {
        setMissingReaderPluginState(info.name());
        return;
    }
    try
    {
        reader->Open(folder + QStringLiteral("/") + info.filePrefix());
        m_maskFrameReaders.push_back({reader, info.purpose()});
        m_openedSideStreams.emplace_back(info, reader);
        if (!m_versionConflictStates.maskVersionInvalid)
            m_versionConflictStates.maskVersionInvalid = !reader->IsValidVersion();
    }
    catch (const std::exception& error)
    {
        if (!recordNotReadable(info, folder))
        {
            m_corruptionStates.masksCorrupt = true;
            recordCorruption(info, describe(error));
            recordDamaged(info, 0, 0, {}, fileNamedBy(error));
        }
    }
}

void StreamSetReader::configureMaskReader(const ReaderInfo& info, const QString& folder)
{
    if (info.type() != QLatin1String(RecordingFamily::MaskReader))
        return;
    std::shared_ptr<I_MaskReader> reader(
        createRecordingReader<I_MaskReader>(RecordingFamily::MaskReader, info.name().toStdString()).release());
    if (!reader)
    {
        setMissingReaderPluginState(info.name());
        return;
    }
    try
    {
        reader->Open(folder + QStringLiteral("/") + info.filePrefix());
        m_maskReaders.push_back({reader, info.purpose()});
        if (!m_versionConflictStates.maskVersionInvalid)
            m_versionConflictStates.maskVersionInvalid = !reader->IsValidVersion();
    }
    catch (const std::exception& error)
    {
        m_corruptionStates.masksCorrupt = true;
        recordCorruption(info, describe(error));
        recordDamaged(info, 0, 0);
    }
}

void StreamSetReader::ConfigureScalarFieldFrameReader(const ReaderInfo& info, const QString& folder)
{
    if (info.type() != QLatin1String(RecordingFamily::ScalarFieldFrameReader))
        return;
    std::shared_ptr<I_ScalarFieldReader> reader = CreateScalarFieldFrameReader(info.name());
    if (!reader)
    {
        setMissingReaderPluginState(info.name());
        return;
    }
    try
    {
        reader->Open(folder + QStringLiteral("/") + info.filePrefix());
        m_scalarFieldReaders.push_back({reader, info.purpose()});
        m_openedSideStreams.emplace_back(info, reader);
        if (!m_versionConflictStates.scalarFieldVersionInvalid)
            m_versionConflictStates.scalarFieldVersionInvalid = !reader->IsValidVersion();
    }
    catch (const std::exception& error)
    {
        if (!recordNotReadable(info, folder))
        {
            m_corruptionStates.scalarFieldsCorrupt = true;
            recordCorruption(info, describe(error));
            recordDamaged(info, 0, 0, {}, fileNamedBy(error));
        }
    }
}

void StreamSetReader::ConfigureScaleReader(const ReaderInfo& info, const QString& folder)
{
    if (info.type() != QLatin1String(RecordingFamily::ScaleReader))
        return;
    std::shared_ptr<I_ScaleReader> reader = CreateScaleReader(info.name());
    if (!reader)
    {
        setMissingReaderPluginState(info.name());
        return;
    }
    try
    {
        reader->Open(folder + QStringLiteral("/") + info.filePrefix());
        m_scaleReaders.push_back({reader, info.purpose()});
    }
    catch (const std::exception& error)
    {
        if (!recordNotReadable(info, folder))
        {
            m_corruptionStates.scalesCorrupt = true;
            recordCorruption(info, describe(error));
            recordDamagedSideFile(info, describe(error));
        }
    }
}

void StreamSetReader::ConfigureAttributeReader(const ReaderInfo& info, const QString& folder)
{
    if (info.type() != QLatin1String(RecordingFamily::AttributeReader))
        return;
    std::shared_ptr<I_AttributeReader> reader = CreateAttributeReader(info.name());
    if (!reader)
    {
        setMissingReaderPluginState(info.name());
        return;
    }
    const ContentPurpose& purpose = info.purpose();
    try
    {
        reader->Open(folder + QStringLiteral("/") + info.filePrefix());
        // Trial read of the last recorded image: a stream that cannot deliver it is corrupt.
        std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
        BufferApi::I_Frame* frame = buffer->CreateFrameImage(1, 1, 1, BufferApi::E_DataType(7));
        const unsigned int recorded = m_corruptionStates.recordedImageCount;
        const unsigned int image = recorded == 0 ? 0 : recorded - 1;
        if (purpose.isAssociatedToFrames())
        {
            BufferApi::Private::C_AttributeSink<BufferApi::C_FrameAttributes, BufferApi::I_Frame> sink(frame);
            reader->ReadAttributes(image, sink);
            DataObjects::BufferAttributes attributes(*frame);
            ConvertAcqTimeAttribute(attributes);
        }
        else
        {
            BufferApi::Private::C_AttributeSink<BufferApi::C_BufferAttributes, BufferApi::I_Buffer> sink(*buffer);
            reader->ReadAttributes(image, sink);
            DataObjects::BufferAttributes attributes(*buffer);
            ConvertAcqTimeAttribute(attributes);
        }
        m_attributeReaders.push_back({reader, purpose});
        if (!reader->IsValidVersion())
        {
            if (purpose.isAssociatedToFrames())
                m_versionConflictStates.attributeFramesVersionInvalid.push_back(purpose.startFrame());
            else
                m_versionConflictStates.globalAttributeVersionInvalid = true;
        }
    }
    catch (const std::exception& error)
    {
        if (!recordNotReadable(info, folder))
        {
            if (purpose.isAssociatedToFrames())
                m_corruptionStates.corruptAttributeFrames.push_back(purpose.startFrame());
            else
                m_corruptionStates.globalAttributesCorrupt = true;
            recordCorruption(info, describe(error));
            recordDamagedSideFile(info, describe(error));
        }
    }
}

void StreamSetReader::ConfigureRecordingTraceReader(const ReaderInfo& info, const QString& folder)
{
    if (info.type() != QLatin1String(RecordingFamily::TraceReader))
        return;
    std::shared_ptr<I_TraceReader> reader = CreateTraceReader(info.name());
    if (!reader)
    {
        setMissingReaderPluginState(info.name());
        return;
    }
    try
    {
        reader->Open(folder + QStringLiteral("/") + info.filePrefix());
        m_traceReaders.push_back(reader);
    }
    catch (const std::exception& error)
    {
        if (!recordNotReadable(info, folder))
        {
            m_corruptionStates.tracesCorrupt = true;
            recordCorruption(info, describe(error));
            recordDamagedSideFile(info, describe(error));
        }
    }
}

bool StreamSetReader::HasVersionConflict() const
{
    const VersionConflictStates& s = m_versionConflictStates;
    return s.frameStreamVersionInvalid || s.globalAttributeVersionInvalid || !s.attributeFramesVersionInvalid.empty() ||
           s.maskVersionInvalid || s.scalarFieldVersionInvalid || s.indexVersionUnsupported || s.readerPluginMissing;
}

bool StreamSetReader::IsCorrupt() const
{
    const CorruptionStates& s = m_corruptionStates;
    // A folder without index and without stream files is a recording stopped before its
    // first image: an empty recording, not a corrupt one.
    return (s.configurationCorrupt && !s.noStreamFiles) || s.recordedImageCount != s.availableImageCount ||
           s.globalAttributesCorrupt || !s.corruptAttributeFrames.empty() || s.scalesCorrupt || s.tracesCorrupt ||
           s.masksCorrupt || s.scalarFieldsCorrupt || !s.damagedStreams.empty() || !s.streamsNotMade.empty();
}

bool StreamSetReader::HasBeenRepaired() const
{
    return m_index.hasBeenRepaired();
}

QString StreamSetReader::GetDetailsOfRepair() const
{
    return m_index.repairDetails();
}

void StreamSetReader::releaseReaders()
{
    m_recordingFrameReaders.clear();
    m_imageFrameReaders.clear();
    m_maskFrameReaders.clear();
    m_maskReaders.clear();
    m_scalarFieldReaders.clear();
    m_scaleReaders.clear();
    m_attributeReaders.clear();
    m_traceReaders.clear();
}

namespace
{
//! Why the file there can't be opened for reading now (a link whose target is away, no
//! regular file, no permission, an I/O error); nothing when it can. Only opened, not read
//! through: the frame-data files of a stream may be large.
std::optional<QString> whyNotOpenable(const QString& name)
{
    const QByteArray path = QFile::encodeName(name);
    struct stat found
    {
    };
    if (::stat(path.constData(), &found) != 0)
    {
        const int code = errno;
        if (code != ENOENT)
            return QString::fromLocal8Bit(std::strerror(code));
        // Gone since the folder was listed: nothing to keep.
        if (::lstat(path.constData(), &found) != 0)
            return std::nullopt;
        return QStringLiteral("it is a link whose target is missing");
    }
    if (!S_ISREG(found.st_mode))
        return QStringLiteral("it is no regular file");
    const int file = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::close(file);
    return std::nullopt;
}

//! The files of the dropped streams, by the set layer's one rule of a recording's own
//! files (IsStreamFileName): exactly the names the streams of the dropped prefixes write,
//! never a file that only begins with a prefix (a user's "Frame0-backup.txt", the files of
//! a stream "Frame0-1"). A file that a kept stream or frame transformer names as well
//! stays with it. Taken before the repair changes anything; a file of a dropped stream that
//! is there but cannot be read now stops the repair (RTE::VerificationFailed): it may be
//! whole, and is never repaired away.
QStringList streamFilesToRemove(const QString& folder, const QList<QString>& droppedPrefixes,
                                const QList<QString>& keptPrefixes)
{
    if (droppedPrefixes.isEmpty())
        return {};
    const auto numbersOf = [&folder](const QList<QString>& prefixes) {
        std::vector<std::vector<std::uint32_t>> numbers;
        for (const QString& prefix : prefixes)
            numbers.push_back(ImsFrameDataFileNumbers(folder + QLatin1Char('/') + prefix));
        return numbers;
    };
    const std::vector<std::vector<std::uint32_t>> droppedNumbers = numbersOf(droppedPrefixes);
    const std::vector<std::vector<std::uint32_t>> keptNumbers = numbersOf(keptPrefixes);
    const auto namedBy = [](const QString& file, const QList<QString>& prefixes,
                            const std::vector<std::vector<std::uint32_t>>& numbers) {
        for (qsizetype i = 0; i < prefixes.size(); ++i)
            if (IsStreamFileName(file, prefixes[i], numbers[static_cast<std::size_t>(i)]))
                return true;
        return false;
    };
    QStringList remove;
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& file : files)
    {
        if (!namedBy(file, droppedPrefixes, droppedNumbers) || namedBy(file, keptPrefixes, keptNumbers))
            continue;
        const QString name = folder + QLatin1Char('/') + file;
        if (const std::optional<QString> reason = whyNotOpenable(name))
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("The file %1 of a stream to remove can't be read: %2. Nothing is repaired while "
                                     "it can't be read.")
                          .arg(name, *reason));
        remove.append(name);
    }
    return remove;
}

void removeFiles(const QStringList& files)
{
    for (const QString& file : files)
        QFile::remove(file);
}

//! Every file prefix the index names, of streams and of frame transformers.
QList<QString> prefixesOf(const StreamSetIndex& index)
{
    QList<QString> prefixes;
    for (std::size_t i = 0; i < index.size(); ++i)
        prefixes.append(index.readerAt(i).filePrefix());
    for (const TransformerInfo& transformer : index.transformers())
        prefixes.append(transformer.filePrefix());
    return prefixes;
}

bool isFrameStream(const ReaderInfo& info)
{
    return info.type() == QLatin1String(RecordingFamily::FrameReader);
}

QString framesText(const ContentPurpose& purpose)
{
    return purpose.frameCount() == 1
               ? QStringLiteral("frame %1").arg(purpose.startFrame())
               : QStringLiteral("frames %1 to %2").arg(purpose.startFrame()).arg(purpose.endFrame());
}
} // namespace

namespace
{
//! The streams the problem list names as missing or as never made, by their prefixes.
std::vector<QString> missingPrefixes(const StreamSetReader::CorruptionStates& states)
{
    std::vector<QString> prefixes = states.streamsNotMade;
    for (const StreamSetReader::DamagedStream& damaged : states.damagedStreams)
        if (damaged.missing)
            prefixes.push_back(damaged.prefix);
    return prefixes;
}
} // namespace

bool StreamSetReader::Repair()
{
    if (m_corruptionStates.configurationCorrupt)
        return false;
    // Missing streams are given up as the problem list named them: the folder is looked at
    // again, and a file that came back since (a copy that brought the index first and has
    // finished now) stops the repair before anything is removed.
    const std::vector<QString> named = missingPrefixes(m_corruptionStates);
    if (!named.empty())
    {
        releaseReaders();
        Open();
        if (m_corruptionStates.configurationCorrupt)
            return false;
        if (missingPrefixes(m_corruptionStates) != named)
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("The missing streams of the set changed since they were named (%1): nothing is "
                                     "repaired. Open the set again to see what is missing now.")
                          .arg(QStringList(named.begin(), named.end()).join(QStringLiteral(", "))));
    }
    // A file that is there but cannot be read now may be whole: what the repair would cut or
    // remove is not known while it is so. A missing one is named as missing: the user may
    // give it up.
    for (const DamagedStream& damaged : m_corruptionStates.damagedStreams)
    {
        if (damaged.unavailable && !damaged.missing)
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("The stream %1 can't be read: %2. Nothing is repaired while it can't be read.")
                          .arg(damaged.prefix, damaged.reason));
        for (const DamagedImage& image : damaged.damagedImages)
            if (image.unavailable)
                RTE_THROW(RTE::VerificationFailed,
                          QStringLiteral("Image %1 of the stream %2 can't be read: %3. Nothing is repaired while it "
                                         "can't be read.")
                              .arg(image.image)
                              .arg(damaged.prefix, image.reason));
    }
    QString details;
    bool removed = false;
    const bool anyMissing =
        std::any_of(m_corruptionStates.damagedStreams.begin(), m_corruptionStates.damagedStreams.end(),
                    [](const DamagedStream& damaged) { return damaged.missing; });
    if (anyMissing || m_corruptionStates.streamsBeingMade)
    {
        removed = removeMissingStreams(details);
        if (!IsCorrupt() || m_corruptionStates.configurationCorrupt)
            return removed;
    }
    return repairDamage(details) || removed;
}

bool StreamSetReader::removeMissingStreams(QString& details)
{
    const QString folder = QFileInfo(m_path).absolutePath();
    StreamSetIndex repaired = m_index;
    repaired.setStreamsBeingMade(false);
    QList<QString> dropped;
    std::vector<ContentPurpose> frameRanges;
    // Only the entry of the stream itself: another stream of the same prefix (a hand-made
    // index may name one) keeps its entry, and with it its files.
    const auto removeEntry = [&](const QString& prefix, const QString& type) {
        for (std::size_t i = repaired.size(); i-- > 0;)
            if (repaired.readerAt(i).filePrefix() == prefix && repaired.readerAt(i).type() == type)
            {
                repaired.removeReaderAt(i);
                dropped.append(prefix);
            }
    };
    const auto entryOf = [&](const QString& prefix) -> std::optional<ReaderInfo> {
        for (std::size_t i = 0; i < m_index.size(); ++i)
            if (m_index.readerAt(i).filePrefix() == prefix)
                return m_index.readerAt(i);
        return std::nullopt;
    };
    for (const DamagedStream& damaged : m_corruptionStates.damagedStreams)
    {
        if (!damaged.missing)
            continue;
        if (damaged.type == QLatin1String(RecordingFamily::FrameReader))
        {
            frameRanges.push_back(damaged.purpose);
            details += QStringLiteral("missing stream %1 removed with its %2,")
                           .arg(damaged.prefix, framesText(damaged.purpose));
        }
        else
        {
            removeEntry(damaged.prefix, damaged.type);
            details += QStringLiteral("missing stream %1 removed,").arg(damaged.prefix);
        }
    }
    for (const QString& prefix : m_corruptionStates.streamsNotMade)
    {
        const std::optional<ReaderInfo> info = entryOf(prefix);
        if (info && isFrameStream(*info) && info->purpose().isAssociatedToFrames())
            frameRanges.push_back(info->purpose());
        else if (info)
            removeEntry(prefix, info->type());
        details += QStringLiteral("stream %1 never made removed,").arg(prefix);
    }
    // From the last frames to the first, so that the frames still to be removed keep their
    // numbers.
    std::sort(frameRanges.begin(), frameRanges.end(),
              [](const ContentPurpose& a, const ContentPurpose& b) { return a.startFrame() > b.startFrame(); });
    for (const ContentPurpose& frames : frameRanges)
        for (const QString& prefix : repaired.removeFrames(frames))
            dropped.append(prefix);

    bool framesLeft = false;
    for (std::size_t i = 0; i < repaired.size(); ++i)
        framesLeft = framesLeft || isFrameStream(repaired.readerAt(i));
    // A recording whose frame streams are all missing is not given up: its files may come
    // back. Only a recording stopped before its streams were made may end without any.
    if (!framesLeft && !m_corruptionStates.streamsBeingMade)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("No frame stream of the recording can be read while its files are missing. Nothing "
                                 "is repaired while they are missing."));

    const QStringList toRemove = streamFilesToRemove(folder, dropped, prefixesOf(repaired));
    releaseReaders();
    // The index goes first: a failed write leaves every removed stream's files in place.
    repaired.markAsRepaired(details);
    repaired.save(m_path);
    removeFiles(toRemove);
    Open();
    return true;
}

bool StreamSetReader::repairDamage(const QString& before)
{
    // The repaired index is the loaded one without the dropped entries, so that frame
    // transformers, version and minimum product version stay with the kept frames.
    StreamSetIndex repaired = m_index;
    const QString folder = QFileInfo(m_path).absolutePath();
    bool salvaged = false;
    QString details;
    QList<QString> droppedPrefixes;
    QList<QString> keptPrefixes;
    QList<QString> keptImsPrefixes;
    bool framesLeft = false;
    for (std::size_t i = m_index.size(); i-- > 0;)
    {
        const ReaderInfo info = m_index.readerAt(i);
        QString text;
        const QString& type = info.type();
        // Of the masks and scalar fields only the streams that cannot be read go; the
        // others are cut below like the frames.
        const bool unreadable = std::any_of(
            m_corruptionStates.damagedStreams.begin(), m_corruptionStates.damagedStreams.end(),
            [&](const DamagedStream& damaged) { return damaged.unreadable && damaged.prefix == info.filePrefix(); });
        if (type == QLatin1String(RecordingFamily::FrameReader) && unreadable &&
            m_corruptionStates.recordedImageCount == 0)
            // No frame stream holds an image (a recording killed while its streams were
            // being made): a frame stream without a readable table leaves the index, and the
            // recording is an empty one. Its files stay where they are.
            text = QStringLiteral("frames,");
        else if (type == QLatin1String(RecordingFamily::MaskFrameReader) && unreadable)
            text = QStringLiteral("masks,");
        else if (type == QLatin1String(RecordingFamily::ScalarFieldFrameReader) && unreadable)
            text = QStringLiteral("scalar fields,");
        else if (type == QLatin1String(RecordingFamily::ScaleReader) && m_corruptionStates.scalesCorrupt)
            text = QStringLiteral("scales,");
        else if (type == QLatin1String(RecordingFamily::AttributeReader))
        {
            if (info.purpose().isAssociatedToFrames())
            {
                for (unsigned int frame : m_corruptionStates.corruptAttributeFrames)
                    if (frame == info.purpose().startFrame())
                        text += QStringLiteral("attributes of frame %1, ").arg(frame);
            }
            else if (m_corruptionStates.globalAttributesCorrupt)
                text = QStringLiteral("global attributes,");
            // A stream that a killed recording left unclosed keeps every image it ended;
            // only a stream that cannot be scanned is dropped.
            if (!text.isEmpty() && SalvageAttributeStream(folder + QLatin1Char('/') + info.filePrefix()).has_value())
            {
                details.prepend(
                    info.purpose().isAssociatedToFrames()
                        ? QStringLiteral("attributes of frame %1 salvaged, ").arg(info.purpose().startFrame())
                        : QStringLiteral("global attributes salvaged,"));
                salvaged = true;
                text.clear();
            }
        }
        else if (type == QLatin1String(RecordingFamily::TraceReader) && m_corruptionStates.tracesCorrupt)
            text = QStringLiteral("traces,");

        if (text.isEmpty())
        {
            keptPrefixes.append(info.filePrefix());
            if (isImsStream(info))
                keptImsPrefixes.append(info.filePrefix());
        }
        else
        {
            details.prepend(text);
            if (type == QLatin1String(RecordingFamily::FrameReader))
            {
                keptPrefixes.append(info.filePrefix());
                framesLeft = true;
            }
            else
                droppedPrefixes.append(info.filePrefix());
            repaired.removeReaderAt(i);
        }
    }

    for (const TransformerInfo& transformer : m_index.transformers())
        keptPrefixes.append(transformer.filePrefix());
    const QStringList toRemove = streamFilesToRemove(folder, droppedPrefixes, keptPrefixes);
    releaseReaders();

    // Streams that hold more images than all of them hold (the last images of a recording
    // cut short) are cut to the images they share, so that the repaired set is whole.
    // Each cut replaces one table of contents at once; a failed one leaves the set as
    // corrupt as before and the index untouched.
    const unsigned int available = m_corruptionStates.availableImageCount;
    bool cut = false;
    bool roomCut = false;
    if (available > 0 || m_corruptionStates.recordedImageCount > 0)
        for (const QString& prefix : keptImsPrefixes)
            cut = CutImsStream(folder + QLatin1Char('/') + prefix, available) || cut;
    else
        // A recording without images keeps no room for entries that never came.
        for (const QString& prefix : keptImsPrefixes)
            roomCut = CutImsTableRoom(folder + QLatin1Char('/') + prefix) || roomCut;
    if (cut)
        details += QStringLiteral("images cut to %1,").arg(available);

    // The index goes first: a failed write leaves every dropped stream's files in place.
    repaired.markAsRepaired(before + details);
    repaired.save(m_path);

    removeFiles(toRemove);

    Open();
    return !droppedPrefixes.isEmpty() || framesLeft || salvaged || cut || roomCut;
}
} // namespace Private
} // namespace SetApi
