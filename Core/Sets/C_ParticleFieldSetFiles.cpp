/*
 * Stores and loads the tracks, scales and attributes of a particle field set, each in files of
 * their own inside the set's folder. Tracks and scales are written through RTE::SafeFileWriter and
 * take effect only when committed; their readers check a stored count against the bytes present
 * before sizing memory by it. Version 2 tracks are one block of fixed records, while versions 0
 * and 1 follow each record with its position list and may run on over numbered files;
 * ConvertTracksFromV1 carries such tracks into the recent field. Attribute streams hold numbered
 * images, and appending to one reads the whole stream, changes one image and replaces the file.
 * The two getters at the end turn read errors into empty or partial results instead of passing
 * them on.
 */
#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/RegularFile.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/ParticleFieldSetRecords.h"

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Common/ActivityControl.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SafeFileWriter.h"
#include "Core/Common/UnitConstants.h"
#include "Core/DataObjects/DataObjectAttributeSink.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldManagerV1.h"
#include "Core/Sets/ReaderWriter/AttributeReader.h"
#include "Core/Sets/ReaderWriter/AttributeWriter.h"
#include "Core/Sets/ReaderWriter/ScaleReaderWriterShared.h"
#include "Core/Sets/ReaderWriter/StreamSetTools.h"
#include "Core/Sets/StreamSetConversion.h"
#include "Core/Sets/Tools.h"
#include "Utils/LinearScale.h"

