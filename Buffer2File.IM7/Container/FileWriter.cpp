#include "Buffer2File.IM7/Container/FileWriter.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/SystemFileError.h"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <system_error>

#include <sys/types.h>

namespace IM7Container
{
std::uint64_t FileWriter::position() const
{
    return RTE::FileSystem::GetPosition(m_file);
}

void FileWriter::seek(std::uint64_t position)
{
    // A seek writes out what the stream holds: on a full disk it fails as a write does, and
    // the error carries the system's number as a write's does.
    errno = 0;
    if (position <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
        ::fseeko(m_file, static_cast<off_t>(position), SEEK_SET) == 0)
        return;
    const int error = errno;
    QString text = QStringLiteral("Could not set the file position to ") + QString::number(position);
    if (error == 0)
        RTE_THROW(RTE::Exception, text);
    text += QStringLiteral(" (") + QString::fromStdString(std::generic_category().message(error)) + QLatin1Char(')');
    RTE_THROW(RTE::SystemFileWriteError, text, QString(), error);
}

void FileWriter::write(const void* data, std::uint64_t size, const char* message)
{
    if (size == 0)
        return;
    errno = 0;
    if (std::fwrite(data, 1, static_cast<std::size_t>(size), m_file) == size)
        return;
    // The system's reason (no space, no permission) follows the message.
    const int error = errno;
    QString text = QString::fromLatin1(message);
    if (error != 0)
        text +=
            QStringLiteral(" (") + QString::fromStdString(std::generic_category().message(error)) + QLatin1Char(')');
    // The file's name is set by the caller that knows it; the number tells the cause.
    if (error != 0)
        RTE_THROW(RTE::SystemFileWriteError, text, QString(), error);
    RTE_THROW(RTE::Exception, text);
}
} // namespace IM7Container
