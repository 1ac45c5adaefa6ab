/*
 * Keeps a settings document as a pugixml tree and moves it between memory, text and files. Both
 * Read overloads end in ReadUtf8 once they have bytes, and a failure at any stage falls back to
 * CreateEmptyDocument, so m_root refers to an element of the current tree afterwards. Output
 * passes through one of two writers, into a byte array or into a file that replaces the target on
 * commit.
 */
#include "Core/Common/SettingsDocImpl.h"

#include "Core/Common/OperatingSystem/FolderListing.h"
#include "Core/Common/SafeFileWriter.h"
#include "Core/Common/SystemFileError.h"

#include <QFile>

#include <cerrno>

namespace Storage::Private
{
namespace
{
// Used for creating and for finding the top element, so text with another top element counts as
// unreadable.
const char* const rootName = "root";

//! pugixml flags of the settings file format when writing.
constexpr unsigned int settingsFormatFlags = pugi::format_indent;
} // namespace

void PugiXmlWriterToQString::write(const void* data, size_t size)
{
    m_bytes.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
}

void PugiXmlWriterToQFile::write(const void* data, size_t size)
{
    // pugixml cannot be told to stop through this void method, so the chunks after a failed one
    // are dropped here.
    if (m_failed)
        return;
    const qint64 written = m_file.write(static_cast<const char*>(data), static_cast<qint64>(size));
    // A short write counts as a failure just like the -1 of an error.
    if (written != static_cast<qint64>(size))
        m_failed = true;
}

bool saveXmlDocument(const pugi::xml_document& document, const QString& path)
{
    if (path.isEmpty())
        return false;
    try
    {
        RTE::SafeFileWriter file(path);
        file.open();
        PugiXmlWriterToQFile writer(file.device());
        // Cleared so that a value left by an earlier call is not taken for the cause of a failed
        // write.
        errno = 0;
        document.save(writer, "\t", settingsFormatFlags, pugi::encoding_auto);
        if (writer.failed())
        {
            // Taken before discard, which may change errno; EIO stands in when the write set none.
            const int code = errno != 0 ? errno : EIO;
            file.discard();
            errno = code;
            return false;
        }
        file.commit();
        return true;
    }
    catch (const std::exception& error)
    {
        // The file beside the target is dropped with the writer; the target is untouched.
        // errno tells the caller why.
        const int code = RTE::SystemErrorOf(error);
        errno = code != 0 ? code : EIO;
        return false;
    }
    catch (...)
    {
        errno = EIO;
        return false;
    }
}

SettingsDocImpl::SettingsDocImpl()
{
    CreateEmptyDocument();
}

SettingsDocImpl::~SettingsDocImpl() = default;

void SettingsDocImpl::CreateEmptyDocument()
{
    // This destroys the nodes the old m_root refers to, so the root handle must be renewed before
    // anyone uses it.
    m_document.reset();
    SetXMLDeclaration();
    m_root = std::make_unique<SettingsDomElem>(m_document.append_child(rootName), m_reportsFlag);
}

void SettingsDocImpl::SetXMLDeclaration()
{
    // A declaration already in first place is removed, or the prepended one would make two.
    const pugi::xml_node first = m_document.first_child();
    if (first.type() == pugi::node_declaration)
        m_document.remove_child(first);
    pugi::xml_node declaration = m_document.prepend_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
}

bool SettingsDocImpl::Read(QFile& file)
{
    // Only a regular file is read: a FIFO under the name would make the open wait for a
    // writer for ever.
    if (!RTE::FileSystem::Internal::isRegularFile(file.fileName()) || !file.open(QIODevice::ReadOnly))
    {
        CreateEmptyDocument();
        return false;
    }
    const QByteArray bytes = file.readAll();
    // Asked before close, which can reset the error; readAll itself returns whatever it got, even
    // when reading broke off.
    const bool complete = file.error() == QFileDevice::NoError;
    file.close();
    if (!complete || bytes.isEmpty())
    {
        CreateEmptyDocument();
        return false;
    }
    return ReadUtf8(bytes);
}

bool SettingsDocImpl::Read(const QString& xml)
{
    if (xml.isEmpty())
    {
        CreateEmptyDocument();
        return false;
    }
    return ReadUtf8(xml.toUtf8());
}

bool SettingsDocImpl::ReadUtf8(const QByteArray& bytes)
{
    // The handles on the old tree die with it; the root handle is renewed below.
    const pugi::xml_parse_result result = m_document.load_string(bytes.constData(), settingsParseFlags);
    // Malformed text makes the result false; well-formed text such as "<a/>" parses but has no
    // "root", and both end in the empty document.
    const pugi::xml_node root = result ? m_document.child(rootName) : pugi::xml_node();
    if (root.empty())
    {
        CreateEmptyDocument();
        return false;
    }
    m_root = std::make_unique<SettingsDomElem>(root, m_reportsFlag);
    // The parse flags do not keep a declaration found in the text, so it is added again for later
    // output.
    SetXMLDeclaration();
    return true;
}

bool SettingsDocImpl::WriteToFile(const QString& path) const
{
    return saveXmlDocument(m_document, path);
}

QString SettingsDocImpl::ToString() const
{
    PugiXmlWriterToQString writer;
    m_document.save(writer, "\t", settingsFormatFlags, pugi::encoding_auto);
    // Trimming removes the line end that pugixml prints after the last element.
    return writer.text().trimmed();
}
} // namespace Storage::Private