#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace SetApi
{
namespace
{
const QString TracksWriteFailed = QStringLiteral("Can't write track data, e.g. no space left on device");
const QString UnexpectedXml = QStringLiteral("Detected unexpected/invalid XML-content.");

//! The decimal text of a byte count that may exceed 64 bits.
QString byteCountText(unsigned __int128 value)
{
    // The loop body runs before the test, so a value of 0 still gives the text "0" and not an
    // empty string.
    QString digits;
    do
    {
        // The remainder is the lowest digit, so each new digit goes in front: 120 grows as "0",
        // "20", "120".
        digits.prepend(QChar(u'0' + static_cast<char16_t>(value % 10)));
        value /= 10;
    } while (value != 0);
    return digits;
}

// The required size is 128 bits wide because it may be the product of a count and a record size
// that both come from a damaged file. As the function never returns, callers may go on after their
// check without an else branch.
[[noreturn]] void throwCorruptTracks(unsigned long long bytesRead, unsigned __int128 bytesRequired)
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Corrupt tracks file (") + QString::number(bytesRead) +
                                           QStringLiteral(" bytes read but required ") + byteCountText(bytesRequired) +
                                           QStringLiteral(" bytes)"));
}

//! Bytes between the file's position and its end.
unsigned long long bytesLeft(const QFileDevice& file)
{
    // The difference is taken signed and limited to 0: a position behind the end would otherwise
    // turn into a huge unsigned byte count and let every check pass.
    const qint64 left = file.size() - file.pos();
    return left > 0 ? static_cast<unsigned long long>(left) : 0;
}

//! Checks that `count` records of `recordSize` bytes fit into what is left of the file.
void checkTrackBytes(const QFileDevice& file, unsigned long long count, unsigned int recordSize)
{
    // Widened before multiplying, as 64 bits could wrap: 2^61 records of 40 bytes come to 5 *
    // 2^64, which would be 0 in 64 bits and seem to fit.
    const unsigned __int128 required = static_cast<unsigned __int128>(count) * recordSize;
    const unsigned long long left = bytesLeft(file);
    if (required > left)
        throwCorruptTracks(left, required);
}

//! Opens a file for writing beside the old one; RTE::VerificationFailed when it cannot.
void openForReplacing(RTE::SafeFileWriter& file)
{
    try
    {
        file.open();
    }
    catch (const RTE::FileWriteError&)
    {
        Private::throwSafeWriteFailed(file, QStringLiteral("Can't create file ") + file.path());
    }
}

// Hands a write error to throwSafeWriteFailed, so the track writers can call this in sequence
// without looking at a result.
void writeTrackBytes(RTE::SafeFileWriter& file, const void* data, qint64 size)
{
    try
    {
        file.write(data, size);
    }
    catch (const RTE::FileWriteError&)
    {
        Private::throwSafeWriteFailed(file, TracksWriteFailed);
    }
}

// Has to follow the last write of each track file, since the data lies beside the old file until
// then. It reports the same text as a failed write, as a full device may show up only here.
void commitTracks(RTE::SafeFileWriter& file)
{
    try
    {
        file.commit();
    }
    catch (const RTE::FileWriteError&)
    {
        Private::throwSafeWriteFailed(file, TracksWriteFailed);
    }
}

//! Moves the reader on to the next start element, staying on one it stands on.
bool toStartElement(QXmlStreamReader& reader)
{
    // Nothing is read when the reader already stands on a start element, so a caller that has used
    // an element must step off it or it will find the same one again. atEnd() is also true after
    // an XML error, so malformed content ends the loop with false.
    while (!reader.isStartElement())
    {
        if (reader.atEnd())
            return false;
        reader.readNext();
    }
    return true;
}

//! Reads the next required scale element into the scale.
void readRequiredScale(QXmlStreamReader& reader, const QString& name, Hn::LinearScale& scale)
{
    // The elements are taken strictly in file order: a different start element in this place is an
    // error and is not skipped in search of the name.
    if (!toStartElement(reader) || reader.name() != name)
        RTE_THROW(RTE::VerificationFailed, UnexpectedXml);
    scale = Private::ReadScale(reader);
    // Moves on so that the next toStartElement call cannot stop at this scale again.
    reader.readNext();
}

//! Reads the given image of the stream at the prefix into the attributes.
void readStreamImage(Private::C_AttributeReader& reader, unsigned int image, DataObjects::Attributes& attributes)
{
    // The reader must already be open and stays open, so a caller can fetch several images in a
    // row before closing it.
    DataObjects::DataObjectAttributeSink sink(attributes);
    reader.ReadAttributes(image, sink);
}

//! Rewrites the attribute stream of the prefix: the containers are written into a stream
//! beside it, one image each, which then replaces the old stream. Without `nextImage`
//! a single container forms the stream's one image.
void replaceAttributeStream(const QString& prefix, const std::vector<DataObjects::AttributesContainer>& images,
                            bool systemAttributes, bool nextImage)
{
    // The temporary stream lies in the same folder as the final one, which keeps the later rename
    // within one file system.
    const QString temporaryPrefix = prefix + QStringLiteral(".writing");
    // The stream classes are given the prefix without ".attr", but removing and renaming need the
    // full file name.
    const QString temporaryFile = temporaryPrefix + QStringLiteral(".attr");
    const QString finalFile = prefix + QStringLiteral(".attr");
    try
    {
        AttributeWriter writer;
        // The flag has to match how the stream was first written: WriteAttributes enables system
        // attributes, WriteBlockAttributes does not.
        if (systemAttributes)
            writer.EnableSystemAttributes();
        writer.Open(temporaryPrefix);
        for (const DataObjects::AttributesContainer& image : images)
        {
            Private::storeAttributesContainerIntoAttributeSink(image, writer);
            // Called after the last image too, just as in WriteBlockAttributes, so a stream of 3
            // blocks gets 3 separators; the size check in AppendBlockAttributes counts on this.
            if (nextImage)
                writer.NextImage();
        }
        // Closing is part of the guarded block, so an error raised while finishing the stream also
        // removes the temporary file.
        writer.Close();
    }
    catch (...)
    {
        // The old stream has not been touched at this point; only the unfinished copy goes.
        QFile::remove(temporaryFile);
        throw;
    }
    // rename() replaces the old stream in one step.
    if (std::rename(QFile::encodeName(temporaryFile).constData(), QFile::encodeName(finalFile).constData()) != 0)
    {
        // After a failed rename the old stream is still in place, so the copy is dropped and the
        // error reported.
        QFile::remove(temporaryFile);
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't rename file ") + temporaryFile);
    }
}
} // namespace

