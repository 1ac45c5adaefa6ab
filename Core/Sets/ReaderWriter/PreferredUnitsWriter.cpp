/*
 * Streams unit families into an XML document with a "Stream" root element, written through a
 * SafeFileWriter. open() sets up the file and an XML writer on its device, append() and
 * appendEmpty() share one running index, and close() ends the document and commits it. Whether a
 * file is open is judged by m_file alone.
 */
#include "Core/Sets/ReaderWriter/PreferredUnitsWriter.h"

#include "Core/Sets/ReaderWriter/PreferredUnitsReaderWriterShared.h"

#include "Core/Common/Exception.h"
#include "Core/Common/PreferredUnits.h"
#include "Core/Common/SafeFileWriter.h"
#include "Core/Common/SystemFileError.h"

#include <QXmlStreamWriter>

#include <cerrno>
#include <cstring>

namespace SetApi
{
PreferredUnitsWriter::PreferredUnitsWriter(const QString& prefix) : m_path(prefix + QStringLiteral(".units")) {}

PreferredUnitsWriter::~PreferredUnitsWriter()
{
    try
    {
        close();
    }
    catch (...)
    {
        // Already logged where it was thrown; the file before stays as it was.
    }
    dropFile();
}

void PreferredUnitsWriter::open()
{
    dropFile();
    auto file = std::make_unique<RTE::SafeFileWriter>(m_path);
    try
    {
        file->open();
    }
    catch (const RTE::FileWriteError& error)
    {
        RTE_THROW(RTE::FileVerificationFailed, QStringLiteral("Create file error for ") + m_path, m_path,
                  RTE::SystemErrorOf(error));
    }
    // Only a file that did open becomes the member, so after a failed open() requireOpen() still
    // refuses entries.
    m_file = std::move(file);
    m_writer = std::make_unique<QXmlStreamWriter>(&m_file->device());
    m_writer->setAutoFormatting(true);
    m_writer->writeStartDocument();
    m_writer->writeStartElement(QStringLiteral("Stream"));
    m_nextIndex = 0;
}

void PreferredUnitsWriter::requireOpen() const
{
    RTE_VERIFY(m_file != nullptr, QStringLiteral("Preferred units file not open for writing: ") + m_path);
}

void PreferredUnitsWriter::append(const RTE::PreferredUnits& units)
{
    requireOpen();
    m_writer->writeStartElement(QStringLiteral("PreferredUnits"));
    m_writer->writeAttribute(QStringLiteral("Index"), QString::number(m_nextIndex));
    Private::writePreferredUnits(*m_writer, units);
    m_writer->writeEndElement();
    ++m_nextIndex;
}

void PreferredUnitsWriter::appendEmpty()
{
    requireOpen();
    // The gap shows in the stored numbers: append(), appendEmpty(), append() writes the entries
    // with "Index" 0 and 2.
    ++m_nextIndex;
}

void PreferredUnitsWriter::close()
{
    if (!m_file)
        return;
    m_writer->writeEndElement();
    m_writer->writeEndDocument();
    const bool written = m_file->commitIfComplete(!m_writer->hasError());
    // The error number is fetched before dropFile() destroys the file; EIO stands in when the
    // failure left no system error.
    const int code = m_file->systemError() != 0 ? m_file->systemError() : EIO;
    dropFile();
    if (!written)
        RTE_THROW(RTE::FileVerificationFailed,
                  QStringLiteral("Writing preferred units to file failed: %1 (%2)")
                      .arg(m_path, QString::fromLocal8Bit(std::strerror(code))),
                  m_path, code);
}

void PreferredUnitsWriter::dropFile() noexcept
{
    // The XML writer goes first because it points to the device that m_file owns.
    m_writer.reset();
    if (m_file)
        m_file->discard();
    m_file.reset();
}
} // namespace SetApi
