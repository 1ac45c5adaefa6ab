/*
 * Writes recordings as a table of contents plus frame-data files. Open creates the table with its
 * header, AppendFrame first secures room for an entry, then passes the bytes to the
 * ImageWriterFile and keeps the returned descriptor pending, and a flush or Close moves pending
 * entries into the table. Two counters steer this: m_tableEntries, the entries already written,
 * never exceeds m_tableRoom, the entries the file has space for. MaskWriter and ScalarFieldWriter
 * reuse the whole path and differ in pixel kind, reader names and, for scalar fields, an extra
 * header file. A process-wide strategy under a mutex supplies the defaults for new writers.
 */
#include "Core/Sets/ReaderWriter/ImageWriter.h"

#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/ReaderWriter/ImageWriterFile.h"
#include "Core/Sets/ReaderWriter/ImsFrameReader.h"
#include "Core/Sets/ReaderWriter/ScaleReaderWriterShared.h"
#include "Core/Sets/ReaderWriter/StreamRecords.h"

#include "Core/Common/Compression.h"
#include "Core/Common/Exception.h"
#include "Core/Common/MemoryBlock.h"
#include "Core/Common/PluginFactory.h"
#include "Core/Common/SafeFileWriter.h"

#include <QCoreApplication>
#include <QXmlStreamWriter>

#include <algorithm>
#include <exception>
#include <mutex>