// Writes the head and then all records as one block into file number 0. The size limit is not used
// here, so this version has no continuation files.
void C_ParticleFieldSet::WriteTracks(const DataObjects::ParticleField& field, unsigned long long /*maxFileSize*/) const
{
    RTE::SafeFileWriter file(GetTracksFileName(0));
    openForReplacing(file);
    Private::ParticleTrackFileHead head;
    head.version = 2;
    // ReadTracks sizes its list by this count, so it must equal the number of records that
    // GetTrackInfo returns below.
    head.trackCount = field.TrackCount();
    head.recordSize = sizeof(DataObjects::ParticleTrackInfo);
    writeTrackBytes(file, &head, sizeof(head));
    const std::vector<DataObjects::ParticleTrackInfo> records = field.GetTrackInfo();
    writeTrackBytes(file, records.data(), static_cast<qint64>(records.size() * sizeof(DataObjects::ParticleTrackInfo)));
    commitTracks(file);
}

// Reads what WriteTracks wrote: the head is verified field by field, then the records are read in
// a single call straight into memory, and the field receives them only once they are complete.
void C_ParticleFieldSet::ReadTracks(DataObjects::ParticleField& field, const RTE::I_ActivityControl& control) const
{
    // Every failure names the file, with the system's reason when it does not open.
    readingSetFile(GetTracksFileName(0), [&] {
        QFile file(GetTracksFileName(0));
        if (!openRegularFile(file))
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Missing tracks file"));
        Private::ParticleTrackFileHead head;
        // The presets stand for "nothing read": an empty file leaves -1 here and is refused by the
        // version check.
        head.version = -1;
        head.trackCount = 0;
        head.recordSize = 0;
        file.read(reinterpret_cast<char*>(&head), sizeof(head));
        if (head.version != 2)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid version of tracks file"));
        // The records are copied as raw memory, so a file with any other record size cannot be
        // interpreted with this struct.
        if (head.recordSize != sizeof(DataObjects::ParticleTrackInfo))
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid size of particle track info"));

        // The count comes from the file: it must fit into what the file holds before the
        // list is sized.
        checkTrackBytes(file, head.trackCount, head.recordSize);
        std::vector<DataObjects::ParticleTrackInfo> records(head.trackCount);
        // The cast cannot overflow, because the check above has limited the product to the file's
        // remaining size, itself a qint64.
        const qint64 required = static_cast<qint64>(records.size() * sizeof(DataObjects::ParticleTrackInfo));
        // With no tracks the vector's data pointer may be null, so the read is left out and 0
        // bytes count as complete.
        const qint64 got = required == 0 ? 0 : file.read(reinterpret_cast<char*>(records.data()), required);
        // read() returns -1 on an error, which is reported as 0 bytes read instead of a huge
        // unsigned number.
        if (got != required)
            throwCorruptTracks(got < 0 ? 0 : static_cast<unsigned long long>(got),
                               static_cast<unsigned long long>(required));
        field.SetTrackInfo(records, control);
    });
}

