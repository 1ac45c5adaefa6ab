/*
 * Reads the attributes of single images from a ".attr" stream and hands them to a sink, and
 * registers the reader as a plugin. Opening loads the table of image offsets from the end of the
 * file and checks it; a later read seeks to one image's offset and walks its items until a
 * separator or closing item. The offsets are the state that links the two steps, so the reader
 * must be opened before attributes are read. The file itself is opened anew for each call and not
 * held in between.
 */
#include "Core/Sets/ReaderWriter/AttributeReader.h"

#include "Core/Sets/ReaderWriter/AttributeReaderWriterShared.h"
#include "Core/Sets/RegularFile.h"

#include "Core/Common/AttributesSink.h"
#include "Core/Common/Exception.h"
#include "Core/Common/PluginFactory.h"

#include <QByteArray>
#include <QFile>

#include <cstring>
#include <vector>

namespace SetApi::Private
{
namespace
{
// Plain literals: the registration object runs before or after any other static of this file.
constexpr const char* pluginName = "Core.Set.Recording.AttributeReader";
constexpr const char* pluginType = "AttributeReaderV1";
constexpr const char* pluginDescription = "Reader for attributes of recording V1.";

// Names no file itself: it is thrown only while readImage() runs inside readingSetFile(), which
// adds the name.
[[noreturn]] void throwCorruptData()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Corrupt data."));
}

//! Reads exactly `size` bytes, checked against what is left in the file before anything
//! is allocated.
QByteArray readExactly(QFile& file, std::uint32_t size)
{
    if (size == 0)
        return {};
    // The size is widened to a signed 64-bit value, so a length above 2^31 stays positive in the
    // comparison.
    if (static_cast<std::int64_t>(size) > file.size() - file.pos())
        throwCorruptData();
    QByteArray bytes = file.read(static_cast<qint64>(size));
    if (bytes.size() != static_cast<qsizetype>(size))
        throwCorruptData();
    return bytes;
}

//! Copies the elements out of the bytes (the bytes need not be aligned for T); a
//! remainder that makes no whole element is dropped.
template <typename T>
void deliverArray(RTE::I_AttributesSink& sink, const QString& name, const QByteArray& data)
{
    // The division rounds down: 10 bytes read as 4-byte integers give 2 values, and the last 2
    // bytes are ignored.
    std::vector<T> values(static_cast<std::size_t>(data.size()) / sizeof(T));
    if (!values.empty())
        std::memcpy(values.data(), data.constData(), values.size() * sizeof(T));
    // An empty array is still delivered, with count 0, so the sink learns the name; the pointer
    // may then be null and must not be read.
    sink.AddArray(name, static_cast<unsigned long>(values.size()), values.data());
}
} // namespace

C_AttributeReader::C_AttributeReader() = default;
C_AttributeReader::~C_AttributeReader() = default;

std::string C_AttributeReader::GetPluginName()
{
    return pluginName;
}

std::string C_AttributeReader::GetPluginType()
{
    return pluginType;
}

std::string C_AttributeReader::GetPluginDescription()
{
    return pluginDescription;
}

void C_AttributeReader::Open(const QString& pathPrefix)
{
    m_path = pathPrefix + QStringLiteral(".attr");
    // Cleared before the file is touched, so a failed Open() can't leave the offsets of an earlier
    // stream in use.
    m_imageOffsets.clear();
    m_validVersion = false;
    // Every failure names the stream file, with the system's reason when it does not open.
    readingSetFile(m_path, [&] { openStream(pathPrefix); });
}

void C_AttributeReader::openStream(const QString& pathPrefix)
{
    QFile file(m_path);
    if (!openRegularFile(file))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't open ") + pathPrefix);

    m_version = ReadAttributeHeaderFromOpenedFile(file);
    // Another version is no error here: the offset list stays empty, IsValidVersion() gives false
    // and ReadAttributes() delivers nothing.
    if (m_version != 1)
        return;

    const QString corrupt = QStringLiteral("Attribute file is corrupt '%1'").arg(m_path);
    // The last four bytes hold the image count, with the table of 8-byte offsets right before
    // them. In a file of 1000 bytes with 3 images, end is 996 and the table starts at 996 - 24 =
    // 972.
    const std::int64_t end = file.size() - static_cast<std::int64_t>(sizeof(std::uint32_t));
    std::uint32_t count = 0;
    if (!file.seek(end) || file.read(reinterpret_cast<char*>(&count), sizeof(count)) != sizeof(count))
        RTE_THROW(RTE::VerificationFailed, corrupt);
    const std::int64_t tableBytes = static_cast<std::int64_t>(count) * 8;
    // Checked before the table is allocated, so a damaged count can't ask for gigabytes. With end
    // at 996, a count of 124 (992 bytes) passes and 125 (1000 bytes) is refused.
    if (count == 0 || tableBytes >= end)
        RTE_THROW(RTE::VerificationFailed, corrupt);

    std::vector<std::uint64_t> table(count);
    if (!file.seek(end - tableBytes) || file.read(reinterpret_cast<char*>(table.data()), tableBytes) != tableBytes)
        RTE_THROW(RTE::VerificationFailed, corrupt);

    std::vector<std::int64_t> offsets(count);
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        // Stored unsigned: a value beyond the signed range lies beyond the file as well.
        if (table[i] >= static_cast<std::uint64_t>(end))
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Attributes of image %1 are corrupt in file '%2'").arg(i).arg(m_path));
        offsets[i] = static_cast<std::int64_t>(table[i]);
    }
    // Taken over only once every entry has passed, so the member holds either a whole table or
    // none.
    m_imageOffsets = std::move(offsets);
    m_validVersion = true;
}

