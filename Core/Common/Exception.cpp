/*
 * Implements the text, location and logging behaviour shared by the error classes, and the wording
 * of those that build their own message. An exception is constructed, given its throw site by
 * setLocation() and then logged; log() formats the entry and passes it to the one ExceptionLogger,
 * which forwards it to the installed handler. The file errors put their text together in the
 * constructor, so a later change of file name does not alter the message.
 */
#include "Core/Common/Exception.h"

#include <QIODevice>
#include <QObject>

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace RTE
{
namespace
{
QString demangledTypeName(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so the name is copied and then released
    // with free(); on failure the mangled name is used instead.
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status != 0 || name == nullptr)
        return QString::fromUtf8(type.name());
    QString result = QString::fromUtf8(name);
    std::free(name);
    return result;
}
} // namespace

Exception::Exception(const QString& message) : m_message(message) {}

Exception::~Exception() = default;

const char* Exception::what() const noexcept
{
    try
    {
        // The bytes are kept in the member because the returned pointer has to outlive this call.
        m_textCache = m_message.toLatin1();
        return m_textCache.isNull() ? "" : m_textCache.constData();
    }
    catch (...)
    {
        // Reached when the conversion throws, for instance when memory runs out; the type name
        // needs no conversion.
        return typeid(*this).name();
    }
}

void Exception::setLocation(const QString& file, unsigned int line)
{
    m_sourceFile = file;
    // The last match counts, and 7 is the length of "Sources": /a/Sources/b/Sources/Core/X.cpp
    // becomes <sources>/Core/X.cpp. A path without it is kept whole.
    const qsizetype index = file.lastIndexOf(QLatin1String("Sources"));
    if (index >= 0)
        m_sourceFile = QStringLiteral("<sources>") + file.mid(index + 7);
    m_sourceLine = line;
}

QString Exception::logEntry() const
{
    // typeid(*this) gives the class of the actual object, so a subclass is logged under its own
    // name. All four values go in at once, so a "%2" in the message is not taken as a placeholder.
    return QStringLiteral("%1\n%2 (line: %3) \n%4")
        .arg(m_message, m_sourceFile, QString::number(m_sourceLine), demangledTypeName(typeid(*this)));
}

void Exception::log() const noexcept
{
    // An exception leaving this noexcept method would end the program, so a failing handler is
    // ignored.
    try
    {
        ExceptionLogger::instance().write(logEntry());
    }
    catch (...)
    {
    }
}

// Defining the destructors out of line anchors the vtables and type information of these classes
// here instead of in every user of the header.
AssertionFailed::~AssertionFailed() = default;
PreconditionFailed::~PreconditionFailed() = default;
PostconditionFailed::~PostconditionFailed() = default;
VerificationFailed::~VerificationFailed() = default;
InvalidArgumentError::~InvalidArgumentError() = default;
OutOfRangeError::~OutOfRangeError() = default;
LogicError::~LogicError() = default;
NotImplemented::~NotImplemented() = default;
InvalidRequest::~InvalidRequest() = default;
Timeout::~Timeout() = default;
FileIOError::~FileIOError() = default;

ParseError::ParseError(const QString& errorString, int line, int column)
    : Exception(
          QStringLiteral("%1 in line %2, column %3").arg(errorString, QString::number(line), QString::number(column))),
      m_errorString(errorString), m_line(line), m_column(column)
{
}

ParseError::~ParseError() = default;

VersionConflict::VersionConflict(int major, int minor) : Exception(QString()), m_major(major), m_minor(minor) {}

VersionConflict::~VersionConflict() = default;

DataSizeTooLargeForCompression::DataSizeTooLargeForCompression(int packType, const std::string& compressionName,
                                                               unsigned long long byteCount)
    : Exception(QStringLiteral("Compression type %1 (%2) can't handle a data block of %3 byte.")
                    .arg(QString::number(packType),
                         QString::fromLatin1(compressionName.data(), static_cast<qsizetype>(compressionName.size())),
                         QString::number(byteCount)))
{
}

DataSizeTooLargeForCompression::~DataSizeTooLargeForCompression() = default;

FileError::FileError(const QString& message, const QString& fileName) : Exception(message), m_fileName(fileName) {}

FileError::FileError(const QIODevice& device, const QString& fileName)
    : Exception(device.errorString()), m_fileName(fileName)
{
}

FileError::~FileError() = default;

void FileError::setFileName(const QString& fileName)
{
    m_fileName = fileName;
}

QString FileError::fileName() const
{
    return m_fileName;
}

FileOpenError::FileOpenError(const QString& fileName)
    : FileError(QObject::tr("Error opening file '%1'").arg(fileName), fileName)
{
}

FileOpenError::FileOpenError(const QIODevice& device, const QString& fileName)
    : FileError(QObject::tr("Error opening file '%1': ").arg(fileName) + device.errorString(), fileName)
{
}

FileOpenError::~FileOpenError() = default;

FileReadError::FileReadError(const QString& fileName)
    : FileError(QObject::tr("Error reading from file '%1'").arg(fileName), fileName)
{
}

FileReadError::FileReadError(const QIODevice& device, const QString& fileName)
    : FileError(QObject::tr("Error reading from file '%1': ").arg(fileName) + device.errorString(), fileName)
{
}

FileReadError::~FileReadError() = default;

FileWriteError::FileWriteError(const QString& fileName)
    : FileError(QObject::tr("Error writing to file '%1'").arg(fileName), fileName)
{
}

FileWriteError::FileWriteError(const QIODevice& device, const QString& fileName)
    : FileError(QObject::tr("Error writing to file '%1': ").arg(fileName) + device.errorString(), fileName)
{
}

FileWriteError::~FileWriteError() = default;

// The detailed description does not enter the message; callers get it from detailedDescription().
FileDeleteError::FileDeleteError(const QString& fileName, const QString& detailedDescription)
    : FileError(QObject::tr("Error deleting file or folder '%1'").arg(fileName), fileName),
      m_detailedDescription(detailedDescription)
{
}

FileDeleteError::FileDeleteError(const QIODevice& device, const QString& fileName, const QString& detailedDescription)
    : FileError(QObject::tr("Error deleting file or folder '%1': ").arg(fileName) + device.errorString(), fileName),
      m_detailedDescription(detailedDescription)
{
}

FileDeleteError::~FileDeleteError() = default;

ExceptionLogger& ExceptionLogger::instance()
{
    static ExceptionLogger logger;
    return logger;
}

void ExceptionLogger::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void ExceptionLogger::write(const QString& entry) const
{
    // Calling an empty std::function would throw std::bad_function_call.
    if (m_handler)
        m_handler(name(), entry);
}
} // namespace RTE