// Writes a head, then for each track its record directly followed by its position list. With a
// size limit the tracks are spread over numbered files, and a limit of 0 keeps them all in one.
void C_ParticleFieldSet::WriteTracksV1(const DataObjects::ParticleFieldManagerV1& field,
                                       unsigned long long maxFileSize) const
{
    unsigned int fileNumber = 0;
    auto file = std::make_unique<RTE::SafeFileWriter>(GetTracksFileName(0));
    openForReplacing(*file);
    Private::ParticleTrackFileHead head;
    head.version = 1;
    head.trackCount = field.TrackCount();
    // ReadTracksV1 accepts only 40 bytes for version 1, so a change to the record struct makes new
    // files unreadable.
    head.recordSize = sizeof(ParticleTrackInfo);
    writeTrackBytes(*file, &head, sizeof(head));

    unsigned long long tracksInFile = 0;
    for (unsigned long long i = 0; i < field.TrackCount(); ++i)
    {
        const DataObjects::ParticleTrackV1& track = field.GetTrack(i);
        const std::vector<unsigned int>& positions = track.GetListOfPositionsInSnapshots();
        const unsigned long long listSize = positions.size() * sizeof(unsigned int);
        // At position 900 a list of 30 positions (120 bytes) reaches 1020, so a limit of 1000
        // starts a new file. The test on tracksInFile gives each file at least one track: a single
        // list longer than the limit is still written, and no file is left empty on its account.
        if (maxFileSize != 0 && tracksInFile > 0 &&
            static_cast<unsigned long long>(file->pos()) + listSize > maxFileSize)
        {
            // A track never straddles two files; the numbered files have no head.
            commitTracks(*file);
            // The finished file is committed before its writer is replaced here. The number is
            // raised first, so the first continuation is file 1.
            file = std::make_unique<RTE::SafeFileWriter>(GetTracksFileName(++fileNumber));
            openForReplacing(*file);
            tracksInFile = 0;
        }
        ParticleTrackInfo record;
        record.firstSnapshot = track.GetFirstSnapshotIndex();
        record.trackIndex = track.GetTrackIndex();
        // The reader takes exactly this many positions from behind the record, so it must equal
        // the length of the list written below.
        record.particleCount = track.GetNumberOfParticles();
        const Math::BoundingBoxT<float>& box = track.GetBounds();
        // The ranges are stored low to high whichever corner holds the smaller value: corners 5
        // and 2 become 2 and 5.
        record.xRange[0] = std::min(box.GetMin().x, box.GetMax().x);
        record.xRange[1] = std::max(box.GetMin().x, box.GetMax().x);
        record.yRange[0] = std::min(box.GetMin().y, box.GetMax().y);
        record.yRange[1] = std::max(box.GetMin().y, box.GetMax().y);
        record.zRange[0] = std::min(box.GetMin().z, box.GetMax().z);
        record.zRange[1] = std::max(box.GetMin().z, box.GetMax().z);
        writeTrackBytes(*file, &record, sizeof(record));
        writeTrackBytes(*file, positions.data(), static_cast<qint64>(listSize));
        ++tracksInFile;
    }
    // Commits the last file, which for a field without tracks is file 0 holding nothing but the
    // head.
    commitTracks(*file);
}

// Reads one record in either layout and moves the file behind it. False means that the file ended
// before a full record, in which case the record's content must not be used.
bool C_ParticleFieldSet::ReadTrackInfoByVersion(QFile& file, ParticleTrackInfo& record, int version) const
{
    if (version != 0)
        return Private::readRecord(file, record);
    // Zeroed so that a short read leaves defined bytes for the conversion below, which runs in any
    // case.
    unsigned char bytes[48] = {};
    const bool complete =
        file.read(reinterpret_cast<char*>(bytes), sizeof(bytes)) == static_cast<qint64>(sizeof(bytes));
    // Version 0: first snapshot, track index, 8 unused bytes, count, then the six bounds.
    unsigned char converted[40];
    // Moves the 48-byte layout into the 40-byte one: bytes 0-11 stay, 20-23 go to 12-15 and 24-47
    // go to 16-39, which drops the unused bytes 12-19. The result is copied over the struct
    // bytewise, so this depends on its member layout.
    std::copy(bytes, bytes + 12, converted);
    std::copy(bytes + 20, bytes + 24, converted + 12);
    std::copy(bytes + 24, bytes + 48, converted + 16);
    std::copy(converted, converted + sizeof(converted), reinterpret_cast<unsigned char*>(&record));
    return complete;
}

