/*
 * Keeps the list of a stream set's readers and transformers in memory and turns it into XML and
 * back. Both append overloads check an entry before storing it, and loading adds the entries it
 * parses through them, so a file cannot bring in an entry that code could not add. Saving to a
 * path builds the document in memory with the device overload and then replaces the file in one
 * step. Storing a transformer raises the index to version 2, and that version decides the root
 * element and whether a minimal product version is written. Removing frames works on copies of
 * both lists, so a refusal leaves the index as it was. The free functions at the end find the
 * index file in a folder, the version 2 name first.
 */
#include "Core/Sets/StreamSetIndex.h"

#include "Core/Sets/RegularFile.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/SafeFileWriter.h"
#include "Core/DataObjects/FrameTransformer.h"

#include <QBuffer>
#include <QFile>
#include <QFileDevice>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <charconv>
#include <optional>

namespace SetApi
{
namespace
{
// The version 2 name is looked up first, so it wins in a folder that holds both files.
const QString indexFileV2 = QStringLiteral("StreamSet.xml");
const QString indexFileV1 = QStringLiteral("ReaderConfiguration.xml");

// A file prefix is joined to the set folder as folder + "/" + prefix and then opened,
// written, listed and deleted: it must name files inside the folder and must not widen
// a file-name pattern.
bool isValidFilePrefix(const QString& prefix)
{
    // Two dots are refused anywhere in the text, so "a..b" fails as well as "../a". An empty
    // prefix passes this function; both callers test for it themselves.
    if (prefix.contains(QLatin1String("..")))
        return false;
    for (const QChar c : prefix)
    {
        // The separators would lead into another folder. The characters *, ? and [ have a meaning
        // in wildcard patterns, so a prefix such as "Cam*" would match the files of other streams
        // too.
        const char16_t u = c.unicode();
        if (c.category() == QChar::Other_Control || u == u'/' || u == u'\\' || u == u'*' || u == u'?' || u == u'[')
            return false;
    }
    return true;
}

// The throwing form of the prefix rule, used by both append overloads. Empty gets its own message
// because the general one would end in nothing.
void checkFilePrefix(const QString& prefix)
{
    if (prefix.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("File prefix is empty"));
    if (!isValidFilePrefix(prefix))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid file prefix ") + prefix);
}

// Decimal digits only, within 32 bits; anything else is nothing.
std::optional<std::uint32_t> parseUnsigned(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Characters outside Latin-1 become a substitute that is no digit, so the parse below refuses
    // them.
    const QByteArray bytes = text.toLatin1();
    std::uint32_t value = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto [ptr, ec] = std::from_chars(bytes.constData(), end, value, 10);
    // The whole text must be used up: "12a" stops at the "a" and gives nothing. "-1" fails because
    // an unsigned parse takes no sign, and 4294967296 fails as out of range.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// Accepts a version only if nothing follows it: "10.2.0" ends at position 6, which is its length,
// while "10.2.0-x" also stops at 6 but has 8 characters and gives a null version. Empty text gives
// a null version too, which is how a null version comes back after saving.
QVersionNumber parseVersion(const QString& text)
{
    qsizetype suffix = 0;
    const QVersionNumber version = QVersionNumber::fromString(text, &suffix);
    if (suffix != text.size())
        return QVersionNumber();
    return version;
}

// Gives a file name for error messages. Devices that are not file devices, such as the QBuffer
// used when saving to a path, give an empty string.
QString nameOf(const QIODevice& device)
{
    if (const auto* file = qobject_cast<const QFileDevice*>(&device))
        return file->fileName();
    return QString();
}

// The reading side compares with exactly "true" and takes everything else as false, so this
// spelling must not change.
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Writes the purpose as one child element of the entry. The attributes have to follow
// writeEmptyElement directly, because the writer attaches them to the element it has just begun.
void writePurpose(QXmlStreamWriter& writer, const ContentPurpose& purpose)
{
    writer.writeEmptyElement(QStringLiteral("ContentPurpose"));
    writer.writeAttribute(QStringLiteral("IsAssociatedToFrames"), boolText(purpose.isAssociatedToFrames()));
    writer.writeAttribute(QStringLiteral("IsAssociatedToEntireImage"), boolText(purpose.isAssociatedToEntireImage()));
    writer.writeAttribute(QStringLiteral("IsAssociatedToAllImages"), boolText(purpose.isAssociatedToAllImages()));
    // Frame bounds are written just for purposes tied to frames; when they are absent, reading
    // gives 0 for both.
    if (purpose.isAssociatedToFrames())
    {
        writer.writeAttribute(QStringLiteral("StartFrame"), QString::number(purpose.startFrame()));
        writer.writeAttribute(QStringLiteral("EndFrame"), QString::number(purpose.endFrame()));
    }
}

// Expects the reader to stand on the start of a "ContentPurpose" element and leaves it on the
// matching end. A missing flag reads as false, and a missing or malformed bound as 0, without an
// error.
ContentPurpose readPurpose(QXmlStreamReader& reader)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    const auto flag = [&](const char* name) { return attributes.value(QLatin1String(name)) == QLatin1String("true"); };
    const auto bound = [&](const char* name) {
        return parseUnsigned(attributes.value(QLatin1String(name))).value_or(0u);
    };
    const ContentPurpose purpose(flag("IsAssociatedToFrames"), flag("IsAssociatedToEntireImage"),
                                 flag("IsAssociatedToAllImages"), bound("StartFrame"), bound("EndFrame"));
    // Moves to the end of this element. Otherwise the caller's next readNextStartElement would
    // meet that end tag, return false and end the loop before later children were seen.
    reader.skipCurrentElement();
    return purpose;
}

// The children of an entry: the last "ContentPurpose" counts, everything else is passed
// over whole. Starts with a purpose of nothing.
ContentPurpose readEntryChildren(QXmlStreamReader& reader)
{
    ContentPurpose purpose(false, false, false, 0, 0);
    // The loop ends at the entry's own end tag but also on an XML error, so the callers have to
    // test hasError before they use the result.
    while (reader.readNextStartElement())
    {
        if (reader.name() == QLatin1String("ContentPurpose"))
            purpose = readPurpose(reader);
        else
            reader.skipCurrentElement();
    }
    return purpose;
}
} // namespace

ReaderInfo::ReaderInfo(const QString& name, const QString& type, const QString& filePrefix,
                       const QString& formatDescription, const ContentPurpose& purpose)
    : m_name(name), m_type(type), m_filePrefix(filePrefix), m_formatDescription(formatDescription), m_purpose(purpose)
{
}

bool ReaderInfo::operator==(const ReaderInfo& other) const
{
    return m_name == other.m_name && m_type == other.m_type && m_filePrefix == other.m_filePrefix &&
           m_formatDescription == other.m_formatDescription && m_purpose == other.m_purpose;
}

TransformerInfo::TransformerInfo(const QString& label, const QString& id, const QVersionNumber& minimalVersion,
                                 const QString& filePrefix, const ContentPurpose& purpose)
    : m_label(label), m_id(id), m_minimalVersion(minimalVersion), m_filePrefix(filePrefix), m_purpose(purpose)
{
}

TransformerInfo::TransformerInfo(const DataObjects::FrameTransformer& transformer, const QString& filePrefix,
                                 const ContentPurpose& purpose)
    : m_label(transformer.label()), m_id(transformer.id()), m_minimalVersion(transformer.minimalZentuVersion()),
      m_filePrefix(filePrefix), m_purpose(purpose)
{
}

bool TransformerInfo::operator==(const TransformerInfo& other) const
{
    return m_label == other.m_label && m_id == other.m_id && m_minimalVersion == other.m_minimalVersion &&
           m_filePrefix == other.m_filePrefix && m_purpose == other.m_purpose;
}

StreamSetIndex::StreamSetIndex() = default;

QVersionNumber StreamSetIndex::version2MinimalProductVersion()
{
    return QVersionNumber(10, 2, 0);
}

// The entry is stored after the last check, so a refused one leaves the list unchanged. Names are
// not compared with those already stored, so duplicates are accepted.
void StreamSetIndex::append(const ReaderInfo& reader)
{
    if (reader.name().isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Reader name is empty"));
    if (reader.type().isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Reader type is empty"));
    checkFilePrefix(reader.filePrefix());
    if (reader.formatDescription().isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Format description is empty"));
    m_readers.push_back(reader);
}

void StreamSetIndex::append(const TransformerInfo& transformer)
{
    if (transformer.id().isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Transformer id is empty"));
    if (transformer.label().isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Transformer label is empty"));
    checkFilePrefix(transformer.filePrefix());
    m_transformers.push_back(transformer);
    // Transformer entries belong to the version 2 form, so storing one raises the version at once,
    // whatever it was before.
    switchTo_v2();
}

void StreamSetIndex::switchTo_v2()
{
    m_version = 2;
    m_minZentuVersion = version2MinimalProductVersion();
}

// Passing false does nothing; in particular it does not undo an earlier switch to version 2.
void StreamSetIndex::setDecodersUsed(bool used)
{
    if (used)
        switchTo_v2();
}

std::vector<TransformerInfo> StreamSetIndex::transformers() const
{
    return m_transformers;
}

std::vector<TransformerInfo> StreamSetIndex::transformersFor(const ContentPurpose& purpose) const
{
    std::vector<TransformerInfo> result;
    // The requested purpose is the container and the entry's purpose the part, so an entry that
    // reaches beyond the request is left out.
    for (const TransformerInfo& transformer : m_transformers)
        if (purpose.contains(transformer.purpose()))
            result.push_back(transformer);
    return result;
}

ReaderInfo StreamSetIndex::readerAt(std::size_t index) const
{
    if (index >= m_readers.size())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid reader index"));
    return m_readers[index];
}

void StreamSetIndex::removeReaderAt(std::size_t index)
{
    if (index >= m_readers.size())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid reader index"));
    // Later entries move down by one, so a caller that removes several by index should go from the
    // highest to the lowest. The version is not touched.
    m_readers.erase(m_readers.begin() + static_cast<std::ptrdiff_t>(index));
}

namespace
{
// The three outcomes for an entry when frames are removed: Inside is dropped, Behind is kept with
// lower frame numbers, Elsewhere is kept unchanged. Elsewhere covers earlier frames as well as
// entries that are not tied to frames.
enum class FramePlace
{
    Inside,
    Behind,
    Elsewhere,
};

//! Where an entry's purpose lies relative to the frames removed; refuses an entry that
//! covers frames both inside and outside of them.
FramePlace placeOf(const ContentPurpose& purpose, const ContentPurpose& removed)
{
    if (!purpose.isAssociatedToFrames())
        return FramePlace::Elsewhere;
    // Both bounds are inclusive. With frames 2 to 4 removed, an entry for 3 to 4 is Inside, 5 to 7
    // is Behind, 0 to 1 is Elsewhere, and 1 to 3 passes none of the tests and is refused.
    const unsigned int first = purpose.startFrame();
    const unsigned int last = purpose.endFrame();
    if (first >= removed.startFrame() && last <= removed.endFrame())
        return FramePlace::Inside;
    if (first > removed.endFrame())
        return FramePlace::Behind;
    if (last < removed.startFrame())
        return FramePlace::Elsewhere;
    RTE_THROW(RTE::VerificationFailed,
              QStringLiteral("Frames %1 to %2 can't be removed: an entry covers frames %3 to %4")
                  .arg(removed.startFrame())
                  .arg(removed.endFrame())
                  .arg(first)
                  .arg(last));
}

// Meant for entries behind the removed frames. Their first frame is then at least the number of
// frames removed, so the unsigned subtraction cannot wrap: with 2 to 4 removed, 5 to 7 moves down
// by 3 and becomes 2 to 4.
ContentPurpose movedDown(const ContentPurpose& purpose, unsigned int by)
{
    return ContentPurpose(true, purpose.isAssociatedToEntireImage(), purpose.isAssociatedToAllImages(),
                          purpose.startFrame() - by, purpose.endFrame() - by);
}
} // namespace

// Builds new reader and transformer lists and swaps them in at the end. The returned prefixes come
// in stored order, readers before transformers. No file is deleted here; that is left to the
// caller, who needs the prefixes for it. The version stays as it is, even when the last
// transformer goes.
std::vector<QString> StreamSetIndex::removeFrames(const ContentPurpose& frames)
{
    if (!frames.isAssociatedToFrames() || frames.startFrame() > frames.endFrame())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("No frames to remove"));
    const unsigned int by = frames.frameCount();
    // Every entry is looked at before anything changes.
    std::vector<ReaderInfo> readers;
    std::vector<TransformerInfo> transformers;
    std::vector<QString> removed;
    // placeOf may throw at any entry, also in the transformer loop after all readers have passed.
    // Until then the results are in local lists only.
    for (const ReaderInfo& reader : m_readers)
    {
        switch (placeOf(reader.purpose(), frames))
        {
        case FramePlace::Inside:
            removed.push_back(reader.filePrefix());
            break;
        case FramePlace::Behind:
            readers.emplace_back(reader.name(), reader.type(), reader.filePrefix(), reader.formatDescription(),
                                 movedDown(reader.purpose(), by));
            break;
        case FramePlace::Elsewhere:
            readers.push_back(reader);
            break;
        }
    }
    for (const TransformerInfo& transformer : m_transformers)
    {
        switch (placeOf(transformer.purpose(), frames))
        {
        case FramePlace::Inside:
            removed.push_back(transformer.filePrefix());
            break;
        case FramePlace::Behind:
            transformers.emplace_back(transformer.label(), transformer.id(), transformer.minimalVersion(),
                                      transformer.filePrefix(), movedDown(transformer.purpose(), by));
            break;
        case FramePlace::Elsewhere:
            transformers.push_back(transformer);
            break;
        }
    }
    // Nothing can throw from here on, because moving these vectors does not allocate, so the two
    // lists change together.
    m_readers = std::move(readers);
    m_transformers = std::move(transformers);
    return removed;
}

// Also called while loading. A second call replaces the earlier details.
void StreamSetIndex::markAsRepaired(const QString& details)
{
    m_repaired = true;
    m_repairDetails = details;
}

bool StreamSetIndex::operator==(const StreamSetIndex& other) const
{
    if (this == &other)
        return true;
    return m_readers == other.m_readers && m_repaired == other.m_repaired;
}

// Writes the version ahead of the entries. That order matters on loading, where elements take
// effect in document order and a transformer entry sets the version itself.
void StreamSetIndex::save(QIODevice& device) const
{
    if (!device.isWritable())
        RTE_THROW(RTE::FileWriteError, device, QStringLiteral("Device is not writable."));
    QXmlStreamWriter writer(&device);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    // Loading does not look at the root name; it recognises the elements below it, so one loop
    // reads both forms.
    writer.writeStartElement(m_version == 1 ? QStringLiteral("ReaderCfg") : QStringLiteral("StreamCfg"));
    writer.writeTextElement(QStringLiteral("Version"), QString::number(m_version));
    if (m_version > 1)
        writer.writeTextElement(QStringLiteral("MinZentuVersion"), m_minZentuVersion.toString());
    for (const ReaderInfo& reader : m_readers)
    {
        writer.writeStartElement(QStringLiteral("ReaderInfo"));
        writer.writeAttribute(QStringLiteral("Name"), reader.name());
        writer.writeAttribute(QStringLiteral("Type"), reader.type());
        writer.writeAttribute(QStringLiteral("FilePrefix"), reader.filePrefix());
        writer.writeAttribute(QStringLiteral("FormatDescription"), reader.formatDescription());
        writePurpose(writer, reader.purpose());
        writer.writeEndElement();
    }
    for (const TransformerInfo& transformer : m_transformers)
    {
        writer.writeStartElement(QStringLiteral("Transformer"));
        writer.writeAttribute(QStringLiteral("ID"), transformer.id());
        writer.writeAttribute(QStringLiteral("Label"), transformer.label());
        writer.writeAttribute(QStringLiteral("FilePrefix"), transformer.filePrefix());
        // A null version is written as empty text and is read back as null.
        writer.writeAttribute(QStringLiteral("MinZentuVersion"), transformer.minimalVersion().toString());
        writePurpose(writer, transformer.purpose());
        writer.writeEndElement();
    }
    // The presence of the element is the whole value; it carries no text or attributes.
    if (m_streamsBeingMade)
        writer.writeEmptyElement(QStringLiteral("StreamsBeingMade"));
    if (m_repaired)
    {
        writer.writeEmptyElement(QStringLiteral("CorruptionRepaired"));
        writer.writeAttribute(QStringLiteral("Details"), m_repairDetails);
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    // The writer keeps its error state once a write has failed, so one test at the end covers the
    // whole document.
    if (writer.hasError())
        RTE_THROW(RTE::FileWriteError, device, nameOf(device));
}

void StreamSetIndex::save(const QString& path) const
{
    // The whole document first, then one checked replacement: a failed write leaves the
    // index that is there untouched.
    QByteArray content;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    // If this throws, the file at the path has not been touched yet.
    save(buffer);
    RTE::writeFileSafely(path, content);
}

StreamSetIndex StreamSetIndex::load(const QString& path)
{
    // A FIFO or a device under the index's name is refused, not waited on.
    QFile file(path);
    if (!openRegularFile(file, QIODevice::ReadOnly | QIODevice::Text))
        RTE_THROW(RTE::FileOpenError, path);
    return load(file);
}

// Goes through the document as a stream and acts on known elements at whatever depth they occur.
// Unknown elements are not skipped as a whole, so known ones inside them still count. A version
// above 2 is not refused here; versionSupported() tells the caller.
StreamSetIndex StreamSetIndex::load(QIODevice& device)
{
    if (!device.isReadable())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Device is not readable."));
    StreamSetIndex index;
    QXmlStreamReader reader(&device);
    while (!reader.atEnd() && !reader.hasError())
    {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        if (name == QLatin1String("ReaderInfo"))
        {
            // The attributes must be copied before the children are read, because the reader drops
            // them when it moves on.
            const QXmlStreamAttributes attributes = reader.attributes();
            const QString readerName = attributes.value(QLatin1String("Name")).toString();
            const QString type = attributes.value(QLatin1String("Type")).toString();
            const QString prefix = attributes.value(QLatin1String("FilePrefix")).toString();
            const QString description = attributes.value(QLatin1String("FormatDescription")).toString();
            const ContentPurpose purpose = readEntryChildren(reader);
            // Leaves before the append, so a document cut off within an entry is reported as an
            // XML error and not as an invalid entry.
            if (reader.hasError())
                break;
            // Applies the same checks as for entries added by code: a prefix such as "../x" in the
            // file makes the whole load fail.
            index.append(ReaderInfo(readerName, type, prefix, description, purpose));
        }
        else if (name == QLatin1String("Transformer"))
        {
            const QXmlStreamAttributes attributes = reader.attributes();
            const QString id = attributes.value(QLatin1String("ID")).toString();
            const QString label = attributes.value(QLatin1String("Label")).toString();
            const QString prefix = attributes.value(QLatin1String("FilePrefix")).toString();
            const QVersionNumber minimal = parseVersion(attributes.value(QLatin1String("MinZentuVersion")).toString());
            const ContentPurpose purpose = readEntryChildren(reader);
            if (reader.hasError())
                break;
            // Sets version 2 and minimal version 10.2.0, replacing what "Version" and
            // "MinZentuVersion" elements earlier in the document gave.
            index.append(TransformerInfo(label, id, minimal, prefix, purpose));
        }
        else if (name == QLatin1String("Version"))
        {
            const QString text = reader.readElementText();
            if (reader.hasError())
                break;
            // Text that is no plain 32-bit number gives version 0, which counts as supported.
            index.m_version = parseUnsigned(text).value_or(0u);
        }
        else if (name == QLatin1String("MinZentuVersion"))
        {
            const QString text = reader.readElementText();
            if (reader.hasError())
                break;
            index.m_minZentuVersion = parseVersion(text);
        }
        else if (name == QLatin1String("StreamsBeingMade"))
        {
            index.m_streamsBeingMade = true;
        }
        else if (name == QLatin1String("CorruptionRepaired"))
        {
            index.markAsRepaired(reader.attributes().value(QLatin1String("Details")).toString());
        }
    }
    // Reached by the breaks above as well as by the loop's own end. Input that stops before the
    // document is complete also counts as an error.
    if (reader.hasError())
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Reading reader-configuration from XML-content failed:\nXML-error is:\n") +
                      reader.errorString());
    return index;
}

QString getStreamSetConfigurationName(const QString& setFolder)
{
    const QString v2 = setFolder + QLatin1Char('/') + indexFileV2;
    if (RTE::FileSystem::Exists(v2))
        return v2;
    return setFolder + QLatin1Char('/') + indexFileV1;
}

bool isStreamSet(const QString& setFolder)
{
    // With neither file present the name returned is the version 1 name, which then fails this
    // test, so one check answers for both.
    return RTE::FileSystem::Exists(getStreamSetConfigurationName(setFolder));
}

bool isValidStreamFilePrefix(const QString& prefix)
{
    // Gives a yes or no for the rule that checkFilePrefix enforces by throwing. The two must stay
    // in step, or a prefix accepted here could be refused by append.
    return !prefix.isEmpty() && isValidFilePrefix(prefix);
}
} // namespace SetApi