bool C_AttributeReader::IsValidVersion() const
{
    return m_validVersion;
}

void C_AttributeReader::ReadAttributes(unsigned int imageIndex, RTE::I_AttributesSink& sink)
{
    // Only a reader that was never opened stops here, as the path stays set even when Open()
    // fails.
    if (m_path.isEmpty())
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("C_AttributeReader hasn't been properly initialized with Open"));
    readingSetFile(m_path, [&] { readImage(imageIndex, sink); });
}

void C_AttributeReader::readImage(unsigned int imageIndex, RTE::I_AttributesSink& sink)
{
    QFile file(m_path);
    if (!openRegularFile(file))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't open ") + m_path);
    // An index past the table yields no attributes rather than an error; the file must open even
    // so.
    if (imageIndex >= m_imageOffsets.size())
        return;
    if (!file.seek(m_imageOffsets[imageIndex]))
        throwCorruptData();

    for (;;)
    {
        AttributeItem head;
        if (file.read(reinterpret_cast<char*>(&head), sizeof(head)) != sizeof(head))
            throwCorruptData();
        // The type is checked before either length is used, so an unknown item fails without its
        // name or data being read.
        switch (head.type)
        {
        case AttributeItem::EndOfImage:
        case AttributeItem::EndOfStream:
        case AttributeItem::Text:
        case AttributeItem::WordArray:
        case AttributeItem::IntArray:
        case AttributeItem::FloatArray:
        case AttributeItem::DoubleArray:
            break;
        default:
            RTE_THROW(RTE::Exception,
                      QStringLiteral("Attribute of type %1 is unknown.").arg(static_cast<std::int32_t>(head.type)));
        }

        const QByteArray nameBytes = readExactly(file, head.nameLength);
        const QString name = QString::fromUtf8(nameBytes);
        const QByteArray data = readExactly(file, head.dataLength);

        switch (head.type)
        {
        case AttributeItem::Text:
        {
            const qsizetype zero = data.indexOf('\0');
            // Text ends at its first zero byte, if it has one: the bytes "ab", 0, "cd" give "ab".
            sink.Add(name, QString::fromUtf8(zero < 0 ? data : data.left(zero)));
            break;
        }
        case AttributeItem::WordArray:
            deliverArray<unsigned short>(sink, name, data);
            break;
        case AttributeItem::IntArray:
            deliverArray<int>(sink, name, data);
            break;
        case AttributeItem::FloatArray:
            deliverArray<float>(sink, name, data);
            break;
        case AttributeItem::DoubleArray:
            deliverArray<double>(sink, name, data);
            break;
        // Unknown types were refused above, so only the two end markers get here. Their name and
        // data have been read by now, so a truncated marker counts as corrupt.
        default: // separator or closing item
            return;
        }
    }
}

// Nothing to release, since no file stays open between calls; the offsets are kept, and reading
// still works afterwards.
void C_AttributeReader::Close() {}

std::unique_ptr<RTE::I_Plugin> C_AttributeReader::CreateObject(RTE::I_CreationContext*)
{
    return std::make_unique<C_AttributeReader>();
}

void C_AttributeReader::pluginRegister()
{
    RTE::C_PluginRegistry::RegisterGuarded(pluginName, pluginType, pluginDescription, &C_AttributeReader::CreateObject);
}

void C_AttributeReader::pluginUnregister()
{
    // Must pass the same name and type as the registration, which is why both use the shared
    // constants.
    RTE::C_PluginRegistry::GetInstance()->DeregisterPlugin(pluginName, pluginType);
}
} // namespace SetApi::Private

RTE_PLUGIN_AUTO_REGISTER(SetApi::Private::C_AttributeReader)