// Reads versions 0 and 1. The head in file 0 gives the number of tracks over all files; whenever a
// file has no further full record, reading goes on in the next numbered one.
void C_ParticleFieldSet::ReadTracksV1(DataObjects::ParticleFieldManagerV1& field,
                                      const RTE::I_ActivityControl& control) const
{
    auto file = std::make_unique<QFile>(GetTracksFileName(0));
    if (!openRegularFile(*file))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Missing tracks file"));
    Private::ParticleTrackFileHead head;
    head.version = -1;
    head.trackCount = 0;
    head.recordSize = 0;
    file->read(reinterpret_cast<char*>(&head), sizeof(head));
    // The unsigned comparison refuses negative versions as well: the preset -1 becomes 4294967295.
    if (static_cast<uint32_t>(head.version) > 1)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid version of tracks file"));
    // Besides matching the record layout to the version, this ensures that the division by the
    // record size below is never by zero.
    if (head.recordSize != (head.version == 1 ? 40u : 48u))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid size of particle track info"));

    // The count comes from the file: memory is reserved only for as many records as
    // "tracks.bin" and its continuation files can hold; a count beyond them ends at the
    // first continuation file that is missing.
    unsigned long long available = bytesLeft(*file);
    // Counts the continuation files from 1 up to the first gap, the same sequence in which the
    // loop below opens them.
    for (unsigned int k = 1;; ++k)
    {
        const QFileInfo continuation(GetTracksFileName(k));
        if (!continuation.exists())
            break;
        available += static_cast<unsigned long long>(continuation.size());
    }
    // An upper estimate, since the position lists take up space too: 480 bytes of 48-byte records
    // reserve at most 10 tracks, even if the head claims 1000.
    field.ReserveMemoryForTracks(std::min<unsigned long long>(head.trackCount, available / head.recordSize));
    unsigned int fileNumber = 0;
    std::vector<unsigned int> positions;
    for (unsigned long long i = 0; i < head.trackCount; ++i)
    {
        if (control.isCanceled())
            break;
        ParticleTrackInfo record;
        // As a track never straddles two files, a record that cannot be read in full marks the end
        // of this file and not yet an error.
        if (!ReadTrackInfoByVersion(*file, record, head.version))
        {
            // The file is finished: the track continues in the next numbered file.
            file->close();
            file = std::make_unique<QFile>(GetTracksFileName(++fileNumber));
            if (!openRegularFile(*file))
                RTE_THROW(RTE::VerificationFailed,
                          QStringLiteral("Missing tracks file ") + QString::number(fileNumber));
            // The failed read may have filled part of the record, so it starts afresh.
            record = ParticleTrackInfo();
            // Measured before the read, which moves the position; the error message needs the
            // bytes that were there. A continuation file without even one full record is corrupt.
            const unsigned long long left = bytesLeft(*file);
            if (!ReadTrackInfoByVersion(*file, record, head.version))
                throwCorruptTracks(left, head.recordSize);
        }
        // Added in 64 bits so that a large stored count cannot wrap to a small sum. With 10
        // snapshots, a track of 3 particles may start at 7 (sum 10) but not at 8 (sum 11).
        if (static_cast<unsigned long long>(record.firstSnapshot) + record.particleCount > field.SnapshotCount())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid track info"));
        // The list must lie in the same file as its record, and this is checked before the vector
        // is sized by the stored count.
        checkTrackBytes(*file, record.particleCount, sizeof(unsigned int));

        // Tracks are created in file order; the track index stored in the record is not handed on.
        DataObjects::ParticleTrackV1& track = field.CreateNewTrack(record.firstSnapshot);
        positions.resize(record.particleCount);
        const qint64 listSize = static_cast<qint64>(positions.size() * sizeof(unsigned int));
        if (listSize != 0)
            file->read(reinterpret_cast<char*>(positions.data()), listSize);
        for (unsigned int position : positions)
            track.AppendIndexForNextSnapshot(position);
        track.SetBounds(
            Math::BoundingBoxT<float>(Math::Point3T<float>(record.xRange[0], record.yRange[0], record.zRange[0]),
                                      Math::Point3T<float>(record.xRange[1], record.yRange[1], record.zRange[1])));
    }
    // A cancelled load leaves no tracks at all, so that a partial list is not taken for the
    // complete one. This also holds when the cancel arrives after the last track.
    if (control.isCanceled())
        field.ClearTracks();
}

void C_ParticleFieldSet::ConvertTracksFromV1(DataObjects::ParticleFieldManagerV1& oldField,
                                             DataObjects::ParticleField& field,
                                             const RTE::I_ActivityControl& control) const
{
    const unsigned long long count = oldField.TrackCount();
    // Without this return, count - 1 would wrap to the largest unsigned value.
    if (count == 0)
        return;
    // The highest index is set first with an empty list as a placeholder; the loop then fills the
    // tracks in ascending order and gives this one its real data last.
    field.SetTrack(count - 1, 0, {});
    for (unsigned long long i = 0; i < count; ++i)
    {
        // Tracks converted so far stay in the field, so the caller has to ask the control whether
        // the result is complete.
        if (control.isCanceled())
            break;
        const DataObjects::ParticleTrackV1& track = oldField.GetTrack(i);
        field.SetTrack(i, track.GetFirstSnapshotIndex(), track.GetListOfPositionsInSnapshots());
    }
}

