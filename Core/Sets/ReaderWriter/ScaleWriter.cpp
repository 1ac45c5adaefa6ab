/*
 * Writes scale files in one of two ways: a single call that writes and commits a whole file, or a
 * run of range calls that share one open file until Close(). Both ways start in openFile() and end
 * in closeFile(), and dropFile() releases the file and its XML writer. The new file takes effect
 * only through the commit in closeFile(). After a successful commit m_finished bars further range
 * calls on the object.
 */
#include "Core/Sets/ReaderWriter/ScaleWriter.h"

#include "Core/Sets/ReaderWriter/ScaleReaderWriterShared.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SafeFileWriter.h"
#include "Core/Common/SystemFileError.h"

#include "Utils/LinearScale.h"

#include <QXmlStreamWriter>

#include <cerrno>
#include <cstring>

namespace SetApi
{
namespace
{
const QString scalesSuffix = QStringLiteral(".scales");
} // namespace

C_ScaleWriter::C_ScaleWriter(const QString& destinationPrefix) : m_prefix(destinationPrefix) {}

C_ScaleWriter::~C_ScaleWriter()
{
    // An exception leaving a destructor would end the program, so a failed Close() has to stop
    // here.
    try
    {
        Close();
    }
    catch (...)
    {
        // Already logged where it was thrown; the file before stays as it was.
    }
    // Needed when an exception cut closeFile() short before its own dropFile(); otherwise nothing
    // is left to release.
    dropFile();
}

void C_ScaleWriter::SetDestination(const QString& destinationPrefix)
{
    // Takes effect at the next openFile(); a file already open keeps the path it was opened with.
    m_prefix = destinationPrefix;
}

void C_ScaleWriter::openFile()
{
    RTE_VERIFY(!m_prefix.isEmpty(), QStringLiteral("Filename of destination missing!"));
    // An open file here means a run of ranges is unfinished, so a whole-file write in between is
    // refused.
    RTE_VERIFY(!m_file, QStringLiteral("Mixing WriteScalesForRangeOfImages() and WriteScalesForAllImages() and "
                                       "Close() not allowed!"));
    const QString path = m_prefix + scalesSuffix;
    auto file = std::make_unique<RTE::SafeFileWriter>(path);
    try
    {
        file->open();
    }
    catch (const RTE::FileWriteError& error)
    {
        RTE_THROW(RTE::FileVerificationFailed, QStringLiteral("Open file error for write-only mode for ") + path, path,
                  RTE::SystemErrorOf(error));
    }
    // The member is set only after a successful open, so a failed one leaves no half-opened file
    // behind.
    m_file = std::move(file);
    m_writer = std::make_unique<QXmlStreamWriter>(&m_file->device());
    m_writer->setAutoFormatting(true);
    m_writer->writeStartDocument();
    m_writer->writeStartElement(QStringLiteral("ScalesList"));
}

void C_ScaleWriter::WriteScalesForAllImages(const Hn::LinearScale& x, const Hn::LinearScale& y,
                                            const Hn::LinearScale& z, const Hn::LinearScale& intensity)
{
    openFile();
    m_writer->writeStartElement(QStringLiteral("Scales"));
    Private::WriteScale(*m_writer, QStringLiteral("ScaleX"), x);
    Private::WriteScale(*m_writer, QStringLiteral("ScaleY"), y);
    Private::WriteScale(*m_writer, QStringLiteral("ScaleZ"), z);
    Private::WriteScale(*m_writer, QStringLiteral("ScaleI"), intensity);
    m_writer->writeEndElement();
    closeFile();
}

void C_ScaleWriter::WriteScalesForRangeOfImages(const Hn::LinearScale& x, const Hn::LinearScale& y,
                                                const Hn::LinearScale& intensity, unsigned int first, unsigned int last)
{
    RTE_VERIFY(!m_prefix.isEmpty(), QStringLiteral("Filename of destination missing!"));
    RTE_VERIFY(first <= last,
               QStringLiteral("Index of first image must be smaller or equal then index of last image!"));
    RTE_VERIFY(!m_finished, QStringLiteral("Mixing WriteScalesForAllImages() and WriteScalesForRangeOfImages() and "
                                           "Close() not allowed!"));
    // The first range opens the file; later ones add to the same root element.
    if (!m_file)
        openFile();
    m_writer->writeStartElement(QStringLiteral("Scales"));
    // Both bounds are included: 0 and 9 cover ten images, and equal bounds cover one. Unlike a
    // whole-file record, a range record has no ScaleZ element.
    m_writer->writeAttribute(QStringLiteral("from"), QString::number(first));
    m_writer->writeAttribute(QStringLiteral("to"), QString::number(last));
    Private::WriteScale(*m_writer, QStringLiteral("ScaleX"), x);
    Private::WriteScale(*m_writer, QStringLiteral("ScaleY"), y);
    Private::WriteScale(*m_writer, QStringLiteral("ScaleI"), intensity);
    m_writer->writeEndElement();
}

void C_ScaleWriter::Close()
{
    if (m_file)
        closeFile();
}

void C_ScaleWriter::closeFile()
{
    m_writer->writeEndElement();
    m_writer->writeEndDocument();
    // An XML write error at any point since the file was opened makes the commit count as
    // incomplete.
    const bool written = m_file->commitIfComplete(!m_writer->hasError());
    // Path and error number are copied because dropFile() destroys m_file before the message is
    // built. EIO stands in when a failure left no system error.
    const QString path = m_file->path();
    const int code = m_file->systemError() != 0 ? m_file->systemError() : EIO;
    // Either way the file is done with: a failed one is discarded, so that a later write
    // starts afresh and the destructor has nothing left to complete.
    dropFile();
    if (!written)
        RTE_THROW(RTE::FileVerificationFailed,
                  QStringLiteral("Writing scales to file '%1' failed: %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(code))),
                  path, code);
    m_finished = true;
}

void C_ScaleWriter::dropFile() noexcept
{
    // The XML writer points to the device inside m_file, so it has to go first.
    m_writer.reset();
    if (m_file)
        m_file->discard();
    m_file.reset();
}

QString C_ScaleWriter::GetCorrespondingReaderType()
{
    return QStringLiteral("Core.Set.Recording.ScaleReader");
}

QString C_ScaleWriter::GetCorrespondingReaderName()
{
    return QStringLiteral("ScaleReaderV1");
}

QString C_ScaleWriter::GetFormatDescription()
{
    return QStringLiteral("Frame scale files");
}
} // namespace SetApi
