#include "Core/Common/OperatingSystem/ProgramPath.h"

#include "Core/Common/Exception.h"

#include <unistd.h>

namespace RTE::FileSystem
{
namespace
{
//! The folder part of an absolute path: the text before the last '/', without a
//! trailing '/' (so a file in the root folder gives the empty text).
QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QString() : path.left(slash);
}
} // namespace

QString GetProgramPath()
{
    constexpr std::size_t capacity = 1024;
    char buffer[capacity];
    // readlink does not terminate the text, and an answer that fills the buffer may have
    // been cut: only a shorter answer is the whole path.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, capacity);
    if (length <= 0 || static_cast<std::size_t>(length) >= capacity)
        RTE_THROW(RTE::Exception, QStringLiteral("RTE::OperatingSystem::GetProgramPath not successful"));
    return folderOf(QString::fromUtf8(buffer, length));
}
} // namespace RTE::FileSystem