// Writes the scales as one XML document. ReadScales walks through it in sequence, so the order of
// the elements is part of the format: the four fixed scales, then all scalar scales, then all
// scalar names.
void C_ParticleFieldSet::WriteScales(const Hn::LinearScale& x, const Hn::LinearScale& y, const Hn::LinearScale& z,
                                     const Hn::LinearScale& intensity, const std::vector<Hn::LinearScale>& scalarScales,
                                     const std::vector<QString>& scalarNames) const
{
    RTE::SafeFileWriter file(GetScalesFileName());
    try
    {
        file.open();
    }
    catch (const RTE::FileWriteError&)
    {
        Private::throwSafeWriteFailed(file, QStringLiteral("Can't write scales files"));
    }
    QXmlStreamWriter writer(&file.device());
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("ParticleFieldScales"));
    Private::WriteScale(writer, QStringLiteral("ScaleX"), x);
    Private::WriteScale(writer, QStringLiteral("ScaleY"), y);
    Private::WriteScale(writer, QStringLiteral("ScaleZ"), z);
    Private::WriteScale(writer, QStringLiteral("ScaleI"), intensity);
    for (std::size_t i = 0; i < scalarScales.size(); ++i)
        Private::WriteScale(writer, QStringLiteral("ScaleScalar%1").arg(i), scalarScales[i]);
    for (std::size_t i = 0; i < scalarNames.size(); ++i)
    {
        writer.writeEmptyElement(QStringLiteral("NameScalar%1").arg(i));
        writer.writeAttribute(QStringLiteral("Name"), scalarNames[i]);
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    // QXmlStreamWriter does not throw when the device fails but only records it, so its error
    // state decides whether the file may be committed.
    const bool written = file.commitIfComplete(!writer.hasError());
    if (!written)
        Private::throwSafeWriteFailed(file, QStringLiteral("Writing scales to file failed."));
}

// The sizes of the two scalar lists are input: they tell how many scales and names to look for,
// and entries are filled in place. With empty lists only the four fixed scales are read.
void C_ParticleFieldSet::ReadScales(Hn::LinearScale& x, Hn::LinearScale& y, Hn::LinearScale& z,
                                    Hn::LinearScale& intensity, std::vector<Hn::LinearScale>& scalarScales,
                                    std::vector<QString>& scalarNames) const
{
    // Every failure names the file, with the system's reason when it does not open.
    readingSetFile(GetScalesFileName(), [&] {
        QFile file(GetScalesFileName());
        if (!openRegularFile(file))
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't read scales files"));
        QXmlStreamReader reader(&file);
        reader.readNext();
        // The root element; its name is not looked at.
        toStartElement(reader);
        // Steps off the root element; otherwise the search for "ScaleX" would stop at the root and
        // fail on its name.
        reader.readNext();
        readRequiredScale(reader, QStringLiteral("ScaleX"), x);
        readRequiredScale(reader, QStringLiteral("ScaleY"), y);
        readRequiredScale(reader, QStringLiteral("ScaleZ"), z);
        readRequiredScale(reader, QStringLiteral("ScaleI"), intensity);
        for (std::size_t i = 0; i < scalarScales.size(); ++i)
            readRequiredScale(reader, QStringLiteral("ScaleScalar%1").arg(i), scalarScales[i]);
        for (std::size_t i = 0; i < scalarNames.size(); ++i)
        {
            // A missing name leaves the caller's name as it is.
            if (toStartElement(reader) && reader.name() == QStringLiteral("NameScalar%1").arg(i))
            {
                scalarNames[i] = reader.attributes().value(QStringLiteral("Name")).toString();
                // This stored text is replaced by the constant identifier, so callers get the same
                // name for the diameter whichever form the file holds.
                if (scalarNames[i] == QStringLiteral("Particle diameter"))
                    scalarNames[i] = Constants::ParticleField::DiameterID;
            }
            // Past the end of the document a read would only report a premature end.
            if (!reader.atEnd())
                reader.readNext();
        }
        // Missing names are tolerated above, so broken XML in that part comes to light only
        // through this check.
        if (reader.hasError())
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Reading scales from XML-content failed:\nXML-error is:\n") +
                          reader.errorString());
    });
}