namespace SetApi
{
namespace
{
using Private::Ims::CompressorNameSize;

// The mutex guards the strategy; both accessors copy the whole struct while holding it, so no
// reader sees a half-replaced one.
struct StrategyStore
{
    std::mutex mutex;
    ImageWritingStrategy strategy;
};

StrategyStore& strategyStore()
{
    // A local static is constructed on first use, thread-safely, so it exists however early the
    // first writer is built.
    static StrategyStore store;
    return store;
}

[[noreturn]] void throwWriteError(const QString& fileName, const QString& reason)
{
    // The error is assembled by hand because the system's reason has to be appended to the message
    // before it is logged and thrown.
    RTE::FileWriteError error(fileName);
    error.setMessage(error.message() + QStringLiteral(": ") + reason);
    error.setLocation(QString::fromUtf8(__FILE__), __LINE__);
    error.log();
    throw error;
}

std::uint32_t headerBitsPerPixel(ImageWriter::E_BitsPerPixel kind)
{
    // Only the two integer kinds are told by their bit depth; float, double and bool write 0 here
    // and are identified by headerV2For instead.
    switch (kind)
    {
    case ImageWriter::e16Bit:
        return 16;
    case ImageWriter::e8Bit:
        return 8;
    default:
        return 0;
    }
}

ImageHeaderV2 headerV2For(ImageWriter::E_BitsPerPixel kind)
{
    // The counterpart of headerBitsPerPixel: 16-bit and 8-bit images leave both fields 0, as their
    // bit depth already identifies them.
    switch (kind)
    {
    case ImageWriter::eFloat:
        return {1, ImsFloatData};
    case ImageWriter::eDouble:
        return {1, ImsDoubleData};
    case ImageWriter::eBool:
        return {1, ImsBoolData};
    default:
        return {0, 0};
    }
}
} // namespace

ImageWriter::ImageWriter(unsigned int width, unsigned int height, unsigned int framesPerImage, E_BitsPerPixel kind,
                         const QString& compressorName)
    : ImageWriter(width, height, framesPerImage, kind, compressorName, nullptr)
{
}

ImageWriter::ImageWriter(unsigned int width, unsigned int height, unsigned int framesPerImage, E_BitsPerPixel kind,
                         const QString& compressorName, std::unique_ptr<ImageWriterFile> frameDataFile)
    : m_width(width), m_height(height), m_framesPerImage(framesPerImage), m_kind(kind)
{
    // One copy serves the whole constructor, so a strategy replaced meanwhile by another thread
    // cannot mix with this one, and later changes do not reach this writer.
    const ImageWritingStrategy strategy = writingStrategy();
    // Chunk size and parallel writes go only into a file created here; a file passed in by the
    // caller keeps its own. The size limit and the compressor below are set on either.
    m_frameData = frameDataFile
                      ? std::move(frameDataFile)
                      : std::make_unique<ImageWriterFile>(strategy.m_maxChunkSize, strategy.m_maxParallelWrites);
    m_frameData->setMaxFileSize(static_cast<unsigned long>(Private::Ims::DefaultMaxFileSize));
    const QString fixed = fixedCompressor(compressorName.isEmpty() ? strategy.m_compressionName : compressorName);
    if (!fixed.isEmpty())
        m_frameData->setCompressor(fixed, strategy.m_compressionLevel, strategy.m_compressionThreads);
}

ImageWriter::~ImageWriter()
{
    try
    {
        // The qualified name makes plain that no override runs: the derived part is already
        // destroyed here. ScalarFieldWriter::Close only forwards to this one, so nothing is left
        // out.
        ImageWriter::Close();
    }
    catch (...)
    {
        // A destructor completes what it can and reports nothing.
    }
}

QString ImageWriter::fixedCompressor(const QString& name) const
{
    if (name.isEmpty() || name == QLatin1String("Uncompressed"))
        return {};
    // Float and double frames accept Zlib alone, 8-bit and bool frames no compressor. Any other
    // name is dropped silently rather than refused, so a strategy's default suits every pixel
    // kind: "Zlib" for e8Bit yields an empty name, without the length and plug-in checks below.
    if (m_kind == eFloat || m_kind == eDouble)
    {
        if (name != QLatin1String("Zlib"))
            return {};
    }
    else if (m_kind == e8Bit || m_kind == eBool)
        return {};
    if (name.length() > static_cast<qsizetype>(CompressorNameSize))
        RTE_THROW(RTE::Exception, QStringLiteral("Compressor name too long"));
    // The object is created only to prove that the plug-in can be had, and is destroyed on return.
    // The cast gives null both for a missing object and for one of another type.
    std::unique_ptr<RTE::I_Plugin> probe =
        RTE::C_PluginFactory::GetInstance()->CreatePluginObjectPtr(RTE::CompressionPluginName, name.toStdString());
    if (dynamic_cast<RTE::I_Compression*>(probe.get()) == nullptr)
        RTE_THROW(RTE::Exception,
                  QStringLiteral("Compressor plugin '%1' does not exist or can't be initialized").arg(name));
    return name;
}

void ImageWriter::Open(const QString& givenPrefix)
{
    // Checked before anything changes, so a second Open leaves the running stream as it is.
    RTE_VERIFY(!m_toc.isOpen(), QStringLiteral("Writer is already opened."));
    // The frame-data files are named absolutely: a relative prefix is taken from the working
    // folder now, once, so that every file of the stream lands beside the header.
    const QString prefix = C_SetUtilities::AbsoluteSetPath(givenPrefix);
    m_prefix = prefix;
    m_toc.setFileName(GetFilenameForTOC(prefix));
    // Unbuffered: each write of the table reaches the system at once and is checked there.
    if (!m_toc.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Opening file '") + m_toc.fileName() +
                                               QStringLiteral("' for writing failed: ") + m_toc.errorString());
    // The counters describe the file just truncated, so nothing of an earlier stream may carry
    // over.
    m_pendingEntries.clear();
    m_tableEntries = 0;
    m_tableRoom = 0;

    // Whatever fails from here on closes what was opened, so that Open can be retried.
    try
    {
        ImageHeader header;
        header.imageCount = 0;
        header.framesPerImage = m_framesPerImage;
        header.width = m_width;
        header.height = m_height;
        header.bitsPerPixel = headerBitsPerPixel(m_kind);
        // Taken from the frame-data file, not from the constructor's argument, so the header names
        // the compressor left after fixedCompressor.
        header.compressorName = m_frameData->compressor();
        const ImageHeaderV2 headerV2 = headerV2For(m_kind);

        m_frameData->setFileName(prefix, QString::fromLatin1(Private::Ims::Extension));
        if (!m_frameData->open())
            RTE_THROW(RTE::Exception,
                      QCoreApplication::translate("SetApi::ImageWriter", "Failed opening file '%1' for writing: %2")
                          .arg(m_frameData->currFilename(), m_frameData->errorString()));
        if (!WriteImageHeaderToOpenedFile(m_toc, header, headerV2))
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Writing header to file '") + m_toc.fileName() + QStringLiteral("' failed."));
        if (m_decoderConfig.isValid())
            m_decoderConfig.save(prefix + QString::fromLatin1(Private::Ims::DecoderFileSuffix));
    }
    catch (...)
    {
        // An exception from this close is swallowed so that it cannot replace the first one. Once
        // the inner handler ends, the bare throw below refers to the original failure again.
        try
        {
            m_frameData->close();
        }
        catch (...)
        {
        }
        m_toc.close();
        throw;
    }
}

void ImageWriter::AppendFrame(const RTE::MemoryBlock& frame)
{
    RTE_VERIFY(m_toc.isOpen(), QStringLiteral("Writer not opened."));
    RTE_VERIFY(m_frameData->isOpen(), QStringLiteral("FrameData-file is not opened."));

    // The room for the entry comes first: a frame that the table could not list is not
    // written at all.
    reserveTableRoom(m_tableEntries + m_pendingEntries.size() + 1);
    const FrameDescriptor entry =
        m_frameData->write(static_cast<const char*>(frame.get()), static_cast<unsigned long>(frame.size()));
    // A size of 0 in the returned descriptor marks a failed write; throwing here keeps such an
    // entry out of the pending list.
    if (entry.size == 0)
        RTE_THROW(RTE::Exception,
                  QCoreApplication::translate("SetApi::ImageWriter", "Failed to write image data to file '%1': %2")
                      .arg(m_frameData->currFilename(), m_frameData->errorString()));
    m_pendingEntries.push_back(entry);

    ++m_frameCounter;
    // The test for 0 comes first because it keeps the modulo from dividing by zero. With the
    // default of 10, the 10th, 20th and 30th frames flush.
    if (m_flushIndex == 0 || m_frameCounter % m_flushIndex == 0)
    {
        // The frame bytes go to the system first, then the entries that list them.
        m_frameData->flush();
        writePendingEntries();
    }
}

void ImageWriter::reserveTableRoom(std::uint64_t count)
{
    using Private::Ims::EntrySize;
    using Private::Ims::HeaderSize;
    if (count <= m_tableRoom)
        return;
    // The room is zero bytes written, not a file made longer: a hole in the file would need
    // the disk space only when an entry fills it. One flush interval of entries, at most
    // 1024 at a time: the room is made again whenever the entries waiting need more.
    const std::uint64_t step = std::clamp<std::uint32_t>(m_flushIndex, 1, 1024);
    // With a flush index of 10, the first frame asks for 1 entry and gets room for 10, frames 2 to
    // 10 return early above, and frame 11 raises the room to 20. With an index of 0 the step is 1,
    // so the room grows frame by frame.
    const std::uint64_t wanted = std::max<std::uint64_t>(count, m_tableRoom + step);
    const QByteArray zeros(static_cast<qsizetype>((wanted - m_tableRoom) * EntrySize), '\0');
    // Stays -1 when the seek fails, which then counts as nothing written.
    qint64 written = -1;
    if (m_toc.seek(static_cast<qint64>(HeaderSize + m_tableRoom * EntrySize)))
        written = m_toc.write(zeros);
    if (written == zeros.size())
    {
        m_tableRoom = wanted;
        return;
    }
    // As much room as the disk took, in whole entries; a piece of an entry is cut again.
    m_tableRoom += written > 0 ? static_cast<std::uint64_t>(written) / EntrySize : 0;
    // If the room was 10 and the disk took seven and a half more entries, the room is now 17 and
    // the file ends exactly there.
    m_toc.resize(static_cast<qint64>(HeaderSize + m_tableRoom * EntrySize));
    // Clears the short write's error, so that it does not linger as the reason for a later
    // failure.
    m_toc.unsetError();
    // A short growth is an error only if this frame's entry has no place; with room for 17, a
    // count of 11 goes on normally.
    if (count > m_tableRoom)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Writer overflows harddisc capacity."));
}

void ImageWriter::writePendingEntries()
{
    using Private::Ims::EntrySize;
    using Private::Ims::HeaderSize;
    if (m_pendingEntries.empty())
        return;
    // All entries are packed into one buffer and go out in a single write.
    QByteArray bytes(static_cast<qsizetype>(m_pendingEntries.size() * EntrySize), '\0');
    for (std::size_t i = 0; i < m_pendingEntries.size(); ++i)
        Private::Ims::packEntry(m_pendingEntries[i], reinterpret_cast<unsigned char*>(bytes.data()) + i * EntrySize);
    qint64 written = -1;
    // Writing starts behind the entries already listed, which also overwrites a partly written
    // entry left by an earlier attempt.
    if (m_toc.seek(static_cast<qint64>(HeaderSize + m_tableEntries * EntrySize)))
        written = m_toc.write(bytes);
    // The entries written whole are listed; the others stay pending and are written again
    // into the same room.
    const std::size_t whole =
        written > 0 ? std::min(m_pendingEntries.size(), static_cast<std::size_t>(written) / EntrySize) : 0;
    // If 10 entries wait and three and a half reach the disk, 3 become listed and 7 stay pending.
    // The count and the list must change together, since their sum is the number of frames
    // appended.
    m_tableEntries += whole;
    m_pendingEntries.erase(m_pendingEntries.begin(), m_pendingEntries.begin() + static_cast<std::ptrdiff_t>(whole));
    if (!m_pendingEntries.empty())
    {
        m_toc.unsetError();
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Writer overflows harddisc capacity."));
    }
}

void ImageWriter::DiscardUnlistedFramesFrom(std::uint64_t frame)
{
    // With 20 entries listed and 5 pending, frame 22 keeps pending entries 20 and 21, frame 18
    // drops all five but leaves the listed ones, and frame 25 changes nothing. The frames' bytes
    // stay in the frame-data file; only their entries go.
    const std::uint64_t first = std::max(frame, m_tableEntries);
    if (first < m_tableEntries + m_pendingEntries.size())
        m_pendingEntries.resize(static_cast<std::size_t>(first - m_tableEntries));
}

void ImageWriter::Close()
{
    // Holds the first failure until every step has run, so that one error does not keep the table
    // from being completed.
    std::exception_ptr failure;
    try
    {
        m_frameData->close();
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    // Skipped when the table is not open, as when the destructor runs after an explicit Close.
    if (m_toc.isOpen())
    {
        // Every frame appended went to the system before AppendFrame returned, so a failed
        // close of the frame-data file loses none of them: their entries are written all
        // the same, into the room kept for them.
        try
        {
            writePendingEntries();
        }
        catch (...)
        {
            // An earlier failure of the frame-data file takes precedence over this one.
            if (!failure)
                failure = std::current_exception();
        }
        m_pendingEntries.clear();
        // Leaves the header and the listed entries only. With a flush index of 10 and 23 frames,
        // the room is 30 and the last 7 zero entries are cut.
        const bool cut =
            m_toc.resize(static_cast<qint64>(Private::Ims::HeaderSize + m_tableEntries * Private::Ims::EntrySize));
        // Read before the close below, because closing a QFile resets its error text.
        const QString reason = m_toc.errorString();
        m_toc.close();
        m_tableRoom = m_tableEntries;
        if (!failure && !cut)
            throwWriteError(m_toc.fileName(), reason);
    }
    // Thrown last, when the table is already cut and closed.
    if (failure)
        std::rethrow_exception(failure);
}

void ImageWriter::SetSplitFileSize(unsigned long long size)
{
    m_frameData->setMaxFileSize(static_cast<unsigned long>(size));
}

void ImageWriter::SetFlushIndex(unsigned int flushIndex)
{
    // The value also sets how far reserveTableRoom grows the table ahead, there limited to between
    // 1 and 1024 entries.
    m_flushIndex = flushIndex;
}

unsigned int ImageWriter::bytePerPixel() const
{
    switch (m_kind)
    {
    case e16Bit:
        return 2;
    case eFloat:
        return 4;
    case eDouble:
        return 8;
    default:
        return 1;
    }
}

QString ImageWriter::compressorName() const
{
    return m_frameData->compressor();
}

QString ImageWriter::GetCorrespondingReaderType() const
{
    return QString::fromLatin1(RecordingFamily::FrameReader);
}

QString ImageWriter::GetCorrespondingReaderName() const
{
    return QString::fromStdString(ImsFrameReader::PluginName());
}

QString ImageWriter::GetFormatDescription() const
{
    return QStringLiteral("Halvoren image stream format");
}

void ImageWriter::setDecoderConfig(const DataObjects::FrameDecoder::DecoderConfiguration& configuration)
{
    m_decoderConfig = configuration;
}

bool ImageWriter::usesDecoders() const
{
    // QVersionNumber compares number by number, so 10.10.0 counts as later than 10.2.0.
    return m_decoderConfig.isValid() && m_decoderConfig.minimalZentuVersion() >= QVersionNumber(10, 2, 0);
}

void ImageWriter::setWritingStrategy(const ImageWritingStrategy& strategy)
{
    if (strategy.m_compressionName.length() > 32)
        RTE_THROW(RTE::InvalidArgumentError,
                  QStringLiteral("Invalid argument: 'strategy.m_compressionName.length() > 32'"));
    // The values are corrected in a local copy first, so the lock is held only for the assignment
    // and a refused name leaves the store untouched.
    ImageWritingStrategy stored = strategy;
    if (stored.m_maxChunkSize == 0)
        stored.m_maxChunkSize = Private::Ims::DefaultMaxFileSize;
    if (stored.m_compressionThreads < 2)
        stored.m_compressionThreads = 1;
    StrategyStore& store = strategyStore();
    std::lock_guard lock(store.mutex);
    store.strategy = stored;
}

ImageWritingStrategy ImageWriter::writingStrategy()
{
    StrategyStore& store = strategyStore();
    std::lock_guard lock(store.mutex);
    // The returned copy is made before the lock is released.
    return store.strategy;
}

QString ImageWriter::GetFilenameForTOC(const QString& prefix)
{
    // The prefix "run" gives "run-0.ims"; index 0 belongs to the table, and the frame-data files
    // count from 1.
    return QStringLiteral("%1-0.ims").arg(prefix);
}

QString ImageWriter::GetFilenameForFrameData(const QString& prefix, unsigned int index)
{
    return ImageWriterFile::makeFilenameFrom(prefix, QString::fromLatin1(Private::Ims::Extension), index);
}

// ---------------------------------------------------------------------------------
// MaskWriter
// ---------------------------------------------------------------------------------

MaskWriter::MaskWriter(unsigned int width, unsigned int height, unsigned int framesPerImage)
    : ImageWriter(width, height, framesPerImage, eBool, QString())
{
}

MaskWriter::~MaskWriter() = default;

QString MaskWriter::GetCorrespondingReaderType() const
{
    // Type and name together select the reader plug-in, so both differ from those of plain image
    // streams.
    return QString::fromLatin1(RecordingFamily::MaskFrameReader);
}

QString MaskWriter::GetCorrespondingReaderName() const
{
    return QStringLiteral("Masks");
}

QString MaskWriter::GetFormatDescription() const
{
    return QStringLiteral("Halvoren mask stream format");
}

// ---------------------------------------------------------------------------------
// ScalarFieldWriter
// ---------------------------------------------------------------------------------

ScalarFieldWriter::ScalarFieldWriter(unsigned int width, unsigned int height, unsigned int framesPerImage,
                                     E_BitsPerPixel kind, const QString& name, const Hn::LinearScale& intensityScale,
                                     const QString& compressorName)
    : ImageWriter(width, height, framesPerImage, kind, compressorName), m_name(name), m_intensityScale(intensityScale)
{
    // When this throws, the base part is already built and its destructor runs Close, which finds
    // no open table.
    RTE_VERIFY(!m_name.isEmpty(), QStringLiteral("Empty name of scalar field is not allowed"));
}

ScalarFieldWriter::~ScalarFieldWriter() = default;

void ScalarFieldWriter::Open(const QString& prefix)
{
    // The XML is built in memory and written before the ims files are opened, so if the header
    // cannot be stored, no ims file is created.
    QByteArray document;
    QXmlStreamWriter xml(&document);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("ScalarField"));
    xml.writeStartElement(QStringLiteral("Name"));
    xml.writeAttribute(QStringLiteral("Name"), m_name);
    xml.writeEndElement();
    Private::WriteScale(xml, QStringLiteral("ScaleI"), m_intensityScale);
    xml.writeEndElement();
    xml.writeEndDocument();
    RTE::writeFileSafely(GetFilenameForScalarFieldName(prefix), document);

    ImageWriter::Open(prefix);
}

void ScalarFieldWriter::Close()
{
    // Nothing to add for the header file, which Open has already written completely.
    ImageWriter::Close();
}

QString ScalarFieldWriter::GetCorrespondingReaderType() const
{
    return QString::fromLatin1(RecordingFamily::ScalarFieldFrameReader);
}

QString ScalarFieldWriter::GetCorrespondingReaderName() const
{
    return QStringLiteral("ScalarField");
}

QString ScalarFieldWriter::GetFormatDescription() const
{
    return QStringLiteral("Halvoren scalar field stream format");
}

QString ScalarFieldWriter::GetFilenameForScalarFieldName(const QString& prefix)
{
    // The prefix "run" gives "run-0.sfn", next to the table "run-0.ims".
    return QStringLiteral("%1-0.sfn").arg(prefix);
}
} // namespace SetApi
