/*
 * Declares the error hierarchy of the library, the logger it reports to and the macros that check
 * conditions and throw. When a condition fails, the check macros go through RTE_THROW, which
 * builds the object, records file and line, logs and throws it. The order matters: the entry is
 * formatted inside log(), so the location has to be set before. RTE_NOT_NULL takes a separate way
 * through notNullInternal(), which sets the location but does not log. A plain throw statement
 * gives neither location nor log entry.
 */
#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QByteArray>
#include <QString>
#include <QVersionNumber>

#include <exception>
#include <functional>
#include <memory>
#include <string>

class QIODevice;

namespace RTE
{
//! Root of every error the library reports.
class WEXBASE_EXPORT Exception : public std::exception
{
public:
    explicit Exception(const QString& message);
    // Throwing by value and handing a copy to another thread both need a copyable class; the copy
    // carries the message and the location.
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    ~Exception() override;

    //! The message as Latin-1 bytes; valid until the next call or destruction. Never throws.
    const char* what() const noexcept override;

    // Leaves the text cache alone: a pointer obtained from what() keeps the old text until what()
    // is called again.
    void setMessage(const QString& message) { m_message = message; }
    QString message() const { return m_message; }

    //! Records the throw site; everything up to the last "Sources" becomes "<sources>".
    void setLocation(const QString& file, unsigned int line);
    QString sourceFile() const { return m_sourceFile; }
    unsigned int sourceLine() const { return m_sourceLine; }

    //! Formats the log entry and hands it to the "Core.Exception" logger. Never throws.
    void log() const noexcept;

    //! The entry that log() hands to the logger.
    QString logEntry() const;

private:
    QString m_message;
    QString m_sourceFile;
    quint32 m_sourceLine = 0;
    // Backs the pointer returned by what(); mutable because what() is const. Since each call
    // rewrites it, one object must not be asked from two threads at once.
    mutable QByteArray m_textCache;
};

// Declares a class whose message is required. The destructor is only declared, so a class added to
// the list below also needs a definition in Exception.cpp, or linking fails.
#define RTE_DECLARE_EXCEPTION(Name)                                                                                    \
    class WEXBASE_EXPORT Name : public Exception                                                                       \
    {                                                                                                                  \
    public:                                                                                                            \
        explicit Name(const QString& message) : Exception(message) {}                                                  \
        ~Name() override;                                                                                              \
    };

#define RTE_DECLARE_EXCEPTION_WITH_DEFAULT(Name)                                                                       \
    class WEXBASE_EXPORT Name : public Exception                                                                       \
    {                                                                                                                  \
    public:                                                                                                            \
        Name() : Exception(QString()) {}                                                                               \
        explicit Name(const QString& message) : Exception(message) {}                                                  \
        ~Name() override;                                                                                              \
    };

// The macros end in a semicolon themselves, so these lines have none. The classes add no data and
// differ by type alone, for use in catch clauses. Each derives directly from Exception: catching
// LogicError does not catch InvalidArgumentError, unlike the standard classes of similar names.
RTE_DECLARE_EXCEPTION(AssertionFailed)
RTE_DECLARE_EXCEPTION(PreconditionFailed)
RTE_DECLARE_EXCEPTION(PostconditionFailed)
RTE_DECLARE_EXCEPTION_WITH_DEFAULT(VerificationFailed)
RTE_DECLARE_EXCEPTION_WITH_DEFAULT(InvalidArgumentError)
RTE_DECLARE_EXCEPTION_WITH_DEFAULT(OutOfRangeError)
RTE_DECLARE_EXCEPTION_WITH_DEFAULT(LogicError)
RTE_DECLARE_EXCEPTION_WITH_DEFAULT(NotImplemented)
RTE_DECLARE_EXCEPTION(InvalidRequest)
RTE_DECLARE_EXCEPTION(Timeout)
RTE_DECLARE_EXCEPTION(FileIOError)

#undef RTE_DECLARE_EXCEPTION
#undef RTE_DECLARE_EXCEPTION_WITH_DEFAULT

//! A text or document that cannot be parsed; line and column are -1 when unknown.
class WEXBASE_EXPORT ParseError : public Exception
{
public:
    // Joins the three values into message() and also keeps them apart, so a caller can point at
    // the place without taking the text to pieces.
    ParseError(const QString& errorString, int line, int column);
    ~ParseError() override;

    QString errorString() const { return m_errorString; }
    int line() const { return m_line; }
    int column() const { return m_column; }

private:
    QString m_errorString;
    qint32 m_line;
    qint32 m_column;
};

//! Stored data carries a version this system cannot read. It has no message.
class WEXBASE_EXPORT VersionConflict : public Exception
{
public:
    VersionConflict(int major, int minor);
    ~VersionConflict() override;

    // As the message is empty, a handler has to ask here to report which version was met.
    QVersionNumber version() const { return QVersionNumber(m_major, m_minor); }

private:
    qint32 m_major;
    qint32 m_minor;
};

//! A data block is larger than the chosen codec can handle.
class WEXBASE_EXPORT DataSizeTooLargeForCompression : public Exception
{
public:
    // The three values go into the message text alone; the object has no accessors for them.
    DataSizeTooLargeForCompression(int packType, const std::string& compressionName, unsigned long long byteCount);
    ~DataSizeTooLargeForCompression() override;
};

// Base of the errors that know their file, so one catch clause covers opening, reading, writing
// and deleting. FileIOError is not among them: it derives from Exception directly and carries no
// file name.
class WEXBASE_EXPORT FileError : public Exception
{
public:
    FileError(const QString& message, const QString& fileName);
    // The message is the device's errorString(), taken at construction, so the device need not
    // live as long as the exception.
    FileError(const QIODevice& device, const QString& fileName);
    ~FileError() override;