// Writes a stream with a single image, with system attributes and without a closing NextImage;
// AppendGlobalAttributes rewrites it in the same form.
void C_ParticleFieldSet::WriteAttributes(const DataObjects::Attributes& attributes) const
{
    AttributeWriter writer;
    writer.EnableSystemAttributes();
    writer.Open(m_path + QStringLiteral("/attributes"));
    Private::storeAttributesContainerIntoAttributeSink(DataObjects::AttributesContainer(attributes), writer);
    writer.Close();
}

void C_ParticleFieldSet::WriteBlockAttributes(const DataObjects::ParticleField& field) const
{
    AttributeWriter writer;
    writer.Open(m_path + QStringLiteral("/attributesblocks"));
    for (unsigned int block = 0; block < field.BlockCount(); ++block)
    {
        // A block without attributes of its own still gets an empty image, which keeps the image
        // number equal to the block index for the readers.
        const DataObjects::AttributesContainer copy = block < field.m_blockAttributes.size()
                                                          ? field.m_blockAttributes[block]
                                                          : DataObjects::AttributesContainer();
        Private::storeAttributesContainerIntoAttributeSink(copy, writer);
        writer.NextImage();
    }
    writer.Close();
}

// Builds the attributes in layers: the stored ones first, then the values derived from path and
// title, and last those of the current set. Later steps work on what earlier ones left, so their
// order matters.
void C_ParticleFieldSet::ReadAttributes(DataObjects::Attributes& attributes, unsigned int index) const
{
    attributes.clear();
    Private::C_AttributeReader reader;
    reader.Open(m_path + QStringLiteral("/attributes"));
    readStreamImage(reader, 0, attributes);
    reader.Close();
    ConvertAcqTimeAttribute(attributes);
    for (const auto& [name, value] :
         BufferApi::CreateAttributesFromPathValues(GetPath() + QStringLiteral("_") + GetTitle(), false))
    {
        // Removed first, so that the value taken from the path takes the place of a stored
        // attribute of the same name.
        attributes.remove(name);
        attributes.setValue<QString>(name, value);
    }
    AssignCurrentSetAttributes(attributes, GetPath(), index, GetTypeIdentifier());
}

void C_ParticleFieldSet::ReadBlockAttributes(DataObjects::ParticleField& field) const
{
    Private::C_AttributeReader reader;
    reader.Open(m_path + QStringLiteral("/attributesblocks"));
    // The list only grows here; entries beyond the block count are left as they are.
    if (field.m_blockAttributes.size() < field.BlockCount())
        field.m_blockAttributes.resize(field.BlockCount());
    for (unsigned int block = 0; block < field.BlockCount(); ++block)
    {
        DataObjects::AttributesContainer& attributes = field.m_blockAttributes[block];
        attributes.clear();
        readStreamImage(reader, block, attributes);
        ConvertAcqTimeAttribute(attributes);
    }
    reader.Close();
}

void C_ParticleFieldSet::AppendGlobalAttributes(const QString& path, DataObjects::Attributes& attributes)
{
    // The set's lock while its attribute stream is replaced, and what a kill left settled.
    const SetDoor door(SetEntryPoint::ParticleFieldAttributes, {path}, SetAccess::Change);
    const std::unique_ptr<C_ParticleFieldSet> set = Open(path);
    // The container is filled from the stream before the new attributes are added, because the
    // replacement stream has to carry the old ones as well.
    std::vector<DataObjects::AttributesContainer> images(1);
    {
        // The inner scope ends the reader's life before the file it reads is replaced.
        Private::C_AttributeReader reader;
        reader.Open(path + QStringLiteral("/attributes"));
        readStreamImage(reader, 0, images[0]);
        reader.Close();
    }
    images[0].addAttributes(attributes, true);
    replaceAttributeStream(path + QStringLiteral("/attributes"), images, true, false);
}

// Changes one block, but the stream can only be replaced as a whole, so the images of all blocks
// are read and written again.
void C_ParticleFieldSet::AppendBlockAttributes(const QString& path, unsigned int block,
                                               DataObjects::Attributes& attributes)
{
    const SetDoor door(SetEntryPoint::ParticleFieldAttributes, {path}, SetAccess::Change);
    const std::unique_ptr<C_ParticleFieldSet> set = Open(path);
    const unsigned int count = set->getSize();
    // Valid indexes run from 0 to count - 1, so a set without blocks refuses every index.
    if (block >= count)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid block index"));
    std::vector<DataObjects::AttributesContainer> images;
    {
        // The stream must open before anything is sized by the stored block count.
        Private::C_AttributeReader reader;
        const QString prefix = path + QStringLiteral("/attributesblocks");
        reader.Open(prefix);
        // A stream of `count` images holds a separator (12 bytes) and a table entry (8 bytes)
        // for each behind its 1024-byte header: a block count from "info.bin" that the stream
        // cannot hold is refused before anything is sized by it.
        const QString streamFile = prefix + QStringLiteral(".attr");
        // For 3 blocks the file needs at least 1024 + 60 = 1084 bytes. The sum is formed in 64
        // bits, so no 32-bit count can wrap it, and a missing file counts as size 0 and is
        // refused.
        if (static_cast<unsigned long long>(QFileInfo(streamFile).size()) < 1024ULL + 20ULL * count)
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Attribute file is corrupt '") + streamFile + QStringLiteral("'"));
        images.resize(count);
        for (unsigned int image = 0; image < count; ++image)
            readStreamImage(reader, image, images[image]);
        reader.Close();
    }
    images[block].addAttributes(attributes, true);
    replaceAttributeStream(path + QStringLiteral("/attributesblocks"), images, false, true);
}

// Scales and attributes are read in separate guarded blocks, so damage to one file does not hide
// the content of the other.
DataObjects::GlobalAndFrameAttributes C_ParticleFieldSet::GetAttributes(unsigned int index) const
{
    DataObjects::GlobalAndFrameAttributes result;
    try
    {
        Hn::LinearScale x;
        Hn::LinearScale y;
        Hn::LinearScale z;
        Hn::LinearScale intensity;
        // Left empty on purpose of the call: ReadScales then looks for no scalar elements, which
        // are not part of this result.
        std::vector<Hn::LinearScale> scalarScales;
        std::vector<QString> scalarNames;
        ReadScales(x, y, z, intensity, scalarScales, scalarNames);
        // The lists are filled only after the whole read has succeeded, so they hold either one
        // scale each or none.
        result.frameScalesX.push_back(x);
        result.frameScalesY.push_back(y);
        result.frameScalesZ.push_back(z);
        result.frameScalesI.push_back(intensity);
    }
    catch (const std::exception&)
    {
        // A damaged or missing scale file gives empty scale lists.
    }
    try
    {
        ReadAttributes(result.globalAttributes, index);
    }
    catch (const std::exception&)
    {
        // What was read before the error stays.
    }
    return result;
}

// Delivers the scalar scales and names, with the number of scalars taken from the set's
// information record; for information versions 0 and 1 it stays 0.
DataObjects::BufferStructureInformation C_ParticleFieldSet::GetBufferStructureInformation(unsigned int /*index*/) const
{
    DataObjects::BufferStructureInformation information;
    try
    {
        uint32_t scalarCount = 0;
        if (static_cast<uint32_t>(ReadInfoVersion()) >= 2)
            scalarCount = ReadInfoV2().scalarCount;
        // Every scalar needs an element of its own in the scale file: a count beyond the
        // file's bytes cannot be read and is not allocated for.
        if (scalarCount > static_cast<unsigned long long>(QFileInfo(GetScalesFileName()).size()))
            RTE_THROW(RTE::VerificationFailed, UnexpectedXml);
        Hn::LinearScale x;
        Hn::LinearScale y;
        Hn::LinearScale z;
        Hn::LinearScale intensity;
        // Both lists need their final size beforehand, because ReadScales fills existing entries
        // and does not add any.
        std::vector<Hn::LinearScale> scalarScales(scalarCount);
        std::vector<QString> scalarNames(scalarCount);
        ReadScales(x, y, z, intensity, scalarScales, scalarNames);
        information.frameScalarScales = {std::move(scalarScales)};
        information.scalarNames = std::move(scalarNames);
    }
    catch (const std::exception&)
    {
        // The result takes the same form as for a set without scalars, one frame with an empty
        // list, and the names are cleared to agree with it.
        information.frameScalarScales = {{}};
        information.scalarNames.clear();
    }
    return information;
}
} // namespace SetApi