    // Replaces the stored name alone. A message that already names the old file stays as it was;
    // use setMessage() to change that too.
    virtual void setFileName(const QString& fileName);
    virtual QString fileName() const;

private:
    QString m_fileName;
};

// Here and in the three classes below, the constructor with a device appends its errorString()
// after a colon. The fixed part goes through QObject::tr(), so it follows the installed
// translation and should not be compared.
class WEXBASE_EXPORT FileOpenError : public FileError
{
public:
    explicit FileOpenError(const QString& fileName);
    FileOpenError(const QIODevice& device, const QString& fileName);
    ~FileOpenError() override;
};

class WEXBASE_EXPORT FileReadError : public FileError
{
public:
    explicit FileReadError(const QString& fileName);
    FileReadError(const QIODevice& device, const QString& fileName);
    ~FileReadError() override;
};

class WEXBASE_EXPORT FileWriteError : public FileError
{
public:
    explicit FileWriteError(const QString& fileName);
    FileWriteError(const QIODevice& device, const QString& fileName);
    ~FileWriteError() override;
};

class WEXBASE_EXPORT FileDeleteError : public FileError
{
public:
    FileDeleteError(const QString& fileName, const QString& detailedDescription);
    FileDeleteError(const QIODevice& device, const QString& fileName, const QString& detailedDescription);
    ~FileDeleteError() override;

    QString detailedDescription() const { return m_detailedDescription; }

private:
    // Kept out of message() and so out of the log entry too; whoever shows the error has to add
    // it.
    QString m_detailedDescription;
};

//! The logger behind Exception::log(). It has no output unless a host installs a handler.
class WEXBASE_EXPORT ExceptionLogger
{
public:
    using Handler = std::function<void(const QString& loggerName, const QString& entry)>;

    static ExceptionLogger& instance();

    QString name() const { return QStringLiteral("Core.Exception"); }
    //! Installs the function that receives every entry; an empty function drops them.
    void setHandler(Handler handler);
    void write(const QString& entry) const;

private:
    ExceptionLogger() = default;
    // Called synchronously on the thread that logs, with RTE_THROW before the exception is thrown;
    // what it throws is swallowed by Exception::log().
    Handler m_handler;
};

//! Returns the pointer when it is set; otherwise throws InvalidArgumentError
//! "Pointer may not be NULL (file, line n)" without logging.
template <typename T>
std::shared_ptr<T> notNullInternal(std::shared_ptr<T> pointer, const QString& file, unsigned int line)
{
    if (!pointer)
    {
        // The message keeps the path as passed, whereas sourceFile() gets the form shortened by
        // setLocation().
        InvalidArgumentError error(
            QStringLiteral("Pointer may not be NULL (%1, line %2)").arg(file, QString::number(line)));
        error.setLocation(file, line);
        throw error;
    }
    return pointer;
}
} // namespace RTE

//! The throw idiom: construct, record the location, log, throw by value.
#define RTE_THROW(ExceptionType, ...)                                                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        ExceptionType rteException_(__VA_ARGS__);                                                                      \
        rteException_.setLocation(QString::fromUtf8(__FILE__), __LINE__);                                              \
        rteException_.log();                                                                                           \
        throw rteException_;                                                                                           \
    } while (false)

// The expression is evaluated once and its source text goes into the message: RTE_ASSERT(n > 0)
// with n = 0 throws "Assertion failed: 'n > 0'!". Nothing in this header turns the check off, and
// __LINE__ is that of the place using the macro. An expression with a comma outside parentheses
// needs a pair around it.
#define RTE_ASSERT(expression)                                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(expression))                                                                                             \
            RTE_THROW(RTE::AssertionFailed, QStringLiteral("Assertion failed: '" #expression "'!"));                   \
    } while (false)

// RTE_PRECONDITION(size >= 4) with size = 2 throws PreconditionFailed with "Precondition failed:
// size >= 4".
#define RTE_PRECONDITION(expression)                                                                                   \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(expression))                                                                                             \
            RTE_THROW(RTE::PreconditionFailed, QStringLiteral("Precondition failed: " #expression));                   \
    } while (false)

// Like the other checks, a single statement through do ... while (false), so it can stand before
// an else without braces.
#define RTE_POSTCONDITION(expression)                                                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(expression))                                                                                             \
            RTE_THROW(RTE::PostconditionFailed, QStringLiteral("Postcondition failed: " #expression));                 \
    } while (false)

//! Throws VerificationFailed with the given message unless the condition holds.
#define RTE_VERIFY(condition, message)                                                                                 \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
            RTE_THROW(RTE::VerificationFailed, message);                                                               \
    } while (false)

//! Throws InvalidArgumentError "Invalid argument: '<condition>'" unless the condition holds.
#define RTE_CHECK_ARGUMENT(condition)                                                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
            RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Invalid argument: '" #condition "'"));                \
    } while (false)

// An expression, not a statement, so it fits into an initializer list: m_item(RTE_NOT_NULL(item)).
// It needs a std::shared_ptr, since T cannot be deduced from a raw pointer.
#define RTE_NOT_NULL(pointer) RTE::notNullInternal((pointer), QString::fromUtf8(__FILE__), __LINE__)
